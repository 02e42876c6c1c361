/*
 * Holds a newly built main window against fixed expectations: where its controls stand and what
 * they show, its start state, list items, accessible names, size, tab order and the typing limit
 * of the port field. Each test builds a TMainForm of its own, so no state passes from one to the
 * next. Only the activation test shows the window, because the port text and the log font size get
 * their working values then; the others check what construction alone leaves. The two tests with a
 * twin ending in _data run once for each row the twin adds.
 */
#include "app/clickableimage.h"
#include "app/mainform.h"
#include "logview/messagelog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Walks the focus chain, a ring through the window's widgets, to the next one that takes Tab.
// Visibility and enabled state are not looked at, so it works on a window that was never shown. If
// no widget in the ring took Tab, the loop would not end.
QWidget *nextTabStop(QWidget *widget)
{
    // The step comes before the test, so the starting widget is returned only after a full turn.
    // Qt::TabFocus is one bit, which StrongFocus contains and ClickFocus does not, so a widget
    // focused by click alone is passed over.
    do
        widget = widget->nextInFocusChain();
    while (!(widget->focusPolicy() & Qt::TabFocus));
    return widget;
}

// Types each character as a key of its own, also those QTest::keyClicks has no key code for.
void typeText(QWidget *widget, const QString &text)
{
    // The line edit takes the character from the event's text, so the unknown key code does not
    // matter.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void created_controlsHaveTheirPlacesAndTexts_data();
    void created_controlsHaveTheirPlacesAndTexts();
    void created_stateAndControlsAreInStartState();
    void created_listsHoldTheirItems();
    void created_everyControlHasAnAccessibleName();
    void window_isFixedSizeWithoutMaximise();
    void tab_fromDummyEditReachesAlertOnlyBoxThenSoundEdit();
    void activate_showsDefaultPortAndSetsLogFontSize();
    void portEdit_takesAtMostFiveDigitsTyped_data();
    void portEdit_takesAtMostFiveDigitsTyped();
};

void TestMainForm::created_controlsHaveTheirPlacesAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");

    // The name goes in twice: as the row's tag in the test output and as the object name to look
    // up. A row without a hint demands an empty tooltip.
    auto row = [](const char *name, QRect place, const QString &text, const QString &hint = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << text << hint;
    };
    row("Memo", {8, 56, 325, 250}, {}, QStringLiteral("double click to clear"));
    row("TopLabel", {8, 8, 325, 22}, QStringLiteral("TopLabel"));
    row("HeaderLabel", {11, 34, 322, 22}, QStringLiteral("UTC   dB Frequency M Message"));
    row("Label1", {8, 34, 3, 22}, {});
    row("Label2", {8, 314, 70, 22}, QStringLiteral("UDP port :"));
    // 88888 is the text from construction only; the first activation replaces it with 2238.
    row("PortEdit", {86, 314, 47, 22}, QStringLiteral("88888"), QStringLiteral("1024 ... 19151"));
    row("AlertBox", {311, 344, 22, 22}, {}, QStringLiteral("allow sound"));
    row("StartButton", {267, 314, 66, 22}, QStringLiteral("START"));
    // The same rectangle as AlertBox: the two take turns in one spot, and at the start the picture
    // is the hidden one.
    row("MuteImage", {311, 344, 22, 22}, {}, QStringLiteral("stop sound (Esc)"));
    // Combo boxes have an empty text here because the test reads none from them; their items have
    // a test of their own.
    row("DurationBox", {248, 344, 55, 22}, {});
    row("Label3", {188, 344, 56, 22}, QStringLiteral("duration"));
    row("IntervalBox", {125, 344, 55, 22}, {});
    row("Label4", {65, 344, 56, 22}, QStringLiteral("interval"));
    row("Label5", {8, 344, 49, 22}, QStringLiteral("Sound :"));
    // With no width or height it cannot be seen, yet it can hold the focus, and does once the
    // window is active.
    row("DummyEdit", {253, 8, 0, 0}, QStringLiteral("DummyEdit"));
    row("TimeLabel", {8, 404, 325, 22}, QStringLiteral("σπεῦδε βραδέως"));
    row("AlertOnlyBox", {141, 312, 118, 22}, QStringLiteral("Only alert msg"),
        QStringLiteral("show alert messages only"));
    row("SoundEdit", {65, 374, 194, 22}, {}, QStringLiteral("click to select sound (WAV file)"));
    row("DefaultButton", {267, 374, 66, 22}, QStringLiteral("default"),
        QStringLiteral("click to select default sound (windows mail notification)"));
}

