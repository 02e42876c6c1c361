#pragma once

#include <QObject>

#include <utility>

class MessageLog;

// Where someone reading the log stands: on a line, at the start of it unless moved along it by
// character, by word or to its end. It stays on the newest line as lines come until it is
// moved away from the start of it; moved back there it follows again, and after a clear it
// starts again on the newest line. Moved along its line with Shift, it selects from where it
// stood: a selection of the reader's own, on that one line, that any other move lets go.
class LogCaret : public QObject
{
    Q_OBJECT

public:
    enum class Step {
        LineUp,
        LineDown,
        PageUp,
        PageDown,
        FirstLine,
        LastLine,
        CharacterLeft,
        CharacterRight,
        WordLeft,
        WordRight,
        LineStart,
        LineEnd,
    };

    // The log must outlive the caret.
    explicit LogCaret(const MessageLog &log, QObject *parent = nullptr);

    // The line the caret is on; 0 in an empty log.
    qsizetype line() const;
    // How far along its line the caret stands, in characters.
    qint64 column() const;
    // The caret's text position.
    qint64 position() const;

    // Whether the caret stands elsewhere afterwards. Only the steps along a line select.
    bool move(Step step, bool select = false);
    // To the start of the line that holds the position.
    bool moveTo(qint64 position);

    // The reader's selection as text positions, start before end; empty when there is none.
    std::pair<qint64, qint64> selection() const;
    bool hasSelection() const;

    // Whether the step moves along the caret's line rather than to another line.
    static bool isAlongLine(Step step);

private:
    bool moveToLine(qsizetype line);
    bool moveAlong(Step step, bool select);
    void linesChanged();

    const MessageLog &m_log;
    qsizetype m_line = 0;
    qint64 m_column = 0;
    qint64 m_anchor = -1; // the column the selection started from; -1: none
    bool m_follow = true;
    quint64 m_clears = 0; // the store's clear count the caret's line belongs to
};
