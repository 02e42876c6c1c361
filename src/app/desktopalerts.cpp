/*
 * Turns alert lines from the window's log into desktop notifications and takes them back when the
 * user returns. Each logged line comes in through the window's signal, alerts pass on to
 * AlertNotifications together with whether the user is away, and the event filter on the window
 * reports the return. A click on a notification comes back as a signal and brings the window up.
 */
#include "app/desktopalerts.h"

#include "app/attentionrequest.h"
#include "app/mainform.h"
#include "logview/alertstepper.h"
#include "notify/alertnotifications.h"
#include "notify/sessionbusnotifier.h"

#include <QEvent>
#include <QGuiApplication>

#include <cstdio>
#include <utility>

DesktopAlerts::DesktopAlerts(TMainForm &window, Notifier *notifier, Report report)
    : QObject(&window), m_window(window)
{
    if (!notifier) {
        // The installed desktop file and icon carry the program's desktop name.
        const QString id = QGuiApplication::desktopFileName().isEmpty()
                               ? QStringLiteral("org.mirelox.Monitor")
                               : QGuiApplication::desktopFileName();
        notifier = CreateSessionBusNotifier({window.windowTitle(), id, id}, this);
    }
    // An empty std::function tests false, so a caller that leaves the report out gets standard
    // error.
    if (!report)
        report = [](const QString &line) { std::fprintf(stderr, "%s\n", qUtf8Printable(line)); };
    m_notifications = new AlertNotifications(*notifier, this);
    connect(m_notifications, &AlertNotifications::unavailable, this,
            [report = std::move(report)](const QString &reason) {
                report(QStringLiteral("mirelox-monitor: no desktop notifications: ") + reason);
            });
    connect(m_notifications, &AlertNotifications::showWindowRequested, this,
            &DesktopAlerts::bringUp);
    connect(&m_window, &TMainForm::lineLogged, this, &DesktopAlerts::lineLogged);
    m_window.installEventFilter(this);
}

DesktopAlerts::~DesktopAlerts() = default;

void DesktopAlerts::lineLogged(LineClass lineClass, const QString &message)
{
    if (lineClass != LineClass::Alert)
        return;
    // Minimized, the window may stay the active one a moment longer; it is out of sight all
    // the same.
    m_notifications->alertLogged(message, !m_window.isActiveWindow() || OutOfSight(m_window));
}

bool DesktopAlerts::eventFilter(QObject *watched, QEvent *event)
{
    // ActivationChange comes both when the window gains activation and when it loses it, so the
    // current state is checked as well; the event itself is passed on.
    if (watched == &m_window && event->type() == QEvent::ActivationChange &&
        m_window.isActiveWindow() && !OutOfSight(m_window))
        m_notifications->windowActivated();
    return QObject::eventFilter(watched, event);
}

void DesktopAlerts::bringUp()
{
    // Only the minimized bit is cleared: a window that was maximized before it was minimized comes
    // back maximized.
    if (m_window.isMinimized())
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    // As Shift+F8 while the log follows its newest line: the newest alert line.
    m_window.alertSteps()->letGo();
    m_window.alertSteps()->previous();
}
