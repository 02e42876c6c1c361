#pragma once

#include <QColor>
#include <QObject>

#include <functional>
#include <vector>

class MessageLog;

// Steps through the log's alert lines: the next one below the selection (or from the top line
// in sight on), the previous one above it (or the newest when the view follows the newest
// line), wrapping at either end. The line found becomes the log's selection as a whole and is
// scrolled into sight, and the view is held there, as the find holds it, until let go or until
// the user scrolls back to the newest line.
class AlertStepper : public QObject
{
    Q_OBJECT

public:
    // Alert lines are those wearing the background given. heldElsewhere tells whether something
    // else (an open find bar) holds the view too, which letting go then leaves held.
    AlertStepper(MessageLog &log, const QColor &alertBackground,
                 std::function<bool()> heldElsewhere = {}, QObject *parent = nullptr);

    void next();
    void previous();
    // The view follows the newest line again, unless held elsewhere.
    void letGo();
    bool isHolding() const { return m_holding; }

Q_SIGNALS:
    // An alert line became the selection; its first character's position in the log. Screen
    // readers are not told of that selection: whoever takes this says the line.
    void selected(qint64 start);

private:
    void select(qsizetype line);
    // Whether each of the log's looks is one an alert line wears.
    std::vector<bool> alertLooks() const;
    bool follows() const;

    MessageLog &m_log;
    QColor m_alertBackground;
    std::function<bool()> m_heldElsewhere;
    bool m_holding = false;
    bool m_moving = false; // the step itself scrolls the view
    quint64 m_clears = 0;
};
