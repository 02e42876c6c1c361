#include "log/logexport.h"
#include "logview/messagelog.h"
#include "support/slowmount.h"
#include "support/smalltmpfs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Waits for the save's end and returns what finished() said.
std::pair<bool, QString> waitForEnd(QSignalSpy &finished)
{
    if (finished.isEmpty() && !finished.wait(20'000))
        return {false, QStringLiteral("(no end)")};
    return {finished.first().at(0).toBool(), finished.first().at(1).toString()};
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The size of the save's temporary file beside the target; -1 while there is none.
qint64 temporarySize(const QString &folder, const QString &target)
{
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (entry.fileName() != target)
            return entry.size();
    return -1;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

void fill(MessageLog &log, qsizetype lines)
{
    for (qsizetype i = 0; i < lines; ++i)
        log.addColoredLine(
            QStringLiteral("%1 -12  1234 ~ CQ K%2ABC FN42").arg(134500 + i % 60).arg(i), Qt::black,
            QColor(0x66, 0xFF, 0x66), 8);
}

} // namespace

class TestLogExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void save_writesWhatSelectAllAndCopyGive_data();
    void save_writesWhatSelectAllAndCopyGive();
    void save_takesTheLinesPresentWhenItStarts();
    void cancel_leavesAnExistingFileAsItWasAndNoOtherFile();
    void failure_reportsTheReasonAndLeavesNoFile();
    void fullDisk_failsTheSaveKeepingTheOldFile_data();
    void fullDisk_failsTheSaveKeepingTheOldFile();
    void failingDisk_failsTheSaveKeepingTheOldFile_data();
    void failingDisk_failsTheSaveKeepingTheOldFile();
    void cancel_duringTheFinalSyncOfASlowDisk_keepsTheOldFile();
    void cancelAndWait_onASlowMount_returnsWithTheTemporaryFileGone();
};

void TestLogExport::save_writesWhatSelectAllAndCopyGive_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty log") << QStringList{};
    QTest::newRow("decoder lines and an error")
        << QStringList{QStringLiteral("134500 -12  1234 ~ CQ K1ABC FN42"),
                       QStringLiteral("Error: Address already in use"), QString(),
                       QStringLiteral("134515   5  2345 ~ W9XYZ K1ABC RR73")};
    // Characters outside ASCII in UTF-8; breaks inside a line stay pictures of themselves, as
    // the log shows them; a leading U+FEFF stays the line's own character.
    QTest::newRow("outside ASCII")
        << QStringList{QStringLiteral("CQ SM5ÅÄÖ \U0001F600 中文"), QStringLiteral("a\nb\r\nc"),
                       QStringLiteral("\uFEFFCQ"), QStringLiteral("\uFFFD")};
    // Longer than one piece of the save, between short ones.
    QTest::newRow("lines longer than a piece")
        << QStringList{QStringLiteral("short"), QString(600'000, u'é'), QStringLiteral("x"),
                       QString(1'100'000, u'A')};
}

void TestLogExport::save_writesWhatSelectAllAndCopyGive()
{
    QFETCH(QStringList, lines);
    MessageLog log;
    for (qsizetype i = 0; i < lines.size(); ++i)
        i % 2 ? log.addPlainLine(lines.at(i))
              : log.addColoredLine(lines.at(i), Qt::black, QColor(0xFF, 0xAF, 0x00), 8);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mirelox-log.txt"));

    LogExport save;
    QSignalSpy finished(&save, &LogExport::finished);
    QVERIFY(save.start(log.store(), path));
    QCOMPARE(waitForEnd(finished), std::make_pair(true, QString()));

    log.selectAll();
    log.copy();
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(contents(path), copied.toUtf8());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("mirelox-log.txt")});
}

