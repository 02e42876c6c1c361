#include "app/windowannouncements.h"

#include "a11y/announcer.h"
#include "app/linespeech.h"
#include "app/mainform.h"
#include "logview/logfocusrest.h"

#include <QCheckBox>
#include <QLabel>

WindowAnnouncements::WindowAnnouncements(TMainForm &window, std::shared_ptr<const Clock> clock,
                                         std::function<bool()> activated)
    : QObject(&window), m_window(window), m_announcer(new Announcer(&window, std::move(clock))),
      m_activated(std::move(activated))
{
    SpeakLineKinds(*static_cast<LogFocusRest *>(window.DummyEdit), *m_announcer);
    // A user's click moves the focus away before a screen reader reads the box's new state.
    QCheckBox *box = window.AlertBox;
    connect(box, &QCheckBox::clicked, this, [this, box](bool checked) {
        m_announcer->announce(box->accessibleName() + (checked ? QStringLiteral(" checked")
                                                               : QStringLiteral(" not checked")));
    });
    connect(&window, &TMainForm::lineLogged, this, &WindowAnnouncements::lineLogged);
}

void WindowAnnouncements::lineLogged(LineClass lineClass, const QString &message)
{
    if (lineClass == LineClass::Alert)
        m_announcer->announceAlert(message);
}

// The banner's first text is said as the window opens, as it is the first thing a sighted user
// sees.
void WindowAnnouncements::tellBanner()
{
    const QString shown = m_window.TopLabel->text();
    if (!m_activated() || shown == m_toldBanner)
        return;
    m_announcer->announce(shown);
    m_toldBanner = shown;
}
