/*
 * Lets Copy and Select All work on the log while a watched control has the focus, by filtering
 * that control's key events.
 */
#include "app/logshortcuts.h"

#include "logview/messagelog.h"

#include <QKeyEvent>
#include <QWidget>

LogShortcuts::LogShortcuts(QWidget *focusRest, MessageLog *log) : QObject(focusRest), m_log(log)
{
    watch(focusRest);
}

void LogShortcuts::watch(QWidget *control)
{
    control->installEventFilter(this);
}

bool LogShortcuts::eventFilter(QObject *, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool copy = key->matches(QKeySequence::Copy);
    const bool selectAll = key->matches(QKeySequence::SelectAll);
    if (!copy && !selectAll)
        return false;
    // Claimed at the override already, so that no shortcut of the window takes the key first.
    if (type == QEvent::ShortcutOverride) {
        // An accepted override makes Qt deliver the key as an ordinary press, which comes back
        // through this filter and does the work below.
        event->accept();
        return true;
    }
    if (copy)
        m_log->copy();
    else
        m_log->selectAll();
    return true;
}
