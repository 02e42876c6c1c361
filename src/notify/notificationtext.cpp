/*
 * Words the body by the number of alerts, cuts it to length and, for a server that reads markup,
 * escapes it last.
 */
#include "notify/notificationtext.h"

NotificationText AlertNotificationText(int alerts, const QString &newestMessage, bool bodyMarkup)
{
    // The message is filled in last, so a "%2" inside it is not taken for a place marker.
    const QString body =
        alerts > 1 ? QStringLiteral("%1 alerts, newest: %2").arg(alerts).arg(newestMessage)
                   : newestMessage;
    // The limit holds before escaping: 300 ampersands become 1500 characters.
    const QString cut = CutText(body, MaxNotificationBody);
    return {QStringLiteral("Mirelox alert"), bodyMarkup ? EscapeBodyMarkup(cut) : cut};
}

QString EscapeBodyMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

QString CutText(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    if (maxLength < 1)
        return {};
    qsizetype keep = maxLength - 1; // room for the ellipsis
    // A high surrogate kept last would lose its other half, so it goes too.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
