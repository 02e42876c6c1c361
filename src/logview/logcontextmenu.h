#pragma once

#include <QList>
#include <QPoint>

class MessageLog;
class QAction;

// The log's context menu: copy and select all, find and save, the alert steps, and after them
// the actions the window adds. Built afresh each time it opens, so that its entries are enabled
// by the log as it is then.
class LogContextMenu
{
public:
    explicit LogContextMenu(MessageLog &log) : m_log(log) {}

    void addAction(QAction *action) { m_added.append(action); }
    // Opened from the keyboard, its first entry that can be chosen is active at once, so that a
    // screen reader says where the menu starts.
    void exec(QPoint globalPos, bool fromKeyboard) const;

private:
    MessageLog &m_log;
    QList<QAction *> m_added;
};