void TestLogExport::save_takesTheLinesPresentWhenItStarts()
{
    MessageLog log;
    fill(log, 40'000);
    const QByteArray before = log.text().toUtf8();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    LogExport save;
    QSignalSpy finished(&save, &LogExport::finished);
    QSignalSpy progress(&save, &LogExport::progress);
    QVERIFY(save.start(log.store(), path));
    QVERIFY(!save.start(log.store(), path)); // one at a time
    // The log goes on logging, and may even be cleared, while the save runs.
    fill(log, 1000);
    log.clear();
    fill(log, 10);
    QCOMPARE(waitForEnd(finished), std::make_pair(true, QString()));
    QCOMPARE(contents(path), before);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(1).value<qsizetype>(), qsizetype(40'000));
    QVERIFY(!save.isRunning());
}

void TestLogExport::cancel_leavesAnExistingFileAsItWasAndNoOtherFile()
{
    MessageLog log;
    fill(log, 100'000);
    const QByteArray whole = log.text().toUtf8();
    const QByteArray old("yesterday's log\n");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("yesterday.txt"));
    const auto writeOld = [&] {
        QFile existing(path);
        return existing.open(QIODevice::WriteOnly) && existing.write(old) == old.size();
    };
    const QStringList onlyTheFile{QStringLiteral("yesterday.txt")};

    // A cancel races with the end of the save: one that comes too late leaves the whole log
    // saved, never a part of it. Right after the start it comes in time but on a stalled machine.
    bool cancelled = false;
    for (int attempt = 0; attempt < 5 && !cancelled; ++attempt) {
        QVERIFY(writeOld());
        LogExport save;
        QSignalSpy finished(&save, &LogExport::finished);
        QVERIFY(save.start(log.store(), path));
        save.cancel();
        const auto [saved, error] = waitForEnd(finished);
        QCOMPARE(error, QString());
        QCOMPARE(contents(path), saved ? whole : old);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), onlyTheFile);
        cancelled = !saved;
    }
    QVERIFY(cancelled);

    // A save still running when its owner goes is cancelled the same way.
    QVERIFY(writeOld());
    {
        LogExport abandoned;
        QVERIFY(abandoned.start(log.store(), path));
    }
    QVERIFY(contents(path) == old || contents(path) == whole);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), onlyTheFile);
}

