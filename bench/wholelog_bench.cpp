// Cost on the window's thread of the actions that concern the whole log, at two million lines
// (about four days of a busy band): Select All (which also puts the selection on the X11
// primary selection), Copy, Ctrl+F with the whole log selected (the find bar opening), a screen
// reader's requests for a few characters, for the whole text and for a line, and a clear with a
// screen reader running. For comparison, the same through whole-log strings, as the log did
// before: the selection's text put on the selection at once, and the whole text built for the
// clear's removal event.
//
//     dbus-run-session -- xvfb-run -a env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
//         build/bench/wholelog-bench [lines]
//
// Under X11 the selection is a real X selection and, with a session bus, accessibility is on as
// for a screen reader; with
// QT_QPA_PLATFORM=offscreen the figures leave both out and say so. Time is the thread's CPU
// time and the wall time; memory is the peak of resident memory during the action above what
// was resident before it. The benchmark is not part of the test run.
#include "a11y/loginterfaces.h"
#include "logview/findbar.h"
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "support/logfont.h"
#include "support/residentmemory.h"
#include "support/threadtime.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>

#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// The process's peak resident memory since the last reset, in bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
    return 0;
}

void resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

void measure(const char *what, const std::function<void()> &action)
{
    QCoreApplication::processEvents();
    resetPeakResident();
    const qint64 before = residentBytes();
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    action();
    QCoreApplication::processEvents();
    const double cpuMs = threadCpuMs() - cpu;
    const qint64 wallMs = wall.elapsed();
    const qint64 peak = peakResidentBytes() - before;
    std::printf("  %-58s %8.1f ms CPU %6lld ms wall %8.1f MB peak\n", what, cpuMs,
                qlonglong(wallMs), double(std::max<qint64>(peak, 0)) / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installLogInterfaces();
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 2'000'000;

    // In a window of its own, as the find bar lies over the log inside its window.
    QWidget window;
    MessageLog log(&window);
    FindBar find(log, &window);
    find.hide();
    log.setFont(WindowLogFont());
    log.resize(325, 250);
    window.resize(325, 250);
    window.show();
    QCoreApplication::processEvents();
    // With QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and a session bus the AT-SPI bridge comes up as
    // for a screen reader, once it has found the accessibility bus.
    QElapsedTimer waiting;
    waiting.start();
    while (!QAccessible::isActive() && waiting.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&log);

    for (int i = 0; i < lines; ++i) {
        QString line = QStringLiteral("%1 %2 %3 ~ CQ K%4ABC FN%5")
                           .arg(130000 + i * 15 % 86400, 6, 10, QLatin1Char('0'))
                           .arg(-24 + i % 40, 3)
                           .arg(200 + i * 37 % 2800, 9)
                           .arg(i % 10)
                           .arg(i % 90, 2, 10, QLatin1Char('0'));
        while (line.size() < 60)
            line += QStringLiteral(" 73 GL");
        line.truncate(60);
        AddColoredLine(log, line, LineTextColour, LineBackground(LineClass::Cq), 8);
        if (i % 10'000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();

    QClipboard *clipboard = QGuiApplication::clipboard();
    std::printf("Whole-log actions at %d lines (%.1f M characters), platform %s, X selection "
                "%s, screen reader path %s:\n",
                lines, double(log.characterCount()) / 1e6, qPrintable(app.platformName()),
                clipboard->supportsSelection() ? "yes" : "no",
                QAccessible::isActive() ? "on" : "off");

    measure("Select All", [&] { log.selectAll(); });
    measure("Copy", [&] { log.copy(); });
    measure("Ctrl+F with the whole log selected (the find bar opens)", [&] { find.open(); });
    find.close();
    measure("before: the selected text built to tell whether it is one word", [&] {
        const QString picked = log.selectedText();
        Q_UNUSED(picked);
    });
    measure("screen reader asks for 100 characters at the end", [&] {
        const int count = accessible->textInterface()->characterCount();
        accessible->textInterface()->text(count - 100, count);
    });
    // What Orca's flat review asks of a text on screen (GetText(0, -1)), and the line a caret
    // move has it read.
    qsizetype wholeText = 0;
    measure("screen reader asks for the whole text (GetText 0, -1)", [&] {
        QAccessibleTextInterface *text = accessible->textInterface();
        wholeText = text->text(0, text->characterCount()).size();
    });
    std::printf("    (%lld characters given)\n", qlonglong(wholeText));
    measure("screen reader asks for the line at the end (textAtOffset)", [&] {
        QAccessibleTextInterface *text = accessible->textInterface();
        int start = 0;
        int end = 0;
        text->textAtOffset(text->characterCount() - 1, QAccessible::LineBoundary, &start, &end);
    });
    measure("screen reader asks for the line at its offset 0 (textAtOffset)", [&] {
        int start = 0;
        int end = 0;
        accessible->textInterface()->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    });
    measure("before: the whole log as one string, as the screen reader's text was", [&] {
        const QString whole = log.text(0, std::min<qint64>(log.characterCount(), INT_MAX));
        Q_UNUSED(whole);
    });
    measure("before: selection put on the X selection as one string", [&] {
        if (clipboard->supportsSelection())
            clipboard->setText(log.selectedText(), QClipboard::Selection);
    });
    measure("before: whole text built for the clear's removal event", [&] {
        const QString removed = log.text();
        Q_UNUSED(removed);
    });
    measure("after: the clear's removal event text (its last 4096 characters)", [&] {
        const QString removed = log.text(log.characterCount() - 4096, log.characterCount());
        Q_UNUSED(removed);
    });
    log.selectAll(); // the selection again the log's own, as before a clear
    log.copy();
    measure("clear (the copy still on the clipboard)", [&] { log.clear(); });
    measure("the clipboard taken over (the copy's lines given back)", [&] {
        clipboard->setText(QStringLiteral("x"));
        clipboard->setText(QStringLiteral("x"), QClipboard::Selection);
    });
    std::printf("Goal: Select All, Copy, Ctrl+F and a clear each at most 100 ms and 10 MB.\n");
    return 0;
}
