/*
 * Draws the lines in sight from layouts made beforehand, in three layers: the white ground, each
 * line's text with its selected part, then the frames of the marks. Selection and marks come as
 * positions in the whole log, while a layout counts from its own line's start, so both are cut to
 * each line and shifted by that start. The placed lines must be in log order, since the first and
 * last of them bound the marks asked for.
 */
#include "logview/logpainter.h"

#include "log/logstore.h"
#include "logview/loglayout.h"
#include "logview/logselection.h"

#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>

namespace {

// Found text in sight that is not the current match: a colour none of the line classes wears.
const QColor MarkColour(0xC0, 0x00, 0xC0);

} // namespace

void LogPainter::paint(QPainter &painter, const QRect &area, const std::vector<PlacedLine> &placed,
                       const LogSelection &selection, const QPalette &palette,
                       const LogMarkSource &marks) const
{
    painter.fillRect(area, Qt::white);
    // Text without a foreground colour of its own takes the painter's pen.
    painter.setPen(Qt::black);
    const qint64 from = selection.from();
    const qint64 to = selection.to();
    for (const PlacedLine &p : placed) {
        QList<QTextLayout::FormatRange> selected;
        const qint64 start = m_store.lineStart(p.line);
        const qint64 end = start + m_store.length(p.line);
        // The end leaves out the line break, so a selection of the break alone highlights nothing.
        // For a line at 100 with 20 characters, a selection of 90 to 110 gives start 0 and length
        // 10.
        if (from < end && to > start) {
            QTextLayout::FormatRange range;
            range.start = int(std::max(from, start) - start);
            range.length = int(std::min(to, end) - start) - range.start;
            range.format.setBackground(palette.brush(QPalette::Active, QPalette::Highlight));
            range.format.setForeground(palette.brush(QPalette::Active, QPalette::HighlightedText));
            selected.append(range);
        }
        p.layout->draw(&painter, QPointF(LogLayout::Margin, p.top), selected, QRectF(area));
    }
    // The marks are asked for by the first and last placed line, which an empty list does not
    // have.
    if (marks && !placed.empty())
        paintMarks(painter, placed, marks);
}

// A frame around each mark: the line's own background, its class colour, shows through.
void LogPainter::paintMarks(QPainter &painter, const std::vector<PlacedLine> &placed,
                            const LogMarkSource &marks) const
{
    const qint64 first = m_store.lineStart(placed.front().line);
    const qint64 last = m_store.lineStart(placed.back().line + 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(MarkColour, 2));
    for (const auto &[from, to] : marks(first, last)) {
        for (const PlacedLine &p : placed) {
            const qint64 start = m_store.lineStart(p.line);
            const qint64 end = start + m_store.length(p.line);
            if (from >= end || to <= start)
                continue;
            // A mark from 105 to 130 on a line at 100 with 20 characters becomes 5 to 20; wrapped
            // after 12, it gets two frames, 5 to 12 and 12 to 20.
            const int a = int(std::max(from, start) - start);
            const int b = int(std::min(to, end) - start);
            for (int i = 0; i < p.layout->lineCount(); ++i) {
                const QTextLine row = p.layout->lineAt(i);
                const int rowA = std::max(a, row.textStart());
                const int rowB = std::min(b, row.textStart() + row.textLength());
                if (rowA >= rowB)
                    continue;
                const qreal x = LogLayout::Margin + row.cursorToX(rowA);
                const qreal w = row.cursorToX(rowB) - row.cursorToX(rowA);
                // Half of the two-pixel pen falls outside the rectangle, so one pixel off the top
                // and bottom keeps the frame within its row.
                painter.drawRect(QRectF(x, p.top + row.y(), w, row.height()).adjusted(0, 1, 0, -1));
            }
        }
    }
}
