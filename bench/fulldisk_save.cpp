// What a save to a disk without room for the log leaves and says, in the window as the user
// sees it: on a 256 KiB tmpfs that is full, and on a 1 MiB tmpfs with 900 KiB used and a log of
// 42,000 lines; each time over an existing file of the same name.
//
//     sudo env QT_QPA_PLATFORM=offscreen build/bench/fulldisk-save [lines]
//
// It mounts the tmpfs itself, so it needs root (or the right to mount). For each case it prints
// whether the save reported success, the file left under the name (its size and whether it is
// the old one, the whole log, or something else), the window's last log line and the warning
// box's text. Not part of the test run.
#include "app/logsaving.h"
#include "app/mainform.h"
#include "logview/messagelog.h"
#include "support/smalltmpfs.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Case
{
    const char *name;
    qint64 diskBytes;
    qint64 usedBytes; // -1: every byte
    int lines;
};

void run(const Case &c)
{
    std::printf("%s:\n", c.name);
    SmallTmpfs disk(c.diskBytes);
    if (!disk.mounted()) {
        std::printf("  skipped: %s\n", qPrintable(disk.message()));
        return;
    }
    const QString path = disk.path(QStringLiteral("log.txt"));
    const QByteArray old("yesterday's log\n");
    {
        QFile existing(path);
        if (!existing.open(QIODevice::WriteOnly) || existing.write(old) != old.size()) {
            std::printf("  cannot write the old file\n");
            return;
        }
    }
    const bool used = c.usedBytes < 0 ? disk.fill(QStringLiteral("other"))
                                      : disk.put(QStringLiteral("other"), c.usedBytes);
    if (!used) {
        std::printf("  cannot fill the disk\n");
        return;
    }

    TMainForm form;
    for (int i = 0; i < c.lines; ++i)
        form.Memo->addPlainLine(
            QStringLiteral("%1 -12  1234 ~ CQ K%2ABC FN42").arg(134500 + i % 60).arg(i));
    const QByteArray whole = form.Memo->text().toUtf8();
    form.show();
    LogSaving &saving = *form.logSaving();
    bool saved = false;
    QEventLoop ended;
    QObject::connect(&saving, &LogSaving::saved, &form, [&] { saved = true; });
    QObject::connect(&saving, &LogSaving::finished, &ended, &QEventLoop::quit);
    QTimer::singleShot(60'000, &ended, &QEventLoop::quit);
    saving.saveTo(path);
    ended.exec();
    QCoreApplication::processEvents();

    QFile left(path);
    const QByteArray bytes = left.open(QIODevice::ReadOnly) ? left.readAll() : QByteArray();
    const char *what = !left.exists()   ? "none"
                       : bytes == old   ? "the old file, as it was"
                       : bytes == whole ? "the whole log"
                       : bytes.isEmpty() ? "an empty file"
                       : bytes.endsWith('\n') ? "a part of the log"
                                              : "a part of the log, cut inside a line";
    std::printf("  log: %d lines, %lld bytes; free before the save: %lld bytes\n", c.lines,
                qlonglong(whole.size()), qlonglong(c.usedBytes < 0 ? 0 : c.diskBytes - c.usedBytes));
    std::printf("  reported: %s\n", saved ? "saved" : "not saved");
    std::printf("  file left: %lld bytes, %s\n", qlonglong(bytes.size()), what);
    std::printf("  last log line: %s\n",
                qPrintable(form.Memo->lineText(form.Memo->lineCount() - 1)));
    if (auto *box = form.findChild<QMessageBox *>(QStringLiteral("SaveFailureBox")))
        std::printf("  warning box: %s / %s\n", qPrintable(box->text()),
                    qPrintable(box->informativeText()));
    else
        std::printf("  warning box: none\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window stores its settings where it runs: a folder of its own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QDir::setCurrent(home.path());
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 42'000;
    run({"256 KiB tmpfs, full", 256 << 10, -1, lines});
    run({"1 MiB tmpfs, 900 KiB used", 1 << 20, 900 << 10, lines});
    return 0;
}
