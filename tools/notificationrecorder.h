#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification service that shows nothing and records every call made to it, for the
// tests and for looking at what the monitor sends (notification-recorder). It takes the service's
// name on the connection given, which should be one of its own, and lets its user click a
// notification (ActionInvoked) or close it (NotificationClosed).
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString method; // Notify or CloseNotification
        uint id = 0;    // the notification's id: given back by Notify, closed by CloseNotification
        uint replacesId = 0;
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    // bodyMarkup: whether GetCapabilities lists "body-markup".
    explicit NotificationRecorder(const QDBusConnection &bus, bool bodyMarkup = true,
                                  QObject *parent = nullptr);
    ~NotificationRecorder() override;

    // Whether the service's name and object were taken on the bus.
    bool registered() const { return m_registered; }
    const QList<Call> &calls() const { return m_calls; }
    QList<Call> notifyCalls() const;
    QList<Call> closeCalls() const;
    // Ids of the notifications on the desktop now.
    QList<uint> open() const { return m_open; }

    // The user clicks a notification, or it leaves the desktop (reason 1 expired, 2 dismissed,
    // 3 closed by a call).
    void invokeAction(uint id, const QString &actionKey);
    void close(uint id, uint reason);

    // One line describing a call, as the tool prints it.
    static QString describe(const Call &call);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);
    // A call was recorded.
    void called();

private:
    QDBusConnection m_bus;
    bool m_bodyMarkup;
    bool m_registered = false;
    uint m_lastId = 0;
    QList<uint> m_open;
    QList<Call> m_calls;
};
