#include "app/attentionrequest.h"
#include "app/clickableimage.h"
#include "app/mainform.h"
#include "logview/alertstepper.h"
#include "logview/findbar.h"
#include "logview/linecolours.h"
#include "logview/messagelog.h"
#include "support/logmenu.h"
#include "support/manualclock.h"
#include "support/recordingsound.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The window shown and activated, the focus parked, with a home folder of its own.
struct FormFixture
{
    QTemporaryDir home;
    bool homeSet = qputenv("HOME", home.path().toLocal8Bit());
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    TMainForm form{std::make_shared<ManualClock>(), sound};

    bool activate()
    {
        form.show();
        return QTest::qWaitForWindowActive(&form) && QApplication::focusWidget() == form.DummyEdit;
    }
    // Decoder lines; those at the given indexes are alerts.
    void addLines(int count, const std::vector<int> &alerts)
    {
        for (int i = 0; i < count; ++i) {
            const bool alert = std::find(alerts.begin(), alerts.end(), i) != alerts.end();
            AddColoredLine(*form.Memo,
                           QStringLiteral("%1 -12  1234 ~ K1ABC W9XYZ R-%2").arg(134500 + i).arg(i),
                           LineTextColour,
                           LineBackground(alert ? LineClass::Alert : LineClass::Plain),
                           form.state().logFontSize);
        }
        QTRY_VERIFY(!form.Memo->isCatchingUp()); // the view catches up a frame later
    }
    QString selected() const { return form.Memo->selectedText(); }
    QString line(int index) const { return form.Memo->lineText(index); }
    bool alertRinging() const
    {
        return form.AlertTimer->isActive() && !form.MuteImage->isHidden() &&
               form.AlertBox->isHidden();
    }
    void startAlert()
    {
        form.AlertBox->setChecked(true);
        form.parkFocus();
        form.AlertRecordArrived();
    }
};

} // namespace

class TestAlertsAway : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attention_askedForAlertLinesWhileTheWindowIsNotActive_data();
    void attention_askedForAlertLinesWhileTheWindowIsNotActive();
    void attention_minimizedWhileStillActive_askedOnceNoLongerActive();
    void f8_stepsWithFocusParkedAndWhileTheFindBarIsOpen();
    void escape_stopsARingingAlertWhereverTheFocusRests_data();
    void escape_stopsARingingAlertWhereverTheFocusRests();
    void escape_whileFindBarOpen_closesItAndLeavesTheAlertRinging();
    void contextMenu_offersTheAlertStepsWithTheirKeys_data();
    void contextMenu_offersTheAlertStepsWithTheirKeys();
};

void TestAlertsAway::attention_askedForAlertLinesWhileTheWindowIsNotActive_data()
{
    QTest::addColumn<LineClass>("lineClass");
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("asked");
    QTest::newRow("alert, another window active") << LineClass::Alert << false << true;
    QTest::newRow("alert, window active") << LineClass::Alert << true << false;
    QTest::newRow("call, another window active") << LineClass::Cq << false << false;
    QTest::newRow("plain, another window active") << LineClass::Plain << false << false;
}

void TestAlertsAway::attention_askedForAlertLinesWhileTheWindowIsNotActive()
{
    QFETCH(LineClass, lineClass);
    QFETCH(bool, windowActive);
    QFETCH(bool, asked);
    QWidget window;
    QWidget other;
    QList<QWidget *> askedFor;
    AttentionRequest attention(window, [&](QWidget &w) { askedFor.append(&w); });
    window.show();
    other.show();
    QWidget &active = windowActive ? window : other;
    active.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&active));

    attention.lineLogged(lineClass);
    QCOMPARE(askedFor, asked ? QList<QWidget *>{&window} : QList<QWidget *>{});
}

// On X11 a window minimized stays the active one for a moment, and asking for attention then
// would be ignored: the request waits for the window to be no longer active.
void TestAlertsAway::attention_minimizedWhileStillActive_askedOnceNoLongerActive()
{
    QWidget window;
    QWidget other;
    int asked = 0;
    AttentionRequest attention(window, [&](QWidget &) { ++asked; });
    window.show();
    other.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.setWindowState(Qt::WindowMinimized);
    QVERIFY(window.isActiveWindow());

    attention.lineLogged(LineClass::Alert);
    attention.lineLogged(LineClass::Alert);
    QCOMPARE(asked, 0);
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(asked, 1);

    // Restored and active before the window lost the focus: nothing to ask for.
    window.setWindowState(Qt::WindowNoState);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.setWindowState(Qt::WindowMinimized);
    attention.lineLogged(LineClass::Alert);
    window.setWindowState(Qt::WindowNoState);
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(asked, 1);
}

