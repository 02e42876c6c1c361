#pragma once

#include <QString>

// What a desktop notification of alerts says. The message comes from a datagram and may hold
// anything; servers that read the body as markup get it escaped, and a long message is cut so
// that the notification stays a notification.

inline constexpr qsizetype MaxNotificationBody = 300;

struct NotificationText
{
    QString summary;
    QString body;

    friend bool operator==(const NotificationText &, const NotificationText &) = default;
};

// "Mirelox alert" over the message for one alert; over "N alerts, newest: " and the newest
// message for more. The body is cut to MaxNotificationBody characters before it is escaped, so
// no entity is ever cut in half.
NotificationText AlertNotificationText(int alerts, const QString &newestMessage, bool bodyMarkup);

// '&', '<' and '>' as the entities a markup body reads as the characters themselves.
QString EscapeBodyMarkup(const QString &text);

// At most maxLength UTF-16 units, ending in "…" when cut; a surrogate pair is never split.
QString CutText(const QString &text, qsizetype maxLength);
