#include "logview/logcaret.h"

#include "logview/messagelog.h"

#include <QScrollBar>

#include <algorithm>

LogCaret::LogCaret(const MessageLog &log, QObject *parent) : QObject(parent), m_log(log)
{
    m_clears = m_log.store().clears();
    connect(&log, &MessageLog::linesChanged, this, &LogCaret::linesChanged);
}

void LogCaret::linesChanged()
{
    // After a clear the line the caret stood on is gone.
    if (m_log.store().clears() != m_clears)
        m_follow = true;
    m_clears = m_log.store().clears();
}

qsizetype LogCaret::line() const
{
    const qsizetype last = std::max<qsizetype>(0, m_log.lineCount() - 1);
    return m_follow ? last : std::min(m_line, last);
}

qint64 LogCaret::position() const
{
    return m_log.lineStart(line());
}

bool LogCaret::move(Step step)
{
    // A page is what the view shows at once, so that the view moves along with the caret.
    const qsizetype page = std::max(1, m_log.verticalScrollBar()->pageStep());
    const qsizetype from = line();
    switch (step) {
    case Step::LineUp:
        return moveToLine(from - 1);
    case Step::LineDown:
        return moveToLine(from + 1);
    case Step::PageUp:
        return moveToLine(from - page);
    case Step::PageDown:
        return moveToLine(from + page);
    case Step::FirstLine:
        return moveToLine(0);
    case Step::LastLine:
        return moveToLine(m_log.lineCount());
    }
    return false;
}

bool LogCaret::moveTo(qint64 position)
{
    return moveToLine(m_log.lineAt(std::max<qint64>(0, position)));
}

bool LogCaret::moveToLine(qsizetype target)
{
    const qsizetype before = line();
    const qsizetype last = std::max<qsizetype>(0, m_log.lineCount() - 1);
    m_line = std::clamp<qsizetype>(target, 0, last);
    m_follow = m_line == last;
    return m_line != before;
}
