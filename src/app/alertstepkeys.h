#pragma once

#include <QObject>

#include <functional>

class AlertStepper;
class Announcer;
class LogFocusRest;
class MessageLog;
class QWidget;

// F8 and Shift+F8 step to the next and the previous alert line of the log, as window shortcuts
// (also while the focus rests on the focus sink or in the find bar) and from the log's context
// menu. The line stepped to is told to a screen reader, and the focus sink's caret goes to it.
class AlertStepKeys : public QObject
{
    Q_OBJECT

public:
    // findBarOpen tells whether the find bar holds the view too. The window, the log, the focus
    // sink and the announcer must outlive this object.
    AlertStepKeys(QWidget &window, MessageLog &log, LogFocusRest &focusRest, Announcer &announcer,
                  std::function<bool()> findBarOpen);

    AlertStepper *stepper() const { return m_stepper; }

private:
    AlertStepper *m_stepper;
};
