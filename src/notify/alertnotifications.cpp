#include "notify/alertnotifications.h"

#include <utility>

AlertNotifications::AlertNotifications(Notifier &notifier, QObject *parent)
    : QObject(parent), m_notifier(notifier)
{
    connect(&m_notifier, &Notifier::shown, this, &AlertNotifications::onShown);
    connect(&m_notifier, &Notifier::failed, this, &AlertNotifications::onFailed);
    connect(&m_notifier, &Notifier::closed, this, &AlertNotifications::onClosed);
    connect(&m_notifier, &Notifier::defaultActionInvoked, this, [this](quint32 id) {
        if (id != 0 && id == m_id)
            Q_EMIT showWindowRequested();
    });
}

void AlertNotifications::alertLogged(const QString &message, bool away)
{
    if (!away)
        return;
    ++m_unseen;
    m_newest = message;
    m_withdrawDue = false;
    if (m_calling)
        m_updateDue = true;
    else
        send();
}

void AlertNotifications::windowActivated()
{
    m_unseen = 0;
    m_updateDue = false;
    if (m_calling)
        m_withdrawDue = true; // once the call under way tells which notification to withdraw
    else
        withdraw();
}

void AlertNotifications::send()
{
    m_calling = true;
    m_notifier.show({m_unseen, m_newest}, m_id);
}

void AlertNotifications::withdraw()
{
    if (m_id == 0)
        return;
    m_notifier.withdraw(m_id);
    m_id = 0;
}

void AlertNotifications::onShown(quint32 id)
{
    m_calling = false;
    m_id = id;
    if (std::exchange(m_withdrawDue, false))
        withdraw();
    else if (std::exchange(m_updateDue, false))
        send();
}

// The alerts stay counted: once the service is back, its first notification tells them all.
void AlertNotifications::onFailed(const QString &reason)
{
    m_calling = false;
    m_updateDue = false;
    m_withdrawDue = false;
    m_id = 0; // a service started anew knows nothing of the old one's notifications
    if (!std::exchange(m_failureTold, true))
        Q_EMIT unavailable(reason);
}

// Closed by the user, the alerts count as seen; expired, they do not, and the next
// notification counts them too.
void AlertNotifications::onClosed(quint32 id, bool dismissed)
{
    if (id == 0 || id != m_id)
        return;
    m_id = 0;
    if (dismissed)
        m_unseen = 0;
}
