#include "logview/logcaret.h"

#include "logview/messagelog.h"

#include <QScrollBar>

#include <algorithm>

namespace {

bool isBlank(QChar c)
{
    return c.isSpace();
}

// The start of the word before the column, as text fields move by word: blanks skipped first.
qint64 wordLeft(const QString &text, qint64 column)
{
    while (column > 0 && isBlank(text.at(column - 1)))
        --column;
    while (column > 0 && !isBlank(text.at(column - 1)))
        --column;
    return column;
}

// The start of the next word, or the line's end after its last word.
qint64 wordRight(const QString &text, qint64 column)
{
    const qint64 end = text.size();
    while (column < end && !isBlank(text.at(column)))
        ++column;
    while (column < end && isBlank(text.at(column)))
        ++column;
    return column;
}

} // namespace

LogCaret::LogCaret(const MessageLog &log, QObject *parent) : QObject(parent), m_log(log)
{
    m_clears = m_log.store().clears();
    connect(&log, &MessageLog::linesChanged, this, &LogCaret::linesChanged);
}

void LogCaret::linesChanged()
{
    // After a clear the line the caret stood on is gone.
    if (m_log.store().clears() != m_clears) {
        m_follow = true;
        m_column = 0;
        m_anchor = -1;
    }
    m_clears = m_log.store().clears();
}

qsizetype LogCaret::line() const
{
    const qsizetype last = std::max<qsizetype>(0, m_log.lineCount() - 1);
    return m_follow ? last : std::min(m_line, last);
}

qint64 LogCaret::column() const
{
    if (m_follow || m_log.lineCount() == 0)
        return 0;
    return std::min<qint64>(m_column, m_log.store().length(line()));
}

qint64 LogCaret::position() const
{
    return m_log.lineStart(line()) + column();
}

std::pair<qint64, qint64> LogCaret::selection() const
{
    if (!hasSelection())
        return {position(), position()};
    const qint64 start = m_log.lineStart(line());
    const qint64 anchor = std::min<qint64>(m_anchor, m_log.store().length(line()));
    return {start + std::min(anchor, column()), start + std::max(anchor, column())};
}

bool LogCaret::hasSelection() const
{
    return m_anchor >= 0 && !m_follow &&
           std::min<qint64>(m_anchor, m_log.store().length(line())) != column();
}

bool LogCaret::isAlongLine(Step step)
{
    switch (step) {
    case Step::CharacterLeft:
    case Step::CharacterRight:
    case Step::WordLeft:
    case Step::WordRight:
    case Step::LineStart:
    case Step::LineEnd:
        return true;
    default:
        return false;
    }
}

bool LogCaret::move(Step step, bool select)
{
    if (isAlongLine(step))
        return moveAlong(step, select);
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
    default:
        return false;
    }
}

bool LogCaret::moveTo(qint64 position)
{
    return moveToLine(m_log.lineAt(std::max<qint64>(0, position)));
}

bool LogCaret::moveToLine(qsizetype target)
{
    const qint64 before = position();
    const qsizetype last = std::max<qsizetype>(0, m_log.lineCount() - 1);
    m_line = std::clamp<qsizetype>(target, 0, last);
    m_column = 0;
    m_anchor = -1;
    m_follow = m_line == last;
    return position() != before;
}

bool LogCaret::moveAlong(Step step, bool select)
{
    if (m_log.lineCount() == 0)
        return false;
    const qint64 before = position();
    const qsizetype on = line();
    const qint64 from = column();
    if (!select)
        m_anchor = -1;
    else if (m_anchor < 0)
        m_anchor = from;
    const QString text = m_log.lineText(on);
    qint64 to = from;
    switch (step) {
    case Step::CharacterLeft:
        to = from - 1;
        // Never between the halves of a character outside the BMP.
        if (to > 0 && text.at(to).isLowSurrogate() && text.at(to - 1).isHighSurrogate())
            --to;
        break;
    case Step::CharacterRight:
        to = from + 1;
        if (to < text.size() && text.at(to).isLowSurrogate() && text.at(to - 1).isHighSurrogate())
            ++to;
        break;
    case Step::WordLeft:
        to = wordLeft(text, from);
        break;
    case Step::WordRight:
        to = wordRight(text, from);
        break;
    case Step::LineStart:
        to = 0;
        break;
    case Step::LineEnd:
        to = text.size();
        break;
    default:
        break;
    }
    m_line = on;
    m_column = std::clamp<qint64>(to, 0, text.size());
    // Along the newest line the caret stays where it was put as lines come; back at its start
    // it follows again.
    m_follow = m_line == m_log.lineCount() - 1 && m_column == 0 && m_anchor < 0;
    return position() != before;
}
