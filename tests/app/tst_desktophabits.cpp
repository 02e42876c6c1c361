#include "app/clickableimage.h"
#include "app/mainform.h"
#include "logview/messagelog.h"
#include "support/manualclock.h"
#include "support/recordingsound.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A shown, active window with a clock that moves only when told and a sound output that records.
struct Window
{
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    TMainForm form{clock, sound};

    bool show()
    {
        form.show();
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowActive(&form);
    }
};

const QStringList SampleLines = {QStringLiteral("134500 -12  1234 ~ CQ K1ABC FN42"),
                              QStringLiteral("Error: \u00C5 x"),
                              QStringLiteral("134515  -3   987 ~ K1ABC W9XYZ -07")};

// Keys go where the keyboard sends them: to the widget with the focus.
void press(const QKeySequence &keys)
{
    QTest::keySequence(QApplication::focusWidget(), keys);
}

// True once the window system has given the focus to the widget's window. A window the test
// closes before that is told to take the focus after it has gone, and takes the main window's
// activation with it; on a slow machine a poll may well come first.
bool focusArrived(const QWidget *widget)
{
    return widget->isVisible() && QGuiApplication::focusWindow() == widget->windowHandle();
}

// Presses the keys on the focused widget; the menu they open is read and, where an entry is
// given, that entry chosen, from inside the menu's own loop. Returns the entries of each menu
// that opened.
QList<QStringList> pressForMenu(QObject *context, QKeyCombination keys, const QString &entry = {})
{
    QList<QStringList> menus;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, context, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !focusArrived(menu))
            return;
        QStringList texts;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            texts.append(action->text());
            if (!entry.isEmpty() && action->text() == entry)
                chosen = action;
        }
        menus.append(texts);
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    poll.start(10);
    QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
    // A second menu for the same key would come from an event the first one left queued.
    QCoreApplication::processEvents();
    return menus;
}

} // namespace

class TestDesktopHabits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QGuiApplication::clipboard()->clear(); }

    void parkedFocus_copyAndSelectAllActOnTheLog();
    void editField_keepsCopyAndSelectAllForItself();
    void control_leavesCopyAndSelectAllToTheLog_data();
    void control_leavesCopyAndSelectAllToTheLog();
    void enter_pressesTheFocusedButtonAsSpaceDoes_data();
    void enter_pressesTheFocusedButtonAsSpaceDoes();
    void enter_elsewhere_pressesNoButton();
    void tabThroughSoundField_leavesNoSelectionShown_data();
    void tabThroughSoundField_leavesNoSelectionShown();
    void dragOverSoundField_leavesNoSelectionShown();
    void doubleClickOnMutePicture_stopsAlertAndLeavesSoundAllowed();
    void menuKeys_openTheLogMenuOnceFromTheParkedFocus_data();
    void menuKeys_openTheLogMenuOnceFromTheParkedFocus();
    void logMenu_choosesTheAlertSoundAndGoesBackToTheDefault();
    void centredPlace_keepsTopLeftOnTheScreen_data();
    void centredPlace_keepsTopLeftOnTheScreen();
};

void TestDesktopHabits::parkedFocus_copyAndSelectAllActOnTheLog()
{
    Window w;
    QVERIFY(w.show());
    for (const QString &line : SampleLines)
        w.form.AddPlainLine(line);
    // As after a drag over the log: the log hands the focus to the field that keeps it.
    QTest::mouseClick(w.form.Memo->viewport(), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), w.form.DummyEdit);
    w.form.Memo->setSelection(3, 40);

    press(QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), w.form.Memo->text().mid(3, 37));
    QCOMPARE(w.form.DummyEdit->text(), QStringLiteral("DummyEdit")); // nothing typed into it

    press(QKeySequence::SelectAll);
    QCOMPARE(w.form.Memo->selectedText(), w.form.Memo->text());
    press(QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), SampleLines.join(u'\n') + u'\n');
    QCOMPARE(QApplication::focusWidget(), w.form.DummyEdit);
}

void TestDesktopHabits::editField_keepsCopyAndSelectAllForItself()
{
    Window w;
    QVERIFY(w.show());
    for (const QString &line : SampleLines)
        w.form.AddPlainLine(line);
    w.form.Memo->setSelection(0, 5);
    w.form.PortEdit->setText(QStringLiteral("2237"));
    QTest::mouseClick(w.form.PortEdit, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), w.form.PortEdit);

    press(QKeySequence::SelectAll);
    QCOMPARE(w.form.PortEdit->selectedText(), QStringLiteral("2237"));
    QCOMPARE(w.form.Memo->selectionRange(), std::make_pair(qint64(0), qint64(5)));
    press(QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2237"));
}

