// Cost of one line of the largest datagram's size, for the kinds of text that make a text engine
// work hardest: a letter followed by thousands of combining marks, long runs of scripts that are
// shaped (Arabic, Devanagari, Thai), emoji joined into one cluster, bidirectional mixtures and a
// line with no break opportunity at all. For each, the time to lay the line out at the log's
// width and to paint one view of it, in the log's own way and in the plain way of one run shaped
// as a whole (what the log did before), taking turns.
//
//     QT_QPA_PLATFORM=offscreen build/bench/longline-bench [repetitions]
//
// Times are CPU time of the thread, median of the repetitions (5 unless given). The first
// repetition of each text includes finding fallback fonts for it, as the window's first sight of
// such a line does. The benchmark is not part of the test run.
#include "logview/linecolours.h"
#include "logview/loglayout.h"
#include "support/logfont.h"
#include "support/threadtime.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int LargestMessageBytes = 65'507;
constexpr int ViewWidth = 317;
constexpr int ViewHeight = 250;

// head, then unit repeated for as long as the whole stays within the largest datagram.
QString filled(const QString &head, const QString &unit)
{
    QString line = head;
    qsizetype bytes = line.toUtf8().size();
    const qsizetype unitBytes = unit.toUtf8().size();
    while (bytes + unitBytes <= LargestMessageBytes) {
        line += unit;
        bytes += unitBytes;
    }
    return line;
}

struct Case
{
    const char *name;
    QString text;
};

std::vector<Case> cases()
{
    return {
        {"a + U+0301 combining acute", filled(QStringLiteral("a"), QStringLiteral("\u0301"))},
        {"a + two marks of two classes",
         filled(QStringLiteral("a"), QStringLiteral("\u0301\u0316"))},
        {"beh + Arabic fathatan", filled(QStringLiteral("\u0628"), QStringLiteral("\u064B"))},
        {"ka + Devanagari virama", filled(QStringLiteral("\u0915"), QStringLiteral("\u094D"))},
        {"Syriac letter + marks", filled(QStringLiteral("\u0710"), QStringLiteral("\u0730"))},
        {"Thai letter + marks", filled(QStringLiteral("\u0E01"), QStringLiteral("\u0E34\u0E48"))},
        {"Hebrew letter + points",
         filled(QStringLiteral("\u05D0"), QStringLiteral("\u05B0\u0591"))},
        {"Arabic, one word", filled({}, QStringLiteral("\u0645\u0631\u062D\u0628\u0627"))},
        {"Arabic, words", filled({}, QStringLiteral("\u0645\u0631\u062D\u0628\u0627 "))},
        {"Devanagari conjuncts", filled({}, QStringLiteral("\u0915\u094D\u0937\u093F"))},
        {"Thai, no spaces",
         filled({}, QStringLiteral("\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"))},
        {"emoji ZWJ chain (one cluster)",
         filled(QStringLiteral("\U0001F468"), QStringLiteral("\u200D\U0001F468"))},
        {"emoji ZWJ families",
         filled({}, QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"))},
        {"bidi mixture", filled({}, QStringLiteral("ab\u05D0\u05D1 1\u0645"))},
        {"bidi overrides", filled({}, QStringLiteral("\u202Ea\u202Db"))},
        {"mixed scripts, one word", filled({}, QStringLiteral("a\u0645\u05E9\u0E01\u0915"))},
        {"no break opportunity", filled({}, QStringLiteral("W"))},
    };
}

// The line as one run shaped as a whole, coloured by one format range, as the log laid out
// every line before.
std::unique_ptr<QTextLayout> layOutAsOneRun(const QString &text, const QFont &font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(text.size() >= LogLayout::LongLineLength
                           ? QTextOption::WrapAnywhere
                           : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QTextLayout::FormatRange look;
    look.start = 0;
    look.length = int(text.size());
    look.format.setForeground(LineTextColour);
    look.format.setBackground(LineBackground(LineClass::Alert));
    layout->setFormats({look});
    qreal top = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(ViewWidth);
        row.setPosition(QPointF(0, top));
        top += row.height();
    }
    layout->endLayout();
    return layout;
}

struct Cost
{
    double layOutMs = 0;
    double paintMs = 0;
    double total() const { return layOutMs + paintMs; }
};

template <typename LayOut> Cost measure(const LayOut &layOut)
{
    QImage view(ViewWidth + 2 * LogLayout::Margin, ViewHeight, QImage::Format_ARGB32_Premultiplied);
    const double start = threadCpuMs();
    const std::unique_ptr<QTextLayout> layout = layOut();
    const double laidOut = threadCpuMs();
    QPainter painter(&view);
    layout->draw(&painter, QPointF(LogLayout::Margin, 0), {}, QRectF(view.rect()));
    painter.end();
    return {laidOut - start, threadCpuMs() - laidOut};
}

Cost median(std::vector<Cost> costs)
{
    std::sort(costs.begin(), costs.end(),
              [](const Cost &a, const Cost &b) { return a.total() < b.total(); });
    return costs[costs.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    // The log's font, as the window sets it, at the point size of message lines.
    QFont font = WindowLogFont();
    font.setPointSize(8);

    std::printf("One line of up to %d UTF-8 bytes, laid out at %d px and one view painted; "
                "thread CPU time, median of %d, in ms (font: %s)\n",
                LargestMessageBytes, ViewWidth, repetitions, qPrintable(QFontInfo(font).family()));
    std::printf("%-32s %7s | %21s | %21s\n", "", "", "as one run (before)",
                "the log's way (after)");
    std::printf("%-32s %7s | %6s %6s %7s | %6s %6s %7s\n", "text", "chars", "layout", "paint",
                "total", "layout", "paint", "total");
    double worstBefore = 0;
    double worstAfter = 0;
    double worstAfterLayOut = 0;
    const char *worstBeforeName = "";
    const char *worstAfterName = "";
    for (const Case &c : cases()) {
        std::vector<Cost> before;
        std::vector<Cost> after;
        for (int i = 0; i < repetitions; ++i) {
            // Taking turns, so that a change in the machine's load spreads over both.
            before.push_back(measure([&] { return layOutAsOneRun(c.text, font); }));
            after.push_back(measure([&] {
                return LogLayout::layOut(c.text, font, ViewWidth, LineTextColour,
                                         LineBackground(LineClass::Alert));
            }));
        }
        const Cost b = median(before);
        const Cost a = median(after);
        std::printf("%-32s %7lld | %6.1f %6.1f %7.1f | %6.1f %6.1f %7.1f\n", c.name,
                    qlonglong(c.text.size()), b.layOutMs, b.paintMs, b.total(), a.layOutMs,
                    a.paintMs, a.total());
        if (b.total() > worstBefore) {
            worstBefore = b.total();
            worstBeforeName = c.name;
        }
        if (a.total() > worstAfter) {
            worstAfter = a.total();
            worstAfterName = c.name;
        }
        worstAfterLayOut = std::max(worstAfterLayOut, a.layOutMs);
    }
    std::printf("\nWorst case, layout + paint: before %.1f ms (%s), after %.1f ms (%s), %.1fx "
                "less; worst layout alone after: %.1f ms (goal: at most 50 ms)\n",
                worstBefore, worstBeforeName, worstAfter, worstAfterName,
                worstAfter > 0 ? worstBefore / worstAfter : 0.0, worstAfterLayOut);
    return 0;
}
