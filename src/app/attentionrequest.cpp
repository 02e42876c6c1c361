#include "app/attentionrequest.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

AttentionRequest::AttentionRequest(QWidget &window, Ask ask)
    : QObject(&window), m_window(window), m_ask(std::move(ask))
{
    if (!m_ask)
        m_ask = [](QWidget &shown) { QApplication::alert(&shown, 0); };
    m_window.installEventFilter(this);
}

// Minimized or on another workspace, the window is unmapped at once, but on X11 it stays the
// active window for a moment longer (Qt waits for a focus that might come back), and a request
// for attention from an active window is ignored.
bool OutOfSight(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    return window.isMinimized() || (handle && !handle->isExposed());
}

void AttentionRequest::lineLogged(LineClass lineClass)
{
    if (lineClass != LineClass::Alert)
        return;
    if (!m_window.isActiveWindow())
        m_ask(m_window);
    else if (OutOfSight(m_window))
        m_pending = true; // asked for as soon as the window is no longer active
}

bool AttentionRequest::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::ActivationChange && m_pending) {
        m_pending = false;
        // Back in sight meanwhile, the window has shown its alert lines.
        if (!m_window.isActiveWindow() && OutOfSight(m_window))
            m_ask(m_window);
    }
    return QObject::eventFilter(watched, event);
}
