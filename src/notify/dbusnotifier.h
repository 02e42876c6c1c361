#pragma once

#include "notify/notifier.h"

#include <QDBusConnection>
#include <QString>

// The freedesktop notification service (org.freedesktop.Notifications) on a D-Bus connection.
// Nothing goes over the bus before the first notification: the program's start does not wait
// for the bus, and a desktop without the service costs nothing until an alert comes. The
// service's capabilities are asked once, before the first notification, to learn whether it
// reads the body as markup.
class DBusNotifier : public Notifier
{
    Q_OBJECT

public:
    using Sender = NotificationSender;

    DBusNotifier(const QDBusConnection &bus, Sender sender, QObject *parent = nullptr);

    void show(const AlertNotice &notice, quint32 replacesId) override;
    void withdraw(quint32 id) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    bool listen();
    void notify(const AlertNotice &notice, quint32 replacesId);

    QDBusConnection m_bus;
    Sender m_sender;
    bool m_listening = false;
    bool m_capabilitiesKnown = false;
    bool m_bodyMarkup = false;
};
