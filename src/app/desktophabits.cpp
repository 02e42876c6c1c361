/*
 * Wires small helper objects to the main window's controls once, in the constructor, and then
 * leaves the work to them. The helpers and actions live on as children of the window or its
 * controls, so no pointer is kept here.
 */
#include "app/desktophabits.h"

#include "a11y/announcer.h"
#include "app/buttonkeys.h"
#include "app/clickableimage.h"
#include "app/doubleclickguard.h"
#include "app/logshortcuts.h"
#include "app/mainform.h"
#include "logview/messagelog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

DesktopHabits::DesktopHabits(TMainForm &window) : QObject(&window)
{
    auto *logKeys = new LogShortcuts(window.DummyEdit, window.Memo);
    for (QWidget *control : std::initializer_list<QWidget *>{
             window.StartButton, window.AlertBox, window.AlertOnlyBox, window.DurationBox,
             window.IntervalBox, window.DefaultButton})
        logKeys->watch(control);
    auto *enter = new EnterPressesButton(&window);
    enter->watch(window.StartButton);
    enter->watch(window.DefaultButton);
    // The order of the arguments counts: the first click is seen on the picture, and what follows
    // is held back from the alert box.
    new DoubleClickGuard(window.MuteImage, window.AlertBox);
    // The sound field hands the focus straight back, so the keyboard reaches it and "default"
    // through the log's menu.
    auto *soundFile = new QAction(QStringLiteral("Alert Sound File\u2026"), &window);
    connect(soundFile, &QAction::triggered, &window, &TMainForm::SoundEditClick);
    window.Memo->addContextAction(soundFile);
    auto *defaultSound = new QAction(QStringLiteral("Default Alert Sound"), &window);
    connect(defaultSound, &QAction::triggered, &window, &TMainForm::DefaultButtonClick);
    // Connected after the click handler; direct connections run in the order they were made, so
    // the announcement follows the change.
    connect(defaultSound, &QAction::triggered, this,
            [&window] { window.announcer()->announce(QStringLiteral("default alert sound set")); });
    window.Memo->addContextAction(defaultSound);
}
