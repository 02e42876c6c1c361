#pragma once

#include "logview/messagelog.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

// Opens the log's context menu as a right click in its middle does and chooses the entry of that
// text; returns the entry's shortcut as text, empty where the menu has no such entry. The menu
// runs its own loop, so the entry is chosen from inside it.
inline QString ChooseLogMenuEntry(MessageLog &log, const QString &entry)
{
    QString shown;
    QTimer::singleShot(0, &log, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == entry) {
                shown = action->shortcut().toString();
                action->trigger();
            }
        }
        menu->close();
    });
    const QPoint at = log.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, log.viewport()->mapToGlobal(at));
    QApplication::sendEvent(log.viewport(), &event);
    return shown;
}
