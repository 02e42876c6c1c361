#pragma once

#include <QObject>

class TMainForm;

// Keys and clicks as a desktop user expects them, without moving the focus anywhere else: Copy
// and Select All act on the log from the controls without a text of their own, Enter presses
// the focused button, the rest of a double click on the mute picture misses the alert box that
// takes its place, and the log's context menu reaches the alert sound's choices, whose field
// hands the focus straight back.
class DesktopHabits : public QObject
{
    Q_OBJECT

public:
    // The window must outlive this object.
    explicit DesktopHabits(TMainForm &window);
};
