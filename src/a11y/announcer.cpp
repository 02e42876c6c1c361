#include "a11y/announcer.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace {

// A widget only so that the screen reader finds it in the window; it has no size.
class Announcement : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

QAccessibleInterface *announcementInterface(const QString &className, QObject *object)
{
    // Qt's accessibility cache takes the interface and deletes it with the widget.
    if (className == QLatin1String("Announcement") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

Announcer::Announcer(QWidget *window) : QObject(window)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(announcementInterface); });
    for (QWidget *&note : m_notes) {
        note = new Announcement(window);
        note->setObjectName(QStringLiteral("Announcement"));
        note->setAccessibleName(QStringLiteral("announcement"));
        note->setGeometry(0, 0, 0, 0);
        note->setFocusPolicy(Qt::NoFocus);
        note->hide();
    }
}

void Announcer::announce(const QString &text)
{
    if (text.isEmpty())
        return;
    if (m_pending.isEmpty())
        QMetaObject::invokeMethod(this, &Announcer::flush, Qt::QueuedConnection);
    m_pending.append(text);
}

void Announcer::flush()
{
    if (m_pending.isEmpty())
        return;
    QStringList parts = m_pending.mid(0, MostParts);
    if (m_pending.size() > MostParts)
        parts.append(QStringLiteral("and %1 more").arg(m_pending.size() - MostParts));
    m_pending.clear();
    // Each part ends as a sentence, so that it is said with a pause after it.
    for (QString &part : parts) {
        if (part.size() > MostCharacters) {
            // Never half of a character outside the BMP.
            part.truncate(part.at(MostCharacters - 1).isHighSurrogate() ? MostCharacters - 1
                                                                        : MostCharacters);
            part.append(u'\u2026');
        }
        if (!part.endsWith(u'.'))
            part.append(u'.');
    }
    const QString text = parts.join(u' ');
    QWidget *note = m_notes[m_count % Turns];
    ++m_count;
    note->setAccessibleName(text);
    // It is the appearing that a screen reader speaks.
    note->hide();
    note->show();
    Q_EMIT announced(text);
}

#include "announcer.moc"
