#pragma once

#include <QLineEdit>

#include <optional>
#include <utility>

class LogCaret;
class MessageLog;

// The window's invisible focus sink, which a screen reader meets as the message log: the log
// never keeps the keyboard focus itself, so this field speaks for it. It holds a caret on the
// log's lines that Up, Down, Page Up, Page Down, Ctrl+Home and Ctrl+End move, taking the view
// along; Left, Right, Ctrl+Left, Ctrl+Right, Home and End move it along its line by character,
// by word and to either end, and select with Shift, as in any read-only text, so that a call
// sign can be spelled and copied. The Menu key and Shift+F10 open the log's context menu.
// Typing changes nothing: the field stands for a read-only log.
class LogFocusRest : public QLineEdit
{
    Q_OBJECT

public:
    // The log must outlive the field.
    LogFocusRest(const QString &text, MessageLog &log, QWidget *parent = nullptr);

    MessageLog &log() const { return m_log; }
    LogCaret &caret() const { return *m_caret; }

    // Moves the caret to the line holding the position and shows that line.
    void moveCaretTo(qint64 position);

Q_SIGNALS:
    // Each caret key, also one that found the caret at the end it pushed towards: the caret
    // stands at the position, and a screen reader has been told so.
    void caretMoved(qint64 position);
    // The caret came to a line that a screen reader then reads whole: a line key, also one that
    // found the caret at the end it pushed towards, or a move to a position.
    void lineReached(qsizetype line);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void tellCaret(bool toLine);
    void openLogMenu();

    MessageLog &m_log;
    LogCaret *m_caret;
    static constexpr std::pair<qint64, qint64> NoSelection{-1, -1};
    std::pair<qint64, qint64> m_toldSelection = NoSelection;   // as screen readers were told last
    std::optional<std::pair<qint64, qint64>> m_showsSelection; // the log shows the reader's
};