void TestAlertsAway::f8_stepsWithFocusParkedAndWhileTheFindBarIsOpen()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(120, {3, 70, 110});
    QScrollBar *bar = f.form.Memo->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());

    // Following the newest line: Shift+F8 takes the newest alert, F8 goes on from there.
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(f.selected(), f.line(110));
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F8);
    QCOMPARE(f.selected(), f.line(3));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(QApplication::focusWidget(), f.form.DummyEdit);

    // In the find bar's field the keys step through the alerts; the bar stays open.
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    FindBar *findBar = f.form.findBar();
    QVERIFY(findBar->isOpen());
    // A text that matches nothing, so that the find leaves the selection alone.
    QTest::keyClicks(findBar->field(), QStringLiteral("qq"));
    QTest::keyClick(findBar->field(), Qt::Key_F8);
    QCOMPARE(f.selected(), f.line(70));
    QTest::keyClick(findBar->field(), Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(f.selected(), f.line(3));
    QVERIFY(findBar->isOpen());
    QCOMPARE(findBar->field()->text(), QStringLiteral("qq"));

    // Escape closes the bar and lets the view go: it follows the newest line again.
    QTest::keyClick(findBar->field(), Qt::Key_Escape);
    QVERIFY(!findBar->isOpen());
    QVERIFY(!f.form.alertSteps()->isHolding());
    f.addLines(5, {});
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
}

void TestAlertsAway::escape_stopsARingingAlertWhereverTheFocusRests_data()
{
    QTest::addColumn<QString>("focused");
    QTest::newRow("focus sink") << QStringLiteral("DummyEdit");
    QTest::newRow("duration list") << QStringLiteral("DurationBox");
    QTest::newRow("START") << QStringLiteral("StartButton");
    QTest::newRow("alert-only box") << QStringLiteral("AlertOnlyBox");
}

void TestAlertsAway::escape_stopsARingingAlertWhereverTheFocusRests()
{
    QFETCH(QString, focused);
    FormFixture f;
    QVERIFY(f.activate());
    // The picture's hint names the key, as its description does for a screen reader.
    QCOMPARE(f.form.MuteImage->toolTip(), QStringLiteral("stop sound (Esc)"));
    QVERIFY(f.form.MuteImage->accessibleDescription().contains(QLatin1String("Esc")));
    f.startAlert();
    QVERIFY(f.alertRinging());
    auto *control = f.form.findChild<QWidget *>(focused);
    QVERIFY(control);
    control->setFocus();
    QCOMPARE(QApplication::focusWidget(), control);
    const qsizetype plays = f.sound->count();

    QTest::keyClick(control, Qt::Key_Escape);
    QVERIFY(!f.alertRinging());
    QCOMPARE(f.sound->stops(), 1); // the sound playing is cut off too
    QVERIFY(f.form.MuteImage->isHidden());
    QVERIFY(!f.form.AlertBox->isHidden());
    QVERIFY(f.form.AlertBox->isChecked());
    QVERIFY(!f.form.AlertTimer->isActive());
    QCOMPARE(f.sound->count(), plays);
    // The next alert rings again.
    f.form.AlertRecordArrived();
    QVERIFY(f.alertRinging());
}

void TestAlertsAway::escape_whileFindBarOpen_closesItAndLeavesTheAlertRinging()
{
    FormFixture f;
    QVERIFY(f.activate());
    f.startAlert();
    QTest::keyClick(f.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.form.findBar()->isOpen());
    QTest::keyClick(f.form.findBar()->field(), Qt::Key_Escape);
    QVERIFY(!f.form.findBar()->isOpen());
    QVERIFY(f.alertRinging());
    QCOMPARE(f.sound->stops(), 0);
    QCOMPARE(QApplication::focusWidget(), f.form.DummyEdit);
    QTest::keyClick(f.form.DummyEdit, Qt::Key_Escape);
    QVERIFY(!f.alertRinging());
    QCOMPARE(f.sound->stops(), 1);
    QVERIFY(f.form.AlertBox->isChecked());
}

void TestAlertsAway::contextMenu_offersTheAlertStepsWithTheirKeys_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<int>("selectedLine");
    // From the top line in sight, 0: the next alert is the first, the previous wraps to the last.
    QTest::newRow("next") << QStringLiteral("Next Alert") << QStringLiteral("F8") << 1;
    QTest::newRow("previous") << QStringLiteral("Previous Alert") << QStringLiteral("Shift+F8")
                              << 4;
}

void TestAlertsAway::contextMenu_offersTheAlertStepsWithTheirKeys()
{
    QFETCH(QString, entry);
    QFETCH(QString, shortcut);
    QFETCH(int, selectedLine);
    FormFixture f;
    QVERIFY(f.activate());
    f.addLines(6, {1, 4});
    f.form.alertSteps()->next(); // holds the view, which no longer follows the newest line
    f.form.Memo->setSelection(0, 0);
    QCOMPARE(ChooseLogMenuEntry(*f.form.Memo, entry), shortcut);
    QCOMPARE(f.selected(), f.line(selectedLine));
}

QTEST_MAIN(TestAlertsAway)
#include "tst_alertsaway.moc"
