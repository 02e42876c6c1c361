/*
 * Filters the mouse events of two widgets: a left release on the first is timed, and a left press
 * on the second soon after it is swallowed along with its own release.
 */
#include "app/doubleclickguard.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

DoubleClickGuard::DoubleClickGuard(QWidget *clicked, QWidget *guarded)
    : QObject(guarded), m_clicked(clicked), m_guarded(guarded)
{
    clicked->installEventFilter(this);
    guarded->installEventFilter(this);
}

bool DoubleClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (watched == m_clicked) {
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            m_released = true;
            m_releasedAt = mouse->timestamp();
        }
        return false;
    }
    if (watched != m_guarded)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        // Swallowed only when its press was, so that the guarded widget does not get a release
        // without a press.
        const bool swallow = m_swallowRelease && mouse->button() == Qt::LeftButton;
        if (swallow)
            m_swallowRelease = false;
        return swallow;
    }
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // With a release at 1000 and an interval of 400, a press at 1250 is held back and one at 1400
    // goes through. m_released keeps a first press soon after time 0 from counting as a second
    // click.
    const bool secondClick = m_released && mouse->button() == Qt::LeftButton &&
                             mouse->timestamp() >= m_releasedAt &&
                             mouse->timestamp() - m_releasedAt < quint64(interval);
    if (!secondClick)
        return false;
    // Both the press and the double-click event of the second click are kept, and its release.
    m_swallowRelease = true;
    return true;
}
