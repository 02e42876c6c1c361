#pragma once

#include <QObject>
#include <QString>

// One notification of alerts as it should read: how many came and the newest one's message.
struct AlertNotice
{
    int alerts = 0;
    QString newestMessage;

    friend bool operator==(const AlertNotice &, const AlertNotice &) = default;
};

// Who the notifications come from: the program's name, its icon (a name in the icon theme) and
// its desktop file's name without ".desktop", by which the desktop applies the user's settings
// for the program's notifications.
struct NotificationSender
{
    QString appName;
    QString icon;
    QString desktopEntry;
};

// The desktop's notification service as the alert notifications use it. Every answer comes
// later, by signal: a service on the bus answers when it answers, and the window must not wait.
class Notifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Notifier() override;

    // A new notification, or with the id of one shown earlier, that one updated in place. Each
    // call is answered by shown() or by failed(), in the order of the calls.
    virtual void show(const AlertNotice &notice, quint32 replacesId) = 0;
    // Takes a notification off the desktop; no answer.
    virtual void withdraw(quint32 id) = 0;

Q_SIGNALS:
    void shown(quint32 id);
    void failed(const QString &reason);
    // The user clicked the notification itself (its default action).
    void defaultActionInvoked(quint32 id);
    // The notification left the desktop; dismissed when the user closed it.
    void closed(quint32 id, bool dismissed);
};