void TestLogExport::failure_reportsTheReasonAndLeavesNoFile()
{
    MessageLog log;
    fill(log, 10);
    QTemporaryDir folder;
    LogExport save;
    QSignalSpy finished(&save, &LogExport::finished);
    // A folder that is gone, and a folder where the file should be.
    const QString missing = folder.filePath(QStringLiteral("gone/log.txt"));
    QVERIFY(save.start(log.store(), missing));
    const auto [saved, reason] = waitForEnd(finished);
    QVERIFY(!saved);
    QVERIFY2(!reason.isEmpty(), "a failure gives its reason");
    QVERIFY(!QFile::exists(missing));

    finished.clear();
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("taken.txt")));
    QVERIFY(save.start(log.store(), folder.filePath(QStringLiteral("taken.txt"))));
    const auto [savedOverFolder, folderReason] = waitForEnd(finished);
    QVERIFY(!savedOverFolder);
    QVERIFY(!folderReason.isEmpty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestLogExport::fullDisk_failsTheSaveKeepingTheOldFile_data()
{
    QTest::addColumn<qint64>("diskBytes");
    QTest::addColumn<qint64>("usedBytes"); // -1: every byte
    QTest::addColumn<int>("lines");
    // No byte of the log fits: the first write fails, for a log of less than a write buffer
    // too, whose bytes a buffered file would only try to write at its close.
    QTest::newRow("full") << qint64(256 << 10) << qint64(-1) << 1000;
    QTest::newRow("full, a short log") << qint64(256 << 10) << qint64(-1) << 100;
    // Part of it fits: the disk fills up in the middle of a write, which writes less than asked.
    QTest::newRow("too small for the log") << qint64(1 << 20) << qint64(900 << 10) << 42'000;
}

void TestLogExport::fullDisk_failsTheSaveKeepingTheOldFile()
{
    QFETCH(qint64, diskBytes);
    QFETCH(qint64, usedBytes);
    QFETCH(int, lines);
    SmallTmpfs disk(diskBytes);
    REQUIRE_SMALL_TMPFS(disk);
    const QByteArray old("yesterday's log\n");
    const QString path = disk.path(QStringLiteral("log.txt"));
    QVERIFY(write(path, old));
    const QString other = QStringLiteral("other");
    QVERIFY(usedBytes < 0 ? disk.fill(other) : disk.put(other, usedBytes));
    MessageLog log;
    fill(log, lines);

    LogExport save;
    QSignalSpy finished(&save, &LogExport::finished);
    QVERIFY(save.start(log.store(), path));
    QCOMPARE(waitForEnd(finished), std::make_pair(false, qt_error_string(ENOSPC)));
    QCOMPARE(contents(path), old);
    QCOMPARE(disk.files(), (QStringList{QStringLiteral("log.txt"), other}));
}

void TestLogExport::failingDisk_failsTheSaveKeepingTheOldFile_data()
{
    // The mount's server fails the named calls of its own with EIO, which the save's calls on
    // the mount then return, as a failing disk or network share does.
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("fault");
    QTest::newRow("every write") << QStringLiteral("pwrite64") << QStringLiteral("error=EIO");
    QTest::newRow("a write in the middle")
        << QStringLiteral("pwrite64") << QStringLiteral("error=EIO:when=3+");
    QTest::newRow("the sync") << QStringLiteral("fsync,fdatasync") << QStringLiteral("error=EIO");
}

void TestLogExport::failingDisk_failsTheSaveKeepingTheOldFile()
{
    QFETCH(QString, calls);
    QFETCH(QString, fault);
    SlowMount mount(calls, fault);
    REQUIRE_SLOW_MOUNT(mount);
    MessageLog log;
    fill(log, 100'000);
    const QByteArray old("yesterday's log\n");
    const QString name = QStringLiteral("log.txt");
    QVERIFY(write(mount.file(name), old));

    LogExport save;
    QSignalSpy finished(&save, &LogExport::finished);
    QVERIFY(save.start(log.store(), mount.path(name)));
    QCOMPARE(waitForEnd(finished), std::make_pair(false, qt_error_string(EIO)));
    QCOMPARE(contents(mount.file(name)), old);
    QCOMPARE(filesIn(mount.files()), QStringList{name});
}

void TestLogExport::cancel_duringTheFinalSyncOfASlowDisk_keepsTheOldFile()
{
    // Every sync takes three seconds, as on a slow memory stick or network share; the file
    // system keeps no unnamed temporary file, so the save's one shows beside the target.
    SlowMount mount(QStringLiteral("fsync,fdatasync"), QStringLiteral("delay_enter=3000000"));
    REQUIRE_SLOW_MOUNT(mount);
    MessageLog log;
    fill(log, 2000);
    const QByteArray whole = log.text().toUtf8();
    const QByteArray old("yesterday's log\n");
    const QString name = QStringLiteral("log.txt");
    QVERIFY(write(mount.file(name), old));

    LogExport save;
    QSignalSpy finished(&save, &LogExport::finished);
    QSignalSpy progress(&save, &LogExport::progress);
    QVERIFY(save.start(log.store(), mount.path(name)));
    // Every byte is in the temporary file: the sync follows at once, and it lasts.
    QVERIFY(QTest::qWaitFor([&] { return temporarySize(mount.files(), name) == whole.size(); },
                            20'000));
    QTest::qWait(300);
    QVERIFY(save.isRunning());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).value<qsizetype>(), qsizetype(2000)); // the bar shows 100 %
    save.cancel();
    QCOMPARE(waitForEnd(finished), std::make_pair(false, QString()));
    QCOMPARE(contents(mount.file(name)), old);
    QCOMPARE(filesIn(mount.files()), QStringList{name});
}

void TestLogExport::cancelAndWait_onASlowMount_returnsWithTheTemporaryFileGone()
{
    // Two milliseconds for every write of the mount's server, a few pages each.
    SlowMount mount(QStringLiteral("pwrite64"), QStringLiteral("delay_exit=2000"));
    REQUIRE_SLOW_MOUNT(mount);
    MessageLog log;
    fill(log, 100'000);
    LogExport save;
    QSignalSpy finished(&save, &LogExport::finished);
    QVERIFY(save.start(log.store(), mount.path(QStringLiteral("log.txt"))));
    QVERIFY(QTest::qWaitFor(
        [&] { return temporarySize(mount.files(), QStringLiteral("log.txt")) > 0; }, 20'000));
    // As the program does on its way out: nothing runs after this but the process's end.
    save.cancelAndWait();
    QVERIFY(!save.isRunning());
    QCOMPARE(filesIn(mount.files()), QStringList{});
    QCOMPARE(finished.size(), 1);
    QCOMPARE(waitForEnd(finished), std::make_pair(false, QString()));
    // The worker's own news of its end comes late and is not told twice.
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
}

QTEST_MAIN(TestLogExport)
#include "tst_logexport.moc"
