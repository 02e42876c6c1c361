/*
 * Scans the lines' looks in a circle, as two passes split at a clamped start, so a call tests no
 * line twice.
 */
#include "log/alertlines.h"

#include <algorithm>
#include <utility>

AlertLines::AlertLines(const LogLines &lines, std::vector<bool> alertLooks)
    : m_lines(lines), m_alertLooks(std::move(alertLooks))
{
}

bool AlertLines::isAlert(qsizetype line) const
{
    const LogStore::Look look = m_lines.look(line);
    // The size check comes first, so a look past the table's end never indexes it.
    return look < m_alertLooks.size() && m_alertLooks[look];
}

qsizetype AlertLines::after(qsizetype line) const
{
    const qsizetype count = m_lines.lineCount();
    if (count == 0)
        return -1;
    const qsizetype start = std::clamp<qsizetype>(line + 1, 0, count);
    for (qsizetype at = start; at < count; ++at)
        if (isAlert(at))
            return at;
    // Ends on the given line: of 5 lines, after(2) tries 3, 4, then 0, 1, 2.
    for (qsizetype at = 0; at < start; ++at)
        if (isAlert(at))
            return at;
    return -1;
}

qsizetype AlertLines::before(qsizetype line) const
{
    const qsizetype count = m_lines.lineCount();
    if (count == 0)
        return -1;
    // Of 5 lines, before(0) starts at -1, which skips the first loop; the second runs 4 to 0.
    const qsizetype start = std::clamp<qsizetype>(line - 1, -1, count - 1);
    for (qsizetype at = start; at >= 0; --at)
        if (isAlert(at))
            return at;
    for (qsizetype at = count - 1; at > start; --at)
        if (isAlert(at))
            return at;
    return -1;
}