void TestDesktopHabits::control_leavesCopyAndSelectAllToTheLog_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name :
         {"StartButton", "AlertBox", "AlertOnlyBox", "DurationBox", "IntervalBox", "DefaultButton"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// As after a click on START, or with a list chosen from: the focus is on a control that has no
// text to copy, and the keys still act on the log.
void TestDesktopHabits::control_leavesCopyAndSelectAllToTheLog()
{
    QFETCH(QString, control);
    Window w;
    QVERIFY(w.show());
    for (const QString &line : SampleLines)
        w.form.AddPlainLine(line);
    auto *focused = w.form.findChild<QWidget *>(control);
    QVERIFY(focused);
    focused->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    w.form.Memo->setSelection(3, 40);
    QGuiApplication::clipboard()->clear();

    press(QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), w.form.Memo->text().mid(3, 37));
    press(QKeySequence::SelectAll);
    QCOMPARE(w.form.Memo->selectedText(), w.form.Memo->text());
    QCOMPARE(QApplication::focusWidget(), focused);
}

void TestDesktopHabits::enter_pressesTheFocusedButtonAsSpaceDoes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    for (const char *button : {"StartButton", "DefaultButton"}) {
        const QString name = QString::fromLatin1(button);
        QTest::addRow("%s Return", button)
            << name << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::addRow("%s keypad Enter", button)
            << name << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::addRow("%s Space", button)
            << name << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::NoModifier);
    }
}

void TestDesktopHabits::enter_pressesTheFocusedButtonAsSpaceDoes()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    Window w;
    QVERIFY(w.show());
    // A port no one listens on is not needed: what counts is that START is pressed at all.
    w.form.PortEdit->setText(QStringLiteral("19151"));
    auto *pushButton = w.form.findChild<QPushButton *>(button);
    QVERIFY(pushButton);
    QSignalSpy clicked(pushButton, &QPushButton::clicked);
    pushButton->setFocus(Qt::BacktabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), pushButton);

    QTest::keyClick(pushButton, Qt::Key(key), modifiers);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!pushButton->isDefault());
    QVERIFY(!pushButton->autoDefault());
    QCOMPARE(QApplication::focusWidget(), pushButton);
    if (pushButton == w.form.StartButton)
        QCOMPARE(w.form.StartButton->text(), QStringLiteral("STOP"));

    // Held down, the key presses the button once, as Space does.
    QTest::keyPress(pushButton, Qt::Key(key), modifiers);
    QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
    QApplication::sendEvent(pushButton, &repeat);
    QTest::keyRelease(pushButton, Qt::Key(key), modifiers);
    QCOMPARE(clicked.count(), 2);
    if (pushButton == w.form.StartButton)
        QCOMPARE(w.form.StartButton->text(), QStringLiteral("START"));
}

void TestDesktopHabits::enter_elsewhere_pressesNoButton()
{
    Window w;
    QVERIFY(w.show());
    QSignalSpy start(w.form.StartButton, &QPushButton::clicked);
    QSignalSpy byDefault(w.form.DefaultButton, &QPushButton::clicked);
    for (QWidget *focus :
         std::initializer_list<QWidget *>{w.form.DummyEdit, w.form.AlertOnlyBox, w.form.PortEdit}) {
        focus->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
    }
    QCOMPARE(start.count(), 0);
    QCOMPARE(byDefault.count(), 0);
}

void TestDesktopHabits::tabThroughSoundField_leavesNoSelectionShown_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Tab from the alert-only box") << false;
    QTest::newRow("Shift+Tab from the default button") << true;
}

void TestDesktopHabits::tabThroughSoundField_leavesNoSelectionShown()
{
    QFETCH(bool, backwards);

    Window w;
    QVERIFY(w.show());
    w.form.SoundEdit->setText(QStringLiteral("alert.wav"));
    QWidget *from = backwards ? static_cast<QWidget *>(w.form.DefaultButton) : w.form.AlertOnlyBox;
    from->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), from);

    QTest::keyClick(from, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                    backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QTRY_COMPARE(QApplication::focusWidget(), w.form.DummyEdit);
    QVERIFY(!w.form.SoundEdit->hasSelectedText());
    QCOMPARE(w.form.SoundEdit->text(), QStringLiteral("alert.wav"));
}

void TestDesktopHabits::menuKeys_openTheLogMenuOnceFromTheParkedFocus_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::newRow("Menu") << QKeyCombination(Qt::Key_Menu);
    QTest::newRow("Shift+F10") << QKeyCombination(Qt::ShiftModifier, Qt::Key_F10);
}

void TestDesktopHabits::menuKeys_openTheLogMenuOnceFromTheParkedFocus()
{
    QFETCH(QKeyCombination, keys);
    Window w;
    QVERIFY(w.show());
    QTRY_COMPARE(QApplication::focusWidget(), w.form.DummyEdit);
    const QList<QStringList> menus = pressForMenu(this, keys);
    QCOMPARE(menus.size(), 1);
    for (const char *entry : {"Find\u2026", "Save Log As\u2026", "Alert Sound File\u2026",
                              "Default Alert Sound"})
        QVERIFY2(menus.first().contains(QString::fromUtf8(entry)), entry);
    QTRY_COMPARE(QApplication::focusWidget(), w.form.DummyEdit);
}

