/*
 * Sends alert notices to the desktop's notification service over D-Bus and turns its replies and
 * signals into the Notifier signals. The first show asks for the service's capabilities and calls
 * Notify from that reply; later ones call Notify directly, until a failed Notify makes the next
 * show ask again. Calls are asynchronous, so a show is answered by shown or failed only after it
 * has returned.
 */
#include "notify/dbusnotifier.h"

#include "notify/notificationtext.h"
#include "notify/sessionbusnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The reasons NotificationClosed gives.
constexpr uint ClosedByUser = 2;

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}
} // namespace

DBusNotifier::DBusNotifier(const QDBusConnection &bus, Sender sender, QObject *parent)
    : Notifier(parent), m_bus(bus), m_sender(std::move(sender))
{
}

// Subscribes to the service's signals once, on first use. Without a connection m_listening stays
// false, so the next show or withdraw checks again.
bool DBusNotifier::listen()
{
    if (m_listening)
        return true;
    if (!m_bus.isConnected())
        return false;
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    m_listening = true;
    return true;
}

void DBusNotifier::show(const AlertNotice &notice, quint32 replacesId)
{
    if (!listen()) {
        const QString reason = m_bus.lastError().isValid() ? m_bus.lastError().message()
                                                           : QStringLiteral("no session bus");
        // Answered later, as a call on the bus would be.
        QMetaObject::invokeMethod(
            this, [this, reason] { Q_EMIT failed(reason); }, Qt::QueuedConnection);
        return;
    }
    if (m_capabilitiesKnown) {
        notify(notice, replacesId);
        return;
    }
    // The lambda copies the notice because the reply comes after show has returned, when the
    // caller's temporary is gone.
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(serviceCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice, replacesId](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                if (reply.isError()) {
                    Q_EMIT failed(reply.error().message());
                    return;
                }
                // Set only on success, so a failed query is repeated by the next show.
                m_capabilitiesKnown = true;
                m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                notify(notice, replacesId);
            });
}

void DBusNotifier::notify(const AlertNotice &notice, quint32 replacesId)
{
    const NotificationText text =
        AlertNotificationText(notice.alerts, notice.newestMessage, m_bodyMarkup);
    QDBusMessage call = serviceCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_sender.desktopEntry},
                            {QStringLiteral("category"), QStringLiteral("im.received")}};
    // Notify's signature fixes the order and the D-Bus types, hence the uint and int casts.
    // Actions alternate key and label: "default" is the key onActionInvoked compares, "Show" its
    // label.
    call << m_sender.appName << uint(replacesId) << m_sender.icon << text.summary << text.body
         << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << hints
         << int(-1); // the server's own time
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *c) {
        c->deleteLater();
        const QDBusPendingReply<uint> reply = *c;
        if (reply.isError()) {
            // Another service may take the name next time, with other capabilities.
            m_capabilitiesKnown = false;
            Q_EMIT failed(reply.error().message());
            return;
        }
        Q_EMIT shown(reply.value());
    });
}

// The reply is not watched: AlertNotifications forgets the id at once and so ignores a later
// closed signal for it.
void DBusNotifier::withdraw(quint32 id)
{
    if (!listen())
        return;
    QDBusMessage call = serviceCall(QStringLiteral("CloseNotification"));
    call << uint(id);
    m_bus.asyncCall(call);
}

// The signal may concern another program's notification, so the id goes along for the receiver to
// compare with its own.
void DBusNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey == QLatin1String("default"))
        Q_EMIT defaultActionInvoked(id);
}

void DBusNotifier::onNotificationClosed(uint id, uint reason)
{
    // Reason 2 gives dismissed and resets the unseen count; with reason 1, expiry, 3 unseen alerts
    // stay 3 and the next notification tells 4.
    Q_EMIT closed(id, reason == ClosedByUser);
}

// The parent owns the notifier; without one the caller must delete it.
Notifier *CreateSessionBusNotifier(const NotificationSender &sender, QObject *parent)
{
    return new DBusNotifier(QDBusConnection::sessionBus(), sender, parent);
}
