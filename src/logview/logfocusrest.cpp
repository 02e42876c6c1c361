#include "logview/logfocusrest.h"

#include "logview/logcaret.h"
#include "logview/messagelog.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include <climits>
#include <optional>

namespace {

std::optional<LogCaret::Step> caretStep(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (key.key()) {
        case Qt::Key_Up:
            return LogCaret::Step::LineUp;
        case Qt::Key_Down:
            return LogCaret::Step::LineDown;
        case Qt::Key_PageUp:
            return LogCaret::Step::PageUp;
        case Qt::Key_PageDown:
            return LogCaret::Step::PageDown;
        default:
            return std::nullopt;
        }
    }
    if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_Home)
        return LogCaret::Step::FirstLine;
    if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_End)
        return LogCaret::Step::LastLine;
    return std::nullopt;
}

bool opensMenu(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

} // namespace

LogFocusRest::LogFocusRest(const QString &text, MessageLog &log, QWidget *parent)
    : QLineEdit(text, parent), m_log(log), m_caret(new LogCaret(log, this))
{
}

void LogFocusRest::moveCaretTo(qint64 position)
{
    m_caret->moveTo(position);
    tellCaret();
}

void LogFocusRest::tellCaret()
{
    m_log.showPosition(m_caret->position());
    QAccessibleTextCursorEvent moved(this, int(std::min<qint64>(m_caret->position(), INT_MAX)));
    QAccessible::updateAccessibility(&moved);
    Q_EMIT caretMoved(m_caret->position());
}

bool LogFocusRest::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The caret's keys belong to the log here, before any shortcut of the window; every
        // other key is left to the window, as an edit field that takes no text would.
        auto *key = static_cast<QKeyEvent *>(event);
        if (caretStep(*key) || opensMenu(*key))
            event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void LogFocusRest::keyPressEvent(QKeyEvent *event)
{
    if (const std::optional<LogCaret::Step> step = caretStep(*event)) {
        // At either end the caret is told again, so that the reader hears where it stands.
        m_caret->move(*step);
        tellCaret();
        return;
    }
    if (opensMenu(*event)) {
        openLogMenu();
        return;
    }
    // Neither typing nor the field's own editing keys change anything.
    event->ignore();
}

void LogFocusRest::focusInEvent(QFocusEvent *event)
{
    // Not the edit field's own: it would select its invisible text and start a caret blinking.
    QWidget::focusInEvent(event);
    // A control that hands the focus on from its own focus-in (the log does) is reported to
    // screen readers as focused after this field, when its focus has already ended: the field
    // is reported again once that is over, or the screen reader stays with that control.
    if (QAccessible::isActive()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!hasFocus())
                    return;
                QAccessibleEvent focused(this, QAccessible::Focus);
                QAccessible::updateAccessibility(&focused);
            },
            Qt::QueuedConnection);
    }
}

void LogFocusRest::inputMethodEvent(QInputMethodEvent *event)
{
    event->ignore();
}

void LogFocusRest::contextMenuEvent(QContextMenuEvent *event)
{
    openLogMenu();
    event->accept();
}

// At the caret's line when it is in sight, as a menu key opens a text's menu at its caret.
void LogFocusRest::openLogMenu()
{
    QRect at = m_log.characterRect(m_caret->position());
    QWidget *viewport = m_log.viewport();
    if (at.isEmpty())
        at = QRect(viewport->rect().center(), QSize(1, 1));
    m_log.showContextMenu(viewport->mapToGlobal(at.bottomLeft()), true);
}
