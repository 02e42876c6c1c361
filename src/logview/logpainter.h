#pragma once

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

class LogSelection;
class LogStore;
class QPainter;
class QPalette;
class QRect;
class QTextLayout;

// A line in sight: its index, the top of its first row in the viewport, its rows.
struct PlacedLine
{
    qsizetype line;
    qreal top;
    const QTextLayout *layout;
};

// Ranges [start, end) to mark among the lines in sight, asked for with the range of positions
// in sight.
using LogMarkSource = std::function<std::vector<std::pair<qint64, qint64>>(qint64, qint64)>;

// Paints the log's lines in sight: white under them whatever the desktop's colour scheme, each
// line in its own colours, the selection in the palette's highlight, and a frame around each
// mark.
class LogPainter
{
public:
    explicit LogPainter(const LogStore &store) : m_store(store) {}

    void paint(QPainter &painter, const QRect &area, const std::vector<PlacedLine> &placed,
               const LogSelection &selection, const QPalette &palette,
               const LogMarkSource &marks) const;

private:
    void paintMarks(QPainter &painter, const std::vector<PlacedLine> &placed,
                    const LogMarkSource &marks) const;

    const LogStore &m_store;
};
