/*
 * Breaks one log line into rows and measures the result, so that lines can be stacked by adding up
 * their heights. A line of LongLineLength characters or more gets cheaper font, wrapping and
 * format settings, all of them in place before the first row is made. Both functions treat
 * negative leading alike; changed in one alone, rows and line heights would no longer agree.
 */
#include "logview/loglayout.h"

#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>

namespace LogLayout {

std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font, qreal width,
                                    const QColor &foreground, const QColor &background)
{
    const bool longLine = text.size() >= LongLineLength;
    QFont shown = font;
    if (longLine)
        shown.setStyleStrategy(
            QFont::StyleStrategy(shown.styleStrategy() | QFont::PreferNoShaping));
    auto layout = std::make_unique<QTextLayout>(text, shown);
    QTextOption option;
    option.setWrapMode(longLine ? QTextOption::WrapAnywhere
                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // The glyphs are kept with the layout: without them every paint of the line shapes it again.
    layout->setCacheEnabled(true);
    QTextLayout::FormatRange look;
    if (foreground.isValid())
        look.format.setForeground(foreground);
    if (background.isValid())
        look.format.setBackground(background);
    QList<QTextLayout::FormatRange> pieces;
    // Every piece starts a run of its own for shaping, so no run is longer than a piece.
    const int piece = longLine ? ShapedPieceLength : int(text.size());
    // The ranges carry the colours and also the piece borders, so a long line gets them even
    // without colours. 2000 characters make fifteen pieces of 128 and a last one of 80.
    if (!text.isEmpty() && (longLine || foreground.isValid() || background.isValid())) {
        const int size = int(text.size());
        for (int at = 0; at < size;) {
            int end = std::min(at + piece, size);
            if (end < size && text.at(end).isLowSurrogate())
                ++end; // a character outside the BMP stays whole
            look.start = at;
            look.length = end - at;
            pieces.append(look);
            at = end;
        }
    }
    layout->setFormats(pieces);
    // A viewport 6 pixels wide leaves 6 - 8 = -2 for the text; such a line is laid out as if the
    // width had no limit.
    if (width <= 0)
        width = qreal(INT_MAX);
    qreal top = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(0, top));
        top += row.height();
        // Negative leading pulls the next row up, rounded towards zero: -1.5 takes off 1.
        if (row.leading() < 0)
            top += std::ceil(row.leading());
    }
    layout->endLayout();
    return layout;
}

qreal height(const QTextLayout &layout)
{
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    qreal bottom = last.y() + last.height();
    if (last.leading() < 0)
        bottom += std::ceil(last.leading());
    return bottom;
}

} // namespace LogLayout