void TestMainForm::created_controlsHaveTheirPlacesAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(QString, hint);

    TMainForm form;
    // The lookup goes by object name, so renaming a control's object fails its row even if the
    // member keeps its name.
    auto *control = form.findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->toolTip(), hint);
    QString shown;
    // A picture is kept out of the label branch. Whatever matches no branch leaves the text empty,
    // as its row expects.
    if (auto *label = qobject_cast<QLabel *>(control); label && !qobject_cast<ClickableImage *>(control))
        shown = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        shown = edit->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        shown = button->text();
    else if (auto *log = qobject_cast<MessageLog *>(control))
        shown = log->text();
    QCOMPARE(shown, text);
    // pixelSize() gives -1 for a font set in points, so this also requires the size to be set in
    // pixels.
    if (name != QLatin1String("TimeLabel"))
        QCOMPARE(control->font().pixelSize(), 11);
}

void TestMainForm::created_stateAndControlsAreInStartState()
{
    TMainForm form;
    const MonitorState &state = form.state();
    // The state already holds the real port while the field still shows 88888; they agree from
    // activation on.
    QCOMPARE(state.udpPort, quint16(2238));
    QVERIFY(!state.listening);
    QVERIFY(!state.senderDetected);
    QVERIFY(!state.testMode);
    QCOMPARE(state.alertDuration, quint16(0));
    QVERIFY(state.soundFile.isEmpty());
    QCOMPARE(state.logFontSize, qint16(0));

    // isHidden() tells whether the widget itself was hidden. In a window not yet shown,
    // isVisible() would be false for every control and prove nothing.
    QVERIFY(form.MuteImage->isHidden());
    // The picture is there for the moment an alert shows it, at the size of its spot.
    QCOMPARE(form.MuteImage->pixmap().size(), QSize(22, 22));
    QVERIFY(!form.AlertBox->isHidden());
    QVERIFY(!form.AlertBox->isChecked());
    QVERIFY(!form.AlertOnlyBox->isChecked());
    QCOMPARE(form.SoundEdit->placeholderText(), QStringLiteral("ckick to select WAV file"));
    QVERIFY(form.SoundEdit->isReadOnly());
    QVERIFY(form.Memo->isReadOnly());
    QCOMPARE(form.TopLabel->palette().color(QPalette::Window), QColor(0xFF, 0, 0));
    QCOMPARE(form.TimeLabel->palette().color(QPalette::Window), QColor(0, 0, 0));
    QCOMPARE(form.TimeLabel->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0));
    QVERIFY(form.TimeLabel->font().bold());
    QVERIFY(!form.AlertTimer->isActive());
    QCOMPARE(form.AlertTimer->interval(), 1000);
    // This timer runs from construction, although the form is not listening yet.
    QVERIFY(form.UdpTimer->isActive());
    QCOMPARE(form.UdpTimer->interval(), 1000);
    QVERIFY(form.StartButton->isEnabled());
}

void TestMainForm::created_listsHoldTheirItems()
{
    TMainForm form;
    QStringList durations;
    for (int i = 0; i < form.DurationBox->count(); ++i)
        durations << form.DurationBox->itemText(i);
    // The leading spaces belong to the texts: " 1 m" has four characters, as "10 s" has.
    QCOMPARE(durations, QStringList({QStringLiteral("10 s"), QStringLiteral("30 s"),
                                     QStringLiteral(" 1 m"), QStringLiteral(" 2 m"),
                                     QStringLiteral(" 5 m"), QStringLiteral("  ∞"),
                                     QStringLiteral("test")}));
    QStringList intervals;
    for (int i = 0; i < form.IntervalBox->count(); ++i)
        intervals << form.IntervalBox->itemText(i);
    QCOMPARE(intervals, QStringList({QStringLiteral(" 1 s"), QStringLiteral(" 2 s"),
                                     QStringLiteral(" 5 s"), QStringLiteral("10 s")}));
    // QComboBox selects its first item when filled from empty, so the form has to reset the index
    // after adding the items.
    QCOMPARE(form.DurationBox->currentIndex(), -1);
    QCOMPARE(form.IntervalBox->currentIndex(), -1);
    QVERIFY(!form.DurationBox->isEditable());
    QVERIFY(!form.IntervalBox->isEditable());
}

