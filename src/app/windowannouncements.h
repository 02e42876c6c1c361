#pragma once

#include "base/clock.h"
#include "intake/broadcast.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Announcer;
class TMainForm;

// What a screen reader is told of the window without the focus moving: each new banner text
// from the first activation on, the alert box's new state after a click, each alert line's
// message, and the kind of each line the focus sink's caret reaches.
class WindowAnnouncements : public QObject
{
    Q_OBJECT

public:
    // activated tells whether the window has been activated once. The window must outlive this
    // object.
    WindowAnnouncements(TMainForm &window, std::shared_ptr<const Clock> clock,
                        std::function<bool()> activated);

    Announcer *announcer() const { return m_announcer; }

    // The banner may have changed, here or where the sender watchdog decides: a new text is told.
    void tellBanner();

private:
    void lineLogged(LineClass lineClass, const QString &message);

    TMainForm &m_window;
    Announcer *m_announcer;
    std::function<bool()> m_activated;
    QString m_toldBanner;
};
