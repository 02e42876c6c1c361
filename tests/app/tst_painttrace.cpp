/*
 * Checks the trace file that records when the log and the clock were painted and what they showed.
 * Three tests cover installation through the environment variable on a real main window; the other
 * two attach a trace directly to a small window of their own. Painting happens in the event loop,
 * so the tests change a widget and then reread the file until the expected record is its last of
 * that kind.
 */
#include "app/mainform.h"
#include "app/painttrace.h"
#include "logview/messagelog.h"

#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {
// The tests compare this with the times in the trace, so both must come from the same clock.
qint64 monotonicNs()
{
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    // The cast comes first so that the product is 64 bits wide: 5 s and 20 ns give 5000000020.
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct Record
{
    QByteArray kind;
    qint64 ns = 0;
    QByteArray value;
};

// The file's last record of a kind; an empty kind when it holds none.
Record lastRecord(const QString &path, const QByteArray &kind)
{
    // The file is read afresh at each call, and one that cannot be opened counts as holding no
    // record, so polling may start before the first write.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Record found;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The value is cut from the line, not taken from the fields, so it may contain spaces. For
        // "clock 5000 12:34:56" it starts at 5 + 4 + 2 = 11. The empty piece after the last
        // newline has too few fields.
        if (fields.size() >= 3 && fields[0] == kind)
            found = {fields[0], fields[1].toLongLong(),
                     line.mid(fields[0].size() + fields[1].size() + 2)};
    }
    return found;
}

// A log and a clock like the window's, traced into a file of a private folder.
struct Traced
{
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("paint.trace"));
    QWidget window;
    MessageLog *log = new MessageLog(&window);
    QLabel *clock = new QLabel(QStringLiteral("00:00:00"), &window);
    // Members are built in this order and destroyed in reverse: the trace needs the log, the clock
    // and the path first, and goes before the window that owns both widgets.
    PaintTrace trace{*log, *clock, path};

    Traced()
    {
        log->setGeometry(0, 0, 300, 200);
        clock->setGeometry(0, 210, 300, 20);
        window.resize(300, 240);
    }
};
} // namespace

class TestPaintTrace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noVariable_installsNothing();
    void unwritableFile_installsNothing();
    void variable_tracesTheWindowsLog();
    void logPaint_writesTheLastLineInSightOnceDone();
    void clockPaint_writesItsText();
};

void TestPaintTrace::noVariable_installsNothing()
{
    // The variable may be inherited from the shell that started the tests.
    qunsetenv(PaintTrace::Variable);
    TMainForm window;
    PaintTrace::installFromEnvironment(window);
    QVERIFY(!window.findChild<PaintTrace *>());
}

void TestPaintTrace::unwritableFile_installsNothing()
{
    QTemporaryDir folder;
    // The folder "none" does not exist, so the file cannot be created.
    qputenv(PaintTrace::Variable, QFile::encodeName(folder.filePath(QStringLiteral("none/x"))));
    TMainForm window;
    PaintTrace::installFromEnvironment(window);
    qunsetenv(PaintTrace::Variable);
    QVERIFY(!window.findChild<PaintTrace *>());
}

void TestPaintTrace::variable_tracesTheWindowsLog()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paint.trace"));
    qputenv(PaintTrace::Variable, QFile::encodeName(path));
    TMainForm window;
    PaintTrace::installFromEnvironment(window);
    // Cleared before the checks, since a failing one returns at once and would leave it set for
    // later tests.
    qunsetenv(PaintTrace::Variable);
    QVERIFY(window.findChild<PaintTrace *>());
    window.show();
    for (int i = 0; i < 3; ++i)
        window.Memo->addPlainLine(QStringLiteral("line %1").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(lastRecord(path, "log").value, QByteArray("3"), 20000);
}

void TestPaintTrace::logPaint_writesTheLastLineInSightOnceDone()
{
    Traced t;
    t.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window));
    const qint64 before = monotonicNs();
    for (int i = 0; i < 500; ++i)
        t.log->addPlainLine(QStringLiteral("line %1").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(lastRecord(t.path, "log").value, QByteArray("500"), 20000);
    const Record shown = lastRecord(t.path, "log");
    QVERIFY(shown.ns >= before);
    QVERIFY(shown.ns <= monotonicNs());

    // Scrolled back to the top, the last line in sight is one of the first few.
    t.log->setHoldView(true);
    t.log->verticalScrollBar()->setValue(0);
    // The log is 200 pixels high, far too low for 50 lines.
    QTRY_VERIFY_WITH_TIMEOUT(lastRecord(t.path, "log").value.toInt() < 50, 20000);
    // toInt() gives 0 for a missing or unreadable value too, which the wait above would accept.
    QVERIFY(lastRecord(t.path, "log").value.toInt() > 0);
}

void TestPaintTrace::clockPaint_writesItsText()
{
    Traced t;
    t.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window));
    const qint64 before = monotonicNs();
    t.clock->setText(QStringLiteral("12:34:56"));
    // Paints of the starting text 00:00:00 may be recorded first, so the wait is for the new text.
    QTRY_COMPARE_WITH_TIMEOUT(lastRecord(t.path, "clock").value, QByteArray("12:34:56"), 20000);
    QVERIFY(lastRecord(t.path, "clock").ns >= before);
}

QTEST_MAIN(TestPaintTrace)
#include "tst_painttrace.moc"
