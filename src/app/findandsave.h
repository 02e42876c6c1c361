#pragma once

#include "base/clock.h"

#include <QObject>

#include <memory>

class Announcer;
class FindBar;
class LogSaving;
class MessageLog;
class QWidget;

// Find in the log (Ctrl+F, F3 and Shift+F3 for the next and the previous match) and Save Log As
// (Ctrl+S), as window shortcuts and from the log's context menu. A save is told to a screen
// reader; a failed one leaves an error line in the log.
class FindAndSave : public QObject
{
    Q_OBJECT

public:
    // The window, the log and the announcer must outlive this object.
    FindAndSave(QWidget &window, MessageLog &log, Announcer &announcer,
                std::shared_ptr<Clock> clock);

    // Built at the first find: the window's start need not pay for controls most runs never show.
    FindBar *findBar();
    bool isFindBarOpen() const;
    LogSaving *saving() const { return m_saving; }

Q_SIGNALS:
    // The find bar was closed (Escape, its close button).
    void findBarClosed();

private:
    QWidget &m_window;
    MessageLog &m_log;
    Announcer &m_announcer;
    LogSaving *m_saving = nullptr;
    FindBar *m_findBar = nullptr;
};
