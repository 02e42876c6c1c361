#include "app/logsaving.h"
#include "app/mainform.h"
#include "logview/messagelog.h"
#include "support/smalltmpfs.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

class TestLogSaving : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void close_duringASave_cancelsItLeavingNoFileAndCloses();
    void fullDisk_isReportedWithTheSystemsReasonKeepingTheOldFile();
};

void TestLogSaving::close_duringASave_cancelsItLeavingNoFileAndCloses()
{
    // The close stores the settings in the working directory: a folder of the test's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    const QString started = QDir::currentPath();
    QVERIFY(QDir::setCurrent(home.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(started); });

    TMainForm form;
    const QString line = QStringLiteral("134500 -12  1234 ~ CQ W9XYZ FN42");
    for (int i = 0; i < 300'000; ++i)
        form.Memo->addPlainLine(line);
    LogSaving &saving = *form.logSaving();
    // Any save counts as slow here, so that the progress shows before this one ends.
    saving.setProgressDelay(0);
    const QString path = home.filePath(QStringLiteral("evening.txt"));
    const auto progressShown = [&] {
        return saving.progressDialog() && saving.progressDialog()->isVisible();
    };
    // The close races with the end of the save, which a stalled machine may reach first; then
    // the whole log is saved and the round is tried again.
    bool closedDuringTheSave = false;
    for (int attempt = 0; attempt < 5 && !closedDuringTheSave; ++attempt) {
        QFile::remove(path);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        saving.saveTo(path);
        QVERIFY(QTest::qWaitFor([&] { return progressShown() || !saving.isSaving(); }, 10'000));
        if (!progressShown())
            continue;
        // A modal window would have the window's close button ignored: the window system's
        // close request never reaches a window that a modal one blocks.
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QVERIFY(!saving.progressDialog());
        // As the program does once its window is closed, before it ends.
        saving.cancelAndWait();
        QVERIFY(!saving.isSaving());
        closedDuringTheSave = !QFile::exists(path);
    }
    QVERIFY(closedDuringTheSave);
    // No partial file beside the settings the close stored.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Mirelox_Monitor.set")});
}

void TestLogSaving::fullDisk_isReportedWithTheSystemsReasonKeepingTheOldFile()
{
    SmallTmpfs disk(256 << 10);
    REQUIRE_SMALL_TMPFS(disk);
    const QString path = disk.path(QStringLiteral("evening.txt"));
    const QByteArray old("yesterday's log\n");
    {
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write(old) == old.size());
    }
    QVERIFY(disk.fill(QStringLiteral("other")));
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    const QString started = QDir::currentPath();
    QVERIFY(QDir::setCurrent(home.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(started); });

    TMainForm form;
    for (int i = 0; i < 1000; ++i)
        form.Memo->addPlainLine(QStringLiteral("134500 -12  1234 ~ CQ W9XYZ FN42"));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    LogSaving &saving = *form.logSaving();
    QSignalSpy finished(&saving, &LogSaving::finished);
    saving.saveTo(path);
    QVERIFY(finished.wait(20'000));

    const QString reason = qt_error_string(ENOSPC); // "No space left on device"
    QCOMPARE(form.Memo->lineText(form.Memo->lineCount() - 1),
             QStringLiteral("Error: log not saved: \"%1\": %2").arg(path, reason));
    auto *box = form.findChild<QMessageBox *>(QStringLiteral("SaveFailureBox"));
    QVERIFY(box);
    QCOMPARE(box->informativeText(), reason);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    QCOMPARE(disk.files(), (QStringList{QStringLiteral("evening.txt"), QStringLiteral("other")}));
    box->close();
    form.close();
}

QTEST_MAIN(TestLogSaving)
#include "tst_logsaving.moc"