void TestMainForm::created_everyControlHasAnAccessibleName()
{
    TMainForm form;
    // Direct children only: the inner parts of compound widgets, such as a scroll area's viewport,
    // need no name.
    const auto widgets = form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *widget : widgets) {
        if (widget->objectName() == QLatin1String("OpenDialog"))
            continue;
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
    }
    // A label's accessible name must follow its text, or a screen reader would say something other
    // than what is shown.
    QCOMPARE(form.TopLabel->accessibleName(), form.TopLabel->text());
    QCOMPARE(form.TimeLabel->accessibleName(), form.TimeLabel->text());
}

void TestMainForm::window_isFixedSizeWithoutMaximise()
{
    TMainForm form;
    // The outermost controls leave a margin of 8: 8 + 325 + 8 = 341 across, and 404 + 22 + 8 = 434
    // down.
    QCOMPARE(form.size(), QSize(341, 434));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.windowTitle(), QStringLiteral("Mirelox Monitor"));
    QVERIFY(!form.windowIcon().isNull());
}

void TestMainForm::tab_fromDummyEditReachesAlertOnlyBoxThenSoundEdit()
{
    TMainForm form;
    // Two separate runs of the chain are checked; how one leads into the other is left open.
    QCOMPARE(nextTabStop(form.DummyEdit), form.AlertOnlyBox);
    QCOMPARE(nextTabStop(form.AlertOnlyBox), form.SoundEdit);
    QCOMPARE(nextTabStop(form.Memo), form.PortEdit);
    QCOMPARE(nextTabStop(form.PortEdit), form.StartButton);
    QCOMPARE(nextTabStop(form.StartButton), form.AlertBox);
}

void TestMainForm::activate_showsDefaultPortAndSetsLogFontSize()
{
    TMainForm form;
    form.show();
    // Activation, not showing, sets the values below: before it the font size is 0. focusWidget()
    // also needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.PortEdit->text(), QStringLiteral("2238"));
    QCOMPARE(form.state().logFontSize, qint16(8));
    QCOMPARE(QApplication::focusWidget(), form.DummyEdit);
    // The file dialog is built when the sound file is first chosen, not to open the window.
    QVERIFY(!form.findChild<QFileDialog *>());
}

void TestMainForm::portEdit_takesAtMostFiveDigitsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("five digits") << QStringLiteral("19151") << QStringLiteral("19151");
    QTest::newRow("a sixth digit") << QStringLiteral("123456") << QStringLiteral("12345");
    // The letter, the minus, the space and the plus are dropped one by one, leaving 2, 2, 3 and 8.
    QTest::newRow("letters and signs") << QStringLiteral("2a2-3 8+") << QStringLiteral("2238");
    // QChar::isDigit() accepts these and the full-width ones too, so the field has to compare with
    // 0 to 9 itself.
    QTest::newRow("digits of other scripts")
        << QStringLiteral("\u0662\u0662\u0663\u0668") << QString();
    QTest::newRow("full-width digits") << QStringLiteral("\uFF12\uFF12") << QString();
}

void TestMainForm::portEdit_takesAtMostFiveDigitsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TMainForm form;
    // The five digits from construction would fill the field and leave no room for typing.
    form.PortEdit->clear();
    typeText(form.PortEdit, typed);
    QCOMPARE(form.PortEdit->text(), shown);
    // The program's own text is taken whole, longer or not.
    form.PortEdit->setText(QStringLiteral("1234567"));
    // QLineEdit::setMaxLength would cut this to 12345, so the limit has to act on typed input
    // alone.
    QCOMPARE(form.PortEdit->text(), QStringLiteral("1234567"));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
