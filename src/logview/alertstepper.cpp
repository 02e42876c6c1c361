/*
 * Steps through the lines whose look has the alert background, selecting each and holding the view
 * on it. The hold ends when the bar is moved to its end or the log is cleared, but the view stays
 * held while m_heldElsewhere still asks for it.
 */
#include "logview/alertstepper.h"

#include "log/alertlines.h"
#include "logview/messagelog.h"

#include <QScrollBar>

#include <algorithm>
#include <utility>

AlertStepper::AlertStepper(MessageLog &log, const QColor &alertBackground,
                           std::function<bool()> heldElsewhere, QObject *parent)
    : QObject(parent), m_log(log), m_alertBackground(alertBackground),
      m_heldElsewhere(std::move(heldElsewhere)), m_clears(log.store().clears())
{
    QScrollBar *bar = m_log.verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // An alert near the end can put the bar at its maximum; m_moving keeps select()'s own
        // scrolling from ending the hold it just began.
        if (m_holding && !m_moving && value == bar->maximum())
            letGo();
    });
    // The line held is gone with a clear.
    connect(&m_log, &MessageLog::linesChanged, this, [this] {
        if (m_clears == m_log.store().clears())
            return;
        m_clears = m_log.store().clears();
        if (m_holding)
            letGo();
    });
}

std::vector<bool> AlertStepper::alertLooks() const
{
    std::vector<bool> alerts;
    // Invalid colours compare equal, so without this a look with no valid background could pass
    // for an alert.
    if (!m_alertBackground.isValid())
        return alerts;
    alerts.reserve(m_log.lookCount());
    for (qsizetype look = 0; look < m_log.lookCount(); ++look)
        alerts.push_back(m_log.lookBackground(LogStore::Look(look)) == m_alertBackground);
    return alerts;
}

void AlertStepper::next()
{
    const AlertLines alerts(m_log.store(), alertLooks());
    if (m_log.hasSelection()) {
        const auto [anchor, cursor] = m_log.selectionRange();
        // The end is exclusive: with a line at 100 to 120 and its break selected, the end is 121,
        // already the next line, which would then be skipped.
        const qint64 end = std::max(anchor, cursor);
        select(alerts.after(m_log.lineAt(end - 1)));
    } else {
        // One less, so that the top line in view can itself be chosen.
        select(alerts.after(m_log.verticalScrollBar()->value() - 1));
    }
}

void AlertStepper::previous()
{
    const AlertLines alerts(m_log.store(), alertLooks());
    // At the log's end the newest alert comes first, even if something is selected.
    if (follows()) {
        select(alerts.newest());
    } else if (m_log.hasSelection()) {
        const auto [anchor, cursor] = m_log.selectionRange();
        select(alerts.before(m_log.lineAt(std::min(anchor, cursor))));
    } else {
        select(alerts.before(m_log.verticalScrollBar()->value()));
    }
}

void AlertStepper::letGo()
{
    // Cleared first, so a bar movement from setHoldView() cannot lead back here.
    m_holding = false;
    if (!m_heldElsewhere || !m_heldElsewhere())
        m_log.setHoldView(false);
}

bool AlertStepper::follows() const
{
    const QScrollBar *bar = m_log.verticalScrollBar();
    return !m_holding && !(m_heldElsewhere && m_heldElsewhere()) && bar->value() == bar->maximum();
}

void AlertStepper::select(qsizetype line)
{
    // With no line to go to, selection and hold stay as they are.
    if (line < 0)
        return;
    const qint64 start = m_log.lineStart(line);
    m_holding = true;
    m_log.setHoldView(true);
    m_moving = true;
    m_log.showPosition(start);
    m_moving = false;
    // Not told to screen readers as a change of the log's selection, which they say as the old
    // line unselected before the new one selected: the window says the line.
    m_log.setSelection(start, start + m_log.store().length(line), false);
    Q_EMIT selected(start);
}
