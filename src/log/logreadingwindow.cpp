/*
 * Keeps a run of whole log lines and converts between log positions and int offsets counted from
 * the run's start. No text is stored here: each call is given the lines and works from line
 * numbers, which mean something only for the same log as before. hold() moves the run to the
 * reader's place and trim() drops old lines after growth; both return the bounds before and after,
 * or nothing when there is no move to report.
 */
#include "log/logreadingwindow.h"

#include <algorithm>
#include <climits>

LogReadingWindow::LogReadingWindow(qint64 budget) : m_budget(std::max<qint64>(1, budget)) {}

qsizetype LogReadingWindow::endLine(const LogLines &lines) const
{
    // While the run follows, m_end is stale and the log's own count is the end, so new lines join
    // without a call here.
    return m_follow ? lines.lineCount() : std::min(m_end, lines.lineCount());
}

qint64 LogReadingWindow::start(const LogLines &lines) const
{
    return lines.lineStart(m_first);
}

qint64 LogReadingWindow::end(const LogLines &lines) const
{
    return lines.lineStart(endLine(lines));
}

int LogReadingWindow::characterCount(const LogLines &lines) const
{
    return int(std::clamp<qint64>(end(lines) - start(lines), 0, INT_MAX));
}

int LogReadingWindow::offsetOf(const LogLines &lines, qint64 position) const
{
    const qint64 from = start(lines);
    return int(std::clamp<qint64>(position - from, 0, characterCount(lines)));
}

qint64 LogReadingWindow::positionOf(const LogLines &lines, int offset) const
{
    return start(lines) + std::clamp(offset, 0, characterCount(lines));
}

std::optional<LogReadingWindow::Move> LogReadingWindow::hold(const LogLines &lines,
                                                             qint64 position)
{
    const qsizetype newest = lines.lineCount() - 1;
    if (newest < 0) {
        reset();
        return std::nullopt;
    }
    const Move before{start(lines), end(lines)};
    const qsizetype line = lines.lineAt(std::max<qint64>(0, position));
    if (line >= newest) {
        m_placeIsNewest = true;
        if (m_follow)
            return std::nullopt;
        placeAtNewest(lines);
    } else {
        m_placeIsNewest = false;
        m_place = line;
        if (line >= m_first && line < endLine(lines))
            return std::nullopt;
        placeAround(lines, line);
    }
    return Move{before.oldStart, before.oldEnd, start(lines), end(lines)};
}

std::optional<LogReadingWindow::Move> LogReadingWindow::trim(const LogLines &lines)
{
    if (!m_follow || end(lines) - start(lines) <= 2 * m_budget)
        return std::nullopt;
    const Move before{start(lines), end(lines)};
    qsizetype first = firstForNewest(lines);
    if (!m_placeIsNewest)
        first = std::min(first, m_place);
    // The start only goes forward: lines that have left are not taken back, even where the place
    // or the budget would allow it.
    first = std::max(first, m_first);
    m_first = first;
    if (end(lines) - start(lines) > 2 * m_budget) {
        // The reader's place keeps the older lines: the newer ones wait until the reader moves.
        m_follow = false;
        m_end = lines.lineCount();
    }
    if (start(lines) == before.oldStart)
        return std::nullopt;
    return Move{before.oldStart, before.oldEnd, start(lines), end(lines)};
}

void LogReadingWindow::reset()
{
    m_first = 0;
    m_end = 0;
    m_follow = true;
    m_place = 0;
    m_placeIsNewest = true;
}

void LogReadingWindow::placeAtNewest(const LogLines &lines)
{
    m_first = firstForNewest(lines);
    m_follow = true;
}

void LogReadingWindow::placeAround(const LogLines &lines, qsizetype line)
{
    const qint64 from = std::max<qint64>(0, lines.lineStart(line) - m_budget / 2);
    qsizetype first = lines.lineAt(from);
    // A line cut by the limit is left out whole: with a budget of 100 and the place's line at
    // 1000, from is 950, and a line starting at 940 gives way to the next.
    if (lines.lineStart(first) < from)
        ++first;
    m_first = std::min(first, line);
    // The lines that end within the budget from the first, the place's line whatever its length.
    const qsizetype end = std::max(lines.lineAt(lines.lineStart(m_first) + m_budget), line + 1);
    m_follow = end >= lines.lineCount();
    m_end = end;
}

qsizetype LogReadingWindow::firstForNewest(const LogLines &lines) const
{
    const qsizetype newest = std::max<qsizetype>(0, lines.lineCount() - 1);
    const qint64 from = lines.characterCount() - m_budget;
    qsizetype first = lines.lineAt(std::max<qint64>(0, from));
    if (lines.lineStart(first) < from)
        ++first;
    // A newest line longer than the budget is stepped past above; this brings it back.
    return std::min(first, newest);
}
