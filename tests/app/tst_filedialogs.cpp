#include "app/logsaving.h"
#include "app/mainform.h"
#include "support/slowmount.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The longest time the window's thread went without handling its timer, while it ran.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_clock.start();
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestGap = std::max(m_longestGap, now - m_last);
            m_last = now;
        });
        m_beat.start(20);
    }
    qint64 longestGapMs() const { return m_longestGap; }

private:
    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_last = 0;
    qint64 m_longestGap = 0;
};

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One home folder for the whole run: Qt keeps the settings folder it found first, and the
    // dialogs store their state there.
    void initTestCase() { qputenv("HOME", m_home.path().toLocal8Bit()); }
    void folderWithAFileWhoseReadHangs_windowKeepsAnswering_data();
    void folderWithAFileWhoseReadHangs_windowKeepsAnswering();

private:
    QTemporaryDir m_home;
};

void TestFileDialogs::folderWithAFileWhoseReadHangs_windowKeepsAnswering_data()
{
    QTest::addColumn<QString>("dialogName");
    QTest::newRow("save log as") << QStringLiteral("SaveDialog");
    QTest::newRow("alert sound") << QStringLiteral("OpenDialog");
}

void TestFileDialogs::folderWithAFileWhoseReadHangs_windowKeepsAnswering()
{
    QFETCH(QString, dialogName);
    // Every read of a file there takes ten seconds, as on a hung network share or of
    // /proc/kmsg; listing the folder and looking at its entries do not.
    SlowMount mount(QStringLiteral("pread64"), QStringLiteral("delay_enter=10000000"));
    REQUIRE_SLOW_MOUNT(mount);
    // Without an extension nothing tells the type but the contents; with one, the name does.
    QVERIFY(write(mount.file(QStringLiteral("kmsg")), QByteArray("\x89PNG\r\n\x1a\n....", 12)));
    QVERIFY(write(mount.file(QStringLiteral("notes.txt")), "CQ K1ABC FN42\n"));

    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QFileDialog *dialog =
        dialogName == QLatin1String("SaveDialog") ? form.logSaving()->dialog() : form.OpenDialog();
    QCOMPARE(dialog->objectName(), dialogName);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const Heartbeat heartbeat;
    dialog->setDirectory(mount.path());
    dialog->open();
    // Listed with their types and icons, as the dialog's file view shows them.
    auto *files = dialog->findChild<QFileSystemModel *>();
    QVERIFY(files);
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QModelIndex kmsg = files->index(mount.path(QStringLiteral("kmsg")));
            return kmsg.isValid() && !files->type(kmsg).isEmpty() &&
                   !files->fileIcon(kmsg).isNull() &&
                   files->index(mount.path(QStringLiteral("notes.txt"))).isValid();
        },
        5'000));
    QTest::qWait(1'000); // the view paints its rows meanwhile
    QVERIFY2(
        heartbeat.longestGapMs() < 2'000,
        qPrintable(
            QStringLiteral("the window did not answer for %1 ms").arg(heartbeat.longestGapMs())));
    dialog->reject();
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
