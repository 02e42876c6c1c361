/*
 * Builds a menu on the stack for each opening, sends its choices to the log's own slots and
 * signals, and blocks until it closes.
 */
#include "logview/logcontextmenu.h"

#include "logview/messagelog.h"

#include <QMenu>
#include <QTimer>

#include <algorithm>

void LogContextMenu::exec(QPoint globalPos, bool fromKeyboard) const
{
    MessageLog &log = m_log;
    QMenu menu(&log);
    QAction *copyAction = menu.addAction(MessageLog::tr("&Copy"), &log, [&log] { log.copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(log.hasSelection());
    QAction *all = menu.addAction(MessageLog::tr("Select All"), &log, &MessageLog::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(log.lineCount() > 0);
    menu.addSeparator();
    menu.addAction(MessageLog::tr("Find\u2026"), &log, &MessageLog::findRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    menu.addAction(MessageLog::tr("Save Log As\u2026"), &log, &MessageLog::saveRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menu.addSeparator();
    menu.addAction(MessageLog::tr("Next Alert"), &log, &MessageLog::nextAlertRequested)
        ->setShortcut(QKeySequence(Qt::Key_F8));
    menu.addAction(MessageLog::tr("Previous Alert"), &log, &MessageLog::previousAlertRequested)
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
    // The added actions are only lent to this menu: `addActions` takes no ownership, so they
    // outlive it and appear again next time.
    if (!m_added.isEmpty()) {
        menu.addSeparator();
        menu.addActions(m_added);
    }
    if (fromKeyboard) {
        const QList<QAction *> entries = menu.actions();
        // With nothing selected Copy is disabled, so in a log that has lines the search stops at
        // Select All.
        const auto first = std::find_if(entries.begin(), entries.end(), [](const QAction *a) {
            return a->isEnabled() && !a->isSeparator();
        });
        // `exec` below blocks, so the entry is made active from the menu's own event loop, once it
        // is running. With the menu as context, the call is dropped if the menu goes first.
        if (first != entries.end())
            QTimer::singleShot(0, &menu, [&menu, action = *first] { menu.setActiveAction(action); });
    }
    menu.exec(globalPos);
}
