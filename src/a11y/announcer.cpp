#include "a11y/announcer.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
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

// While alerts wait, the clock is looked at this often; a clock that tests move by hand is
// seen moving within it.
constexpr int ReaderPollMs = 200;

// Measured with Orca 43, speech-dispatcher and espeak-ng at their usual rates, which say
// "notification" before a notification's text: a word takes about 80 ms a character, while a
// call sign, a locator or a number, spelled out, took from 150 ms a character to 400 ms on a
// heavily loaded machine ("notification 22 more alerts, newest: UA7SI K2NUX IB85." 5.7 s, "...
// W1WXC PY2CWY QO37." 10.6 s), and each announcement starts with close to a second of its own.
// A guess between them: too long leaves pauses, too short lets speech fall behind a little.
constexpr qint64 SpeechStartMs = 800;
constexpr qint64 WordCharacterMs = 80;
constexpr qint64 SpelledCharacterMs = 250;

// Whether a screen reader spells the token out rather than reading it as a word: call signs,
// locators and numbers, and short capitals such as "CQ".
bool spelled(QStringView token)
{
    qsizetype letters = 0;
    bool allCapitals = true;
    for (const QChar c : token) {
        if (c.isDigit())
            return true;
        if (c.isLetter()) {
            ++letters;
            allCapitals = allCapitals && c.isUpper();
        }
    }
    return allCapitals && letters > 1 && letters <= 3;
}

QString sentence(QString part)
{
    if (part.size() > Announcer::MostCharacters) {
        // Never half of a character outside the BMP.
        part.truncate(part.at(Announcer::MostCharacters - 1).isHighSurrogate()
                          ? Announcer::MostCharacters - 1
                          : Announcer::MostCharacters);
        part.append(u'\u2026');
    }
    // Each part ends as a sentence, so that it is said with a pause after it.
    if (!part.endsWith(u'.'))
        part.append(u'.');
    return part;
}

} // namespace

Announcer::Announcer(QWidget *window, std::shared_ptr<const Clock> clock)
    : QObject(window), m_clock(std::move(clock)), m_readerWait(new QTimer(this))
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
    m_readerWait->setSingleShot(true);
    connect(m_readerWait, &QTimer::timeout, this, &Announcer::flush);
    // Key presses anywhere in the program, before any control takes them.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

Announcer::~Announcer() = default;

qint64 Announcer::speechMs(const QString &text)
{
    qint64 ms = SpeechStartMs;
    for (const QStringView token : QStringView(text).split(u' ', Qt::SkipEmptyParts))
        ms += (token.size() + 1) * (spelled(token) ? SpelledCharacterMs : WordCharacterMs);
    return ms;
}

bool Announcer::eventFilter(QObject *watched, QEvent *event)
{
    // Orca cuts its speech short at every key press.
    if (event->type() == QEvent::KeyPress)
        m_speechEnds = std::min(m_speechEnds, m_clock->elapsedMs());
    return QObject::eventFilter(watched, event);
}

void Announcer::announce(const QString &text)
{
    if (text.isEmpty())
        return;
    m_pending.append(text);
    flushSoon();
}

void Announcer::announceAlert(const QString &message)
{
    if (m_heldAlerts == 0)
        m_heldWhileBusy = readerBusy();
    ++m_heldAlerts;
    m_newestHeld = message.trimmed();
    if (m_heldWhileBusy)
        waitForReader();
    else
        flushSoon();
}

void Announcer::flushSoon()
{
    if (std::exchange(m_flushQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_flushQueued = false;
            flush();
        },
        Qt::QueuedConnection);
}

bool Announcer::readerBusy() const
{
    return m_clock->elapsedMs() < m_speechEnds;
}

void Announcer::waitForReader()
{
    if (m_readerWait->isActive())
        return;
    const qint64 left = m_speechEnds - m_clock->elapsedMs();
    m_readerWait->start(int(std::clamp<qint64>(left, 0, ReaderPollMs)));
}

QString Announcer::takeAlerts()
{
    const QString newest = std::exchange(m_newestHeld, {});
    const int count = std::exchange(m_heldAlerts, 0);
    if (count == 1)
        return QStringLiteral("Alert: ") + newest;
    return (m_heldWhileBusy ? QStringLiteral("%1 more alerts, newest: ")
                            : QStringLiteral("%1 alerts, newest: "))
               .arg(count) +
           newest;
}

void Announcer::flush()
{
    const bool busy = readerBusy();
    const bool alerts = m_heldAlerts > 0 && !busy;
    if (m_heldAlerts > 0 && busy)
        waitForReader();
    if (m_pending.isEmpty() && !alerts)
        return;
    QStringList parts = m_pending.mid(0, MostParts);
    if (m_pending.size() > MostParts)
        parts.append(QStringLiteral("and %1 more").arg(m_pending.size() - MostParts));
    m_pending.clear();
    if (alerts)
        parts.append(takeAlerts());
    for (QString &part : parts)
        part = sentence(part);
    const QString text = parts.join(u' ');
    // Said after whatever is still being said.
    m_speechEnds = std::max(m_speechEnds, m_clock->elapsedMs()) + speechMs(text);

    QWidget *note = m_notes[m_count % Turns];
    ++m_count;
    note->setAccessibleName(text);
    // It is the appearing that a screen reader speaks.
    note->hide();
    note->show();
    Q_EMIT announced(text);
}

#include "announcer.moc"
