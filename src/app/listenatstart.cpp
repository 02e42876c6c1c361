#include "app/listenatstart.h"

#include "app/mainform.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

ListenAtStart::ListenAtStart(TMainForm &window, std::optional<int> port)
    : QObject(&window), m_window(window), m_port(port)
{
    m_window.installEventFilter(this);
}

// The window's own activation runs when the event reaches it, after this filter: the press
// waits until the event has been handled.
bool ListenAtStart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::WindowActivate) {
        m_window.removeEventFilter(this);
        QMetaObject::invokeMethod(this, &ListenAtStart::start, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ListenAtStart::start()
{
    if (m_port)
        m_window.PortEdit->setText(QString::number(*m_port));
    m_window.StartButton->click();
}
