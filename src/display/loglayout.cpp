/*
 * Lays text out in rows from the top down and measures the result; both functions treat negative
 * leading alike, so the height matches where a further row would begin.
 */
#include "display/loglayout.h"

#include <QTextOption>

#include <climits>
#include <cmath>

namespace LogLayout {

std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font, qreal width,
                                    const QColor &foreground, const QColor &background)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(text.size() >= LongLineLength ? QTextOption::WrapAnywhere
                                                     : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    if (!text.isEmpty() && (foreground.isValid() || background.isValid())) {
        QTextLayout::FormatRange look;
        look.start = 0;
        look.length = int(text.size());
        if (foreground.isValid())
            look.format.setForeground(foreground);
        if (background.isValid())
            look.format.setBackground(background);
        layout->setFormats({look});
    }
    // Without a usable width each row gets a practically endless one, so nothing wraps.
    if (width <= 0)
        width = qreal(INT_MAX);
    qreal top = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(0, top));
        top += row.height();
        // The row's height includes positive leading but not negative, which is added here,
        // rounded up: height 20 and leading -1.5 put the next row 19 lower.
        if (row.leading() < 0)
            top += std::ceil(row.leading());
    }
    layout->endLayout();
    return layout;
}

qreal height(const QTextLayout &layout)
{
    // A layout without rows has no last row to measure.
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    qreal bottom = last.y() + last.height();
    if (last.leading() < 0)
        bottom += std::ceil(last.leading());
    return bottom;
}

} // namespace LogLayout
