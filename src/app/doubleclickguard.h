#pragma once

#include <QObject>

class QWidget;

// A click on one control that puts another in its place (the mute picture gives way to the
// alert box on the same spot) would hand the second click of a double click to the new control.
// The guard keeps the rest of such a double click from the second control; a deliberate click
// after the double-click interval reaches it as always.
class DoubleClickGuard : public QObject
{
    Q_OBJECT

public:
    // Both widgets must outlive the guard.
    DoubleClickGuard(QWidget *clicked, QWidget *guarded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_clicked;
    QWidget *m_guarded;
    // Event times, as the window system stamps them, so the guard agrees with its double clicks.
    quint64 m_releasedAt = 0;
    bool m_released = false;
    bool m_swallowRelease = false;
};
