/*
 * Puts a notification service on a bus and keeps its Notify and CloseNotification calls in
 * m_calls, in order of arrival. The slots are entered from the bus: each of those two appends its
 * Call first and then emits called(), so a listener finds the new entry already in the list.
 * m_open holds the ids still showing; Notify adds to it, while CloseNotification and close() take
 * ids out. invokeAction() and close() play the user's part, and leave no entry in m_calls.
 */
#include "notificationrecorder.h"

#include <QDBusVariant>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

NotificationRecorder::NotificationRecorder(const QDBusConnection &bus, bool bodyMarkup,
                                           QObject *parent)
    : QObject(parent), m_bus(bus), m_bodyMarkup(bodyMarkup)
{
    // The object goes up before the name, so a client that sees the name appear finds something to
    // talk to. If the object fails, the name is not asked for.
    m_registered =
        m_bus.registerObject(Path, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        m_bus.registerService(Service);
}

NotificationRecorder::~NotificationRecorder()
{
    m_bus.unregisterService(Service);
    m_bus.unregisterObject(Path);
}

QList<NotificationRecorder::Call> NotificationRecorder::notifyCalls() const
{
    // A copy, so the result stays as it is while further calls arrive.
    QList<Call> found;
    for (const Call &call : m_calls)
        if (call.method == QLatin1String("Notify"))
            found.append(call);
    return found;
}

QList<NotificationRecorder::Call> NotificationRecorder::closeCalls() const
{
    QList<Call> found;
    for (const Call &call : m_calls)
        if (call.method == QLatin1String("CloseNotification"))
            found.append(call);
    return found;
}

QStringList NotificationRecorder::GetCapabilities()
{
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    if (m_bodyMarkup)
        capabilities.append(QStringLiteral("body-markup"));
    return capabilities;
}

// Ids start at 1, so a replacesId of 0 asks for a new notification. Two calls with 0 get 1 and 2;
// a call replacing 1 gets 1 again, but once 1 is closed, replacing it gives 3.
uint NotificationRecorder::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                  const QString &summary, const QString &body,
                                  const QStringList &actions, const QVariantMap &hints,
                                  int expireTimeout)
{
    // As servers do: an id still on the desktop is updated, any other gets a new one.
    const uint id = m_open.contains(replacesId) ? replacesId : ++m_lastId;
    if (!m_open.contains(id))
        m_open.append(id);
    // A hint still wrapped in a QDBusVariant is unwrapped, because describe() prints hints with
    // toString(), which gives nothing for the wrapper.
    QVariantMap plainHints;
    for (auto hint = hints.begin(); hint != hints.end(); ++hint)
        plainHints.insert(hint.key(), hint.value().canConvert<QDBusVariant>()
                                          ? hint.value().value<QDBusVariant>().variant()
                                          : hint.value());
    m_calls.append({QStringLiteral("Notify"), id, replacesId, appName, appIcon, summary, body,
                    actions, plainHints, expireTimeout});
    Q_EMIT called();
    return id;
}

void NotificationRecorder::CloseNotification(uint id)
{
    // The call is recorded even when the id is not open, but NotificationClosed goes out just for
    // an open one, with reason 3.
    Call call;
    call.method = QStringLiteral("CloseNotification");
    call.id = id;
    m_calls.append(call);
    if (m_open.removeAll(id) > 0)
        Q_EMIT NotificationClosed(id, 3);
    Q_EMIT called();
}

QString NotificationRecorder::GetServerInformation(QString &vendor, QString &version,
                                                   QString &specVersion)
{
    // QtDBus sends the return value first and the reference parameters after it as further output
    // values, so their order is part of the D-Bus signature.
    vendor = QStringLiteral("Mirelox tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification-recorder");
}

// The id is not looked up in m_open, and the notification stays open after the click.
void NotificationRecorder::invokeAction(uint id, const QString &actionKey)
{
    Q_EMIT ActionInvoked(id, actionKey);
}

// Closing an id twice signals once, since the first close removes it.
void NotificationRecorder::close(uint id, uint reason)
{
    if (m_open.removeAll(id) > 0)
        Q_EMIT NotificationClosed(id, reason);
}

QString NotificationRecorder::describe(const Call &call)
{
    if (call.method == QLatin1String("CloseNotification"))
        return QStringLiteral("CloseNotification(%1)").arg(call.id);
    // QVariantMap iterates in key order, so the hints print sorted whatever order the client sent
    // them in.
    QStringList hints;
    for (auto hint = call.hints.begin(); hint != call.hints.end(); ++hint)
        hints.append(QStringLiteral("%1=%2").arg(hint.key(), hint.value().toString()));
    // Each arg() fills the lowest-numbered places left, so the chain must follow the format's
    // order; the five-string call fills %3 to %7.
    return QStringLiteral("Notify(app=\"%1\", replaces_id=%2, icon=\"%3\", summary=\"%4\", "
                          "body=\"%5\", actions=[%6], hints={%7}, timeout=%8) -> %9")
        .arg(call.appName)
        .arg(call.replacesId)
        .arg(call.icon, call.summary, call.body, call.actions.join(QStringLiteral(", ")),
             hints.join(QStringLiteral(", ")))
        .arg(call.timeout)
        .arg(call.id);
}
