#pragma once

#include <QObject>

class MessageLog;

// Where someone reading the log line by line stands: always at the start of a whole line. It
// stays on the newest line as lines come until it is moved away from it; moved back onto the
// newest line it follows again, and after a clear it starts again on the newest line.
class LogCaret : public QObject
{
    Q_OBJECT

public:
    enum class Step { LineUp, LineDown, PageUp, PageDown, FirstLine, LastLine };

    // The log must outlive the caret.
    explicit LogCaret(const MessageLog &log, QObject *parent = nullptr);

    // The line the caret is on; 0 in an empty log.
    qsizetype line() const;
    // The caret's text position: the start of its line.
    qint64 position() const;

    // Whether the caret stands on another line afterwards.
    bool move(Step step);
    // To the line that holds the position.
    bool moveTo(qint64 position);

private:
    bool moveToLine(qsizetype line);
    void linesChanged();

    const MessageLog &m_log;
    qsizetype m_line = 0;
    bool m_follow = true;
    quint64 m_clears = 0; // the store's clear count the caret's line belongs to
};
