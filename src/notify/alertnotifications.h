#pragma once

#include "notify/notifier.h"

#include <QObject>
#include <QString>

// Decides when the desktop is told of alerts: alerts that come while the user is away make one
// notification, updated in place for each further alert with the count and the newest message,
// and withdrawn when the user comes back to the window; nothing is told while the user is there.
// Only one call to the service is under way at a time: what comes meanwhile is folded into the
// next call, so a burst costs a few calls, not one per alert, and each update knows the id it
// replaces.
class AlertNotifications : public QObject
{
    Q_OBJECT

public:
    explicit AlertNotifications(Notifier &notifier, QObject *parent = nullptr);

    // An alert line was logged; away when the window was not the one the user works in.
    void alertLogged(const QString &message, bool away);
    // The user is back at the window: the alerts have been seen.
    void windowActivated();

    // Alerts not yet seen: those told since the user was last at the window.
    int unseen() const { return m_unseen; }

Q_SIGNALS:
    // The user clicked the notification: the window should come up with the newest alert.
    void showWindowRequested();
    // The service could not be reached; said once per run, at the first failure.
    void unavailable(const QString &reason);

private:
    void send();
    void withdraw();
    void onShown(quint32 id);
    void onFailed(const QString &reason);
    void onClosed(quint32 id, bool dismissed);

    Notifier &m_notifier;
    int m_unseen = 0;
    QString m_newest;
    quint32 m_id = 0; // the notification on the desktop, 0 for none
    bool m_calling = false;
    bool m_updateDue = false;
    bool m_withdrawDue = false;
    bool m_failureTold = false;
};