void TestDesktopHabits::logMenu_choosesTheAlertSoundAndGoesBackToTheDefault()
{
    Window w;
    QVERIFY(w.show());
    QTRY_COMPARE(QApplication::focusWidget(), w.form.DummyEdit);
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("ding.wav"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    w.form.OpenDialog()->setOption(QFileDialog::DontUseNativeDialog);
    QTimer choose;
    connect(&choose, &QTimer::timeout, this, [&] {
        QFileDialog *dialog = w.form.OpenDialog();
        if (!focusArrived(dialog))
            return;
        // selectFile() leaves the name field alone while it has the focus.
        if (QWidget *focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->selectFile(chosen);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides its override
        if (dialog->isVisible())
            dialog->reject();
    });
    choose.start(10);

    pressForMenu(this, Qt::Key_Menu, QStringLiteral("Alert Sound File\u2026"));
    QTRY_COMPARE(w.form.state().soundFile, chosen);
    QCOMPARE(w.form.SoundEdit->text(), QStringLiteral("ding.wav"));
    // The offscreen platform gives the window back its activation only when told.
    QApplication::setActiveWindow(&w.form);
    QTRY_COMPARE(QApplication::focusWidget(), w.form.DummyEdit);

    pressForMenu(this, Qt::ShiftModifier | Qt::Key_F10, QStringLiteral("Default Alert Sound"));
    QTRY_VERIFY(w.form.state().soundFile.isEmpty());
    QCOMPARE(w.form.SoundEdit->text(), QString());
    QCOMPARE(QApplication::focusWidget(), w.form.DummyEdit);
}

void TestDesktopHabits::dragOverSoundField_leavesNoSelectionShown()
{
    Window w;
    QVERIFY(w.show());
    w.form.OpenDialog()->setOption(QFileDialog::DontUseNativeDialog);
    w.form.SoundEdit->setText(QStringLiteral("alert.wav"));
    // The drag's release opens the dialog, which is cancelled as soon as it shows.
    QTimer cancel;
    connect(&cancel, &QTimer::timeout, this, [&] {
        if (w.form.OpenDialog()->isVisible())
            w.form.OpenDialog()->reject();
    });
    cancel.start(10);
    const int middle = w.form.SoundEdit->height() / 2;
    QTest::mousePress(w.form.SoundEdit, Qt::LeftButton, {}, QPoint(2, middle));
    QTest::mouseMove(w.form.SoundEdit, QPoint(w.form.SoundEdit->width() - 2, middle));
    QTest::mouseRelease(w.form.SoundEdit, Qt::LeftButton, {},
                        QPoint(w.form.SoundEdit->width() - 2, middle));
    QVERIFY(!w.form.OpenDialog()->isVisible());
    QVERIFY(!w.form.SoundEdit->hasSelectedText());
}

// The second click of a double click lands where the mute picture was, on the alert box that
// took its place: the window system's own double click, with its own event times.
void TestDesktopHabits::doubleClickOnMutePicture_stopsAlertAndLeavesSoundAllowed()
{
    Window w;
    QVERIFY(w.show());
    w.form.AlertBox->setChecked(true);
    w.form.AlertRecordArrived();
    QVERIFY(w.form.MuteImage->isVisible());
    const QPoint spot = w.form.MuteImage->geometry().center();

    QTest::mouseDClick(w.form.windowHandle(), Qt::LeftButton, {}, spot);
    QVERIFY(!w.form.AlertTimer->isActive());
    QVERIFY(w.form.AlertBox->isVisible());
    QVERIFY(w.form.AlertBox->isChecked());

    // The next alert sounds; muting it with one click and later clicking the box on purpose
    // still switches sound off.
    w.sound->clear();
    w.form.AlertRecordArrived();
    QCOMPARE(w.sound->count(), 1);
    QTest::mouseClick(w.form.windowHandle(), Qt::LeftButton, {}, spot);
    QVERIFY(w.form.AlertBox->isVisible());
    QTest::mouseClick(w.form.windowHandle(), Qt::LeftButton, {}, spot);
    QVERIFY(!w.form.AlertBox->isChecked());
}

void TestDesktopHabits::centredPlace_keepsTopLeftOnTheScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");

    QTest::newRow("fits: centred")
        << QRect(0, 0, 341, 434) << QRect(0, 0, 1024, 768) << QPoint(341, 167);
    QTest::newRow("fits below a top panel: centred in the rest")
        << QRect(0, 0, 341, 434) << QRect(0, 32, 1024, 736) << QPoint(341, 183);
    // 868 pixels high at a scale of 2 on an 800-pixel screen.
    QTest::newRow("taller than the screen")
        << QRect(0, 0, 682, 868) << QRect(0, 0, 1280, 800) << QPoint(299, 0);
    QTest::newRow("taller and wider, second screen to the right")
        << QRect(0, 0, 682, 868) << QRect(1280, 24, 600, 776) << QPoint(1280, 24);
}

void TestDesktopHabits::centredPlace_keepsTopLeftOnTheScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(CentredPlace(frame, available), place);
}

QTEST_MAIN(TestDesktopHabits)
#include "tst_desktophabits.moc"
