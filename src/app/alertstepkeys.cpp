#include "app/alertstepkeys.h"

#include "a11y/announcer.h"
#include "logview/alertstepper.h"
#include "logview/linecolours.h"
#include "logview/logfocusrest.h"
#include "logview/messagelog.h"

#include <QShortcut>
#include <QWidget>

AlertStepKeys::AlertStepKeys(QWidget &window, MessageLog &log, LogFocusRest &focusRest,
                             Announcer &announcer, std::function<bool()> findBarOpen)
    : QObject(&window), m_stepper(new AlertStepper(log, LineBackground(LineClass::Alert),
                                                   std::move(findBarOpen), &window))
{
    auto *next = new QShortcut(QKeySequence(Qt::Key_F8), &window);
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), &window);
    connect(next, &QShortcut::activated, m_stepper, &AlertStepper::next);
    connect(previous, &QShortcut::activated, m_stepper, &AlertStepper::previous);
    connect(&log, &MessageLog::nextAlertRequested, m_stepper, &AlertStepper::next);
    connect(&log, &MessageLog::previousAlertRequested, m_stepper, &AlertStepper::previous);
    // The step selects the alert line in the log; Orca reads a selection of the log also while
    // the focus rests on the sink, which speaks for the log. The sink's caret goes to the line,
    // so that the line keys go on from there.
    connect(m_stepper, &AlertStepper::selected, this, [&log, &focusRest, &announcer](qint64 start) {
        announcer.announce(log.lineText(log.lineAt(start)));
        focusRest.moveCaretTo(start);
    });
}
