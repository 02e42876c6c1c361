#pragma once

#include "app/clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QTimer;
class QWidget;

// Tells a screen reader what happened without moving the keyboard focus. Qt has no call for
// that; what Orca speaks wherever the focus is, is a notification that appears. Each
// announcement is the name of such a notification in the window, invisible to the eye. A few
// take turns, so that a screen reader that reads one a moment late still finds its own text.
// What is announced in one pass of the event loop is said as one, in its order: a screen reader
// cuts one announcement short with the next.
//
// Alerts can come faster than speech. Orca 43 neither interrupts nor drops a notification that
// comes while it speaks: it hands each to speech-dispatcher at the "message" priority, which
// queues it behind what is being said, so that alerts announced one by one pile up into minutes
// of stale speech (only a key press cuts the queue short). Orca's own event queue, once flooded
// (more than 50 events waiting), throws away notifications that are not the focus. So an alert
// is said at once only while no alert announcement is still being spoken, as far as the
// announcer can tell from the length of what it said; alerts that come meanwhile are counted
// and said as one once that speech should be over: "3 more alerts, newest: …". No alert is left
// out of a count, and at most one announcement of alerts waits in the screen reader's queue, so
// other news (the banner), said at once, is late by one short announcement at most. Orca also
// reads a notification's name when it comes to its event, not when it appeared, and skips an
// earlier appearing of the same notification: a turn reused within that delay loses its text,
// which a few announcements a minute never do.
class Announcer : public QObject
{
    Q_OBJECT

public:
    // The clock measures how long a screen reader is still speaking.
    explicit Announcer(QWidget *window,
                       std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>());
    ~Announcer() override;

    // Said once the present pass of the event loop is done, with whatever else it announces.
    void announce(const QString &text);
    // An alert's message: "Alert: " and the message once the present pass is done, or counted
    // with the alerts that come while an announcement of alerts is still being spoken.
    void announceAlert(const QString &message);

    // The notification that holds the newest announcement; none before the first.
    QWidget *latest() const { return m_count > 0 ? m_notes[(m_count - 1) % Turns] : nullptr; }
    // Alerts counted but not yet said.
    int heldAlerts() const { return m_heldAlerts; }

    // How long a screen reader takes to say the text at its usual rate, rather more than less:
    // a guess too short lets speech fall behind, one too long only leaves a pause.
    static qint64 speechMs(const QString &text);

    // Most parts said in one announcement; the count of the rest is said after them.
    static constexpr qsizetype MostParts = 4;
    // A part is said up to this many characters: a line can hold a whole datagram's text.
    static constexpr qsizetype MostCharacters = 400;

Q_SIGNALS:
    void announced(const QString &text);

private:
    void flushSoon();
    void flush();
    bool readerBusy() const;
    void waitForReader();
    QString takeAlerts();

    static constexpr std::size_t Turns = 4;
    std::array<QWidget *, Turns> m_notes{};
    std::size_t m_count = 0;
    QStringList m_pending;
    bool m_flushQueued = false;

    std::shared_ptr<const Clock> m_clock;
    QTimer *m_readerWait;
    qint64 m_alertSpeechEnds = 0; // on the clock: when the last announcement of alerts is said
    bool m_heldWhileBusy = false; // the held alerts follow an announcement of alerts
    int m_heldAlerts = 0;
    QString m_newestHeld;
};
