#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class QWidget;

// Tells a screen reader what happened without moving the keyboard focus. Qt has no call for
// that; what Orca speaks wherever the focus is, is a notification that appears. Each
// announcement is the name of such a notification in the window, invisible to the eye. A few
// take turns, so that a screen reader that reads one a moment late still finds its own text.
// What is announced in one pass of the event loop is said as one, in its order: a screen reader
// cuts one announcement short with the next.
class Announcer : public QObject
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *window);

    // Said once the present pass of the event loop is done, with whatever else it announces.
    void announce(const QString &text);

    // The notification that holds the newest announcement; none before the first.
    QWidget *latest() const { return m_count > 0 ? m_notes[(m_count - 1) % Turns] : nullptr; }

    // Most parts said in one announcement; the count of the rest is said after them.
    static constexpr qsizetype MostParts = 4;
    // A part is said up to this many characters: a line can hold a whole datagram's text.
    static constexpr qsizetype MostCharacters = 400;

Q_SIGNALS:
    void announced(const QString &text);

private:
    void flush();

    static constexpr std::size_t Turns = 4;
    std::array<QWidget *, Turns> m_notes{};
    std::size_t m_count = 0;
    QStringList m_pending;
};
