#pragma once

#include "base/clock.h"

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
// What is announced in one pass of the event loop is said as one, in its order.
//
// Alerts can come faster than speech. Orca 43, tried with speech-dispatcher and espeak-ng,
// neither interrupts nor drops a notification that comes while it speaks: it hands each to
// speech-dispatcher at the "message" priority, which queues it behind what is being said, so
// that alerts announced one by one piled up into minutes of stale speech. Every key press has
// Orca cut its speech and that queue short. Orca reads a notification's name when it comes to
// its event, not when it appeared, and skips an earlier appearing of the same notification, so a
// turn reused within that delay lost its first text; and once its own event queue is flooded
// (more than 50 events waiting) it throws away notifications that are not the focus.
//
// So the announcer reckons how long what it said takes to say, from its length, until a key
// press cuts it short. An alert is said at once only while nothing it said is still being
// spoken; alerts that come meanwhile are counted and said as one once that speech should be
// over: "3 more alerts, newest: …". No alert is left out of a count, a few announcements a
// minute leave each turn time to be read, and other news (the banner) is said at once, behind
// one short announcement at most.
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
    // Abbreviations, call signs, locators and numbers are spelled or read digit by digit.
    static qint64 speechMs(const QString &text);

    // Most parts said in one announcement; the count of the rest is said after them.
    static constexpr qsizetype MostParts = 4;
    // A part is said up to this many characters: a line can hold a whole datagram's text.
    static constexpr qsizetype MostCharacters = 400;

Q_SIGNALS:
    void announced(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    qint64 m_speechEnds = 0;      // on the clock: when what was announced is all said
    bool m_heldWhileBusy = false; // the held alerts follow something still being said
    int m_heldAlerts = 0;
    QString m_newestHeld;
};
