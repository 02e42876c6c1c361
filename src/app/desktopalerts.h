#pragma once

#include "intake/broadcast.h"

#include <QObject>

#include <functional>

class AlertNotifications;
class Notifier;
class TMainForm;

// Alert lines that come while the user is away from the window (another window active, the
// window minimized or on another workspace) are told on the desktop as a notification with the
// alert's message; a click on it brings the window up with the newest alert line selected, as
// Shift+F8 selects it, and coming back to the window withdraws it. Where the desktop has no
// notification service, nothing is shown and the first alert says so once on standard error.
class DesktopAlerts : public QObject
{
    Q_OBJECT

public:
    using Report = std::function<void(const QString &line)>;

    // Without a notifier, the desktop's notification service on the session bus; without a
    // report, standard error.
    explicit DesktopAlerts(TMainForm &window, Notifier *notifier = nullptr, Report report = {});
    ~DesktopAlerts() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lineLogged(LineClass lineClass, const QString &message);
    void bringUp();

    TMainForm &m_window;
    AlertNotifications *m_notifications = nullptr;
};
