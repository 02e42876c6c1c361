#include "logview/logfocusrest.h"

#include "logview/logcaret.h"
#include "logview/messagelog.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include <climits>
#include <optional>

namespace {

struct CaretKey
{
    LogCaret::Step step;
    bool select = false;
};

std::optional<CaretKey> caretKey(const QKeyEvent &key)
{
    using Step = LogCaret::Step;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (key.key()) {
        case Qt::Key_Up:
            return CaretKey{Step::LineUp};
        case Qt::Key_Down:
            return CaretKey{Step::LineDown};
        case Qt::Key_PageUp:
            return CaretKey{Step::PageUp};
        case Qt::Key_PageDown:
            return CaretKey{Step::PageDown};
        default:
            break;
        }
    }
    if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_Home)
        return CaretKey{Step::FirstLine};
    if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_End)
        return CaretKey{Step::LastLine};
    // Along the line, with Shift selecting.
    const bool select = modifiers & Qt::ShiftModifier;
    const Qt::KeyboardModifiers rest = modifiers & ~Qt::ShiftModifier;
    if (rest == Qt::NoModifier) {
        switch (key.key()) {
        case Qt::Key_Left:
            return CaretKey{Step::CharacterLeft, select};
        case Qt::Key_Right:
            return CaretKey{Step::CharacterRight, select};
        case Qt::Key_Home:
            return CaretKey{Step::LineStart, select};
        case Qt::Key_End:
            return CaretKey{Step::LineEnd, select};
        default:
            break;
        }
    }
    if (rest == Qt::ControlModifier && key.key() == Qt::Key_Left)
        return CaretKey{Step::WordLeft, select};
    if (rest == Qt::ControlModifier && key.key() == Qt::Key_Right)
        return CaretKey{Step::WordRight, select};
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
    tellCaret(true);
}

void LogFocusRest::tellCaret(bool toLine)
{
    m_log.showPosition(m_caret->position());
    const auto reported = [](qint64 position) { return int(std::min<qint64>(position, INT_MAX)); };
    // The reader's selection shows in the log as well, where Copy and the find take it from;
    // screen readers hear of it from this field.
    const std::pair<qint64, qint64> selected = m_caret->selection();
    if (m_caret->hasSelection()) {
        m_log.setSelection(selected.first, selected.second, false);
        m_showsSelection = selected;
    } else if (m_showsSelection) {
        if (m_log.selectionRange() == *m_showsSelection)
            m_log.setSelection(selected.first, selected.first, false);
        m_showsSelection.reset();
    }
    const std::pair<qint64, qint64> told = m_caret->hasSelection() ? selected : NoSelection;
    if (QAccessible::isActive()) {
        if (told != m_toldSelection) {
            QAccessibleTextSelectionEvent changed(this, reported(selected.first),
                                                  reported(selected.second));
            changed.setCursorPosition(reported(m_caret->position()));
            QAccessible::updateAccessibility(&changed);
        }
        QAccessibleTextCursorEvent moved(this, reported(m_caret->position()));
        QAccessible::updateAccessibility(&moved);
    }
    m_toldSelection = told;
    Q_EMIT caretMoved(m_caret->position());
    if (toLine)
        Q_EMIT lineReached(m_caret->line());
}

bool LogFocusRest::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The caret's keys belong to the log here, before any shortcut of the window; every
        // other key is left to the window, as an edit field that takes no text would.
        auto *key = static_cast<QKeyEvent *>(event);
        if (caretKey(*key) || opensMenu(*key))
            event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void LogFocusRest::keyPressEvent(QKeyEvent *event)
{
    if (const std::optional<CaretKey> key = caretKey(*event)) {
        // At either end the caret is told again, so that the reader hears where it stands.
        m_caret->move(key->step, key->select);
        tellCaret(!LogCaret::isAlongLine(key->step));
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
