#include "a11y/announcer.h"
#include "app/clickableimage.h"
#include "app/logsaving.h"
#include "app/mainform.h"
#include "intake/loopback.h"
#include "logview/findbar.h"
#include "logview/linecolours.h"
#include "logview/logcaret.h"
#include "logview/logfocusrest.h"
#include "logview/messagelog.h"
#include "support/manualclock.h"
#include "support/recordingsound.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A shown, active window listening on a port of its own, with a sound output that records,
// and every announcement it makes.
struct Window
{
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    TMainForm form{clock, sound};
    QStringList said;
    QStringList opening; // said as the window opened
    quint16 port = 0;

    bool show()
    {
        QObject::connect(form.announcer(), &Announcer::announced, &form,
                         [this](const QString &text) { said.append(text); });
        form.show();
        QApplication::setActiveWindow(&form);
        // What the window says as it opens is kept apart from what each test makes it say.
        if (!QTest::qWaitForWindowActive(&form) ||
            !QTest::qWaitFor([this] { return !said.isEmpty(); }))
            return false;
        opening = std::exchange(said, {});
        return true;
    }

    bool listen()
    {
        port = loopback::freePort();
        form.PortEdit->setText(QString::number(port));
        form.StartButton->click();
        return form.state().listening;
    }

    bool send(const QByteArray &flags, const QByteArray &message) const
    {
        return loopback::send(
            port, QByteArray("Mirelox|2.7.0|M|" + flags + "|1234|-12|1500|~|" + message));
    }

    // Everything said since the last call: at least the announcements expected, however long a
    // busy machine takes to make them, and whatever else the next turns of the event loop bring.
    QStringList heard(qsizetype expected = 0)
    {
        // A shortfall shows in the caller's compare, with what was said instead.
        static_cast<void>(
            QTest::qWaitFor([this, expected] { return said.size() >= expected; }, 10'000));
        QTest::qWait(50);
        return std::exchange(said, {});
    }
};

QString lineOf(const char *message)
{
    return QStringLiteral("1234 -12      1500 ~ ") + QString::fromLatin1(message);
}

} // namespace

class TestScreenReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void announces_whatHappensWhereverTheFocusIs();
    void startClickedIntoTheFocus_leavesTheCaptionToTheFocusSpeech();
    void mutePicture_isAButtonAScreenReaderCanPress();
    void find_saysTheFieldThenEachNewCountWithItsLine();
    void alertSteps_putTheCaretOnTheAlertLine();
    void alerts_whileOneIsSpokenAreSaidAsOneCount();
    void alertSteps_sayTheLineAloneWithItsKind();
    void lineKeys_sayALineKindAfterTheLine_data();
    void lineKeys_sayALineKindAfterTheLine();
    void find_saysNothingOfNewLinesThatOnlyChangeTheCount();
    void copy_takesWhatTheReaderSelected();
    void defaultAlertSound_isConfirmed();
};

void TestScreenReader::announces_whatHappensWhereverTheFocusIs()
{
    Window w;
    QVERIFY(w.show());
    // The banner is the first thing a sighted user sees.
    QCOMPARE(w.opening, QStringList{QStringLiteral("Mirelox monitor not active.")});
    QCOMPARE(w.heard(), QStringList());

    QVERIFY(w.listen());
    QTRY_VERIFY(!w.said.isEmpty());
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("No Mirelox UDP broadcast detected. STOP.")});

    // Plain lines are not said; the banner's change at the first record is.
    QVERIFY(w.send("ooooooo", "CQ W9AAA EN52"));
    QTRY_COMPARE(w.form.Memo->lineCount(), 1);
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("Mirelox v2.7.0 UDP broadcast detected.")});

    QTest::mouseClick(w.form.AlertBox, Qt::LeftButton);
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("allow sound checked.")});
    QCOMPARE(QApplication::focusWidget(), w.form.DummyEdit);

    // An alert waits while the news before it is being said; a key press has the screen reader
    // stop speaking.
    QVERIFY(w.send("ooooAoo", "CQ K1ONE FN42"));
    QTRY_COMPARE(w.form.Memo->lineCount(), 2);
    QCOMPARE(w.heard(), QStringList());
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Shift);
    QTRY_VERIFY(!w.said.isEmpty());
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("Alert: CQ K1ONE FN42.")});
    QVERIFY(w.form.MuteImage->isVisible());

    QTest::keyClick(w.form.DummyEdit, Qt::Key_Escape);
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("alert sound stopped.")});
    // With nothing sounding, Escape has nothing to tell.
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Escape);
    QCOMPARE(w.heard(), QStringList());

    QTest::mouseClick(w.form.AlertBox, Qt::LeftButton);
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("allow sound not checked.")});

    QTemporaryDir folder;
    QSignalSpy finished(w.form.logSaving(), &LogSaving::finished);
    w.form.logSaving()->saveTo(folder.filePath(QStringLiteral("heard.txt")));
    QVERIFY(finished.wait());
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("Log saved to heard.txt.")});

    w.form.StartButton->click();
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("Mirelox monitor not active. START.")});
}

// A click that moves the focus to START has the screen reader say the focused button with its
// new caption; a press on a button that already has the focus is told, as Orca says nothing of
// a name change.
void TestScreenReader::startClickedIntoTheFocus_leavesTheCaptionToTheFocusSpeech()
{
    Window w;
    QVERIFY(w.show());
    w.form.PortEdit->setText(QString::number(loopback::freePort()));
    QTest::mouseClick(w.form.StartButton, Qt::LeftButton);
    QVERIFY(w.form.state().listening);
    QCOMPARE(QApplication::focusWidget(), w.form.StartButton);
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("No Mirelox UDP broadcast detected.")});

    QTest::keyClick(w.form.StartButton, Qt::Key_Space);
    QVERIFY(!w.form.state().listening);
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("Mirelox monitor not active. START.")});
    QTest::mouseClick(w.form.StartButton, Qt::LeftButton);
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("No Mirelox UDP broadcast detected. STOP.")});
}

void TestScreenReader::mutePicture_isAButtonAScreenReaderCanPress()
{
    Window w;
    QVERIFY(w.show());
    QVERIFY(w.listen());
    w.form.AlertBox->setChecked(true);
    QVERIFY(w.send("ooooAoo", "CQ K1ONE FN42"));
    QTRY_VERIFY(w.form.MuteImage->isVisible());
    w.heard(1);

    QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(w.form.MuteImage);
    QCOMPARE(picture->role(), QAccessible::Button);
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("stop sound"));
    QAccessibleActionInterface *actions = picture->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!w.form.MuteImage->isVisible());
    QVERIFY(w.form.AlertBox->isVisible());
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("alert sound stopped.")});
    // Hidden, the picture can no longer be pressed.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(w.heard(), QStringList());
}

void TestScreenReader::find_saysTheFieldThenEachNewCountWithItsLine()
{
    Window w;
    QVERIFY(w.show());
    for (const char *message : {"CQ W9AAA EN52", "W9AAA K1ONE -05", "CQ K1ONE FN42"})
        w.form.AddPlainLine(lineOf(message));
    QTest::keyClick(w.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(w.said, QStringList{QStringLiteral("Find.")});
    w.said.clear();

    // Each letter finds the same matches: the count and line are said once, when found.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K1ONE"));
    const QString first = QStringLiteral("1 of 2: ") + lineOf("W9AAA K1ONE -05") + u'.';
    QTRY_COMPARE(w.said, QStringList{first});
    QCOMPARE(w.heard(1), QStringList{first});

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(w.said, QStringList{QStringLiteral("2 of 2: ") + lineOf("CQ K1ONE FN42") + u'.'});
    w.said.clear();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QTRY_COMPARE(w.said, QStringList{QStringLiteral("0 of 0.")});
}

void TestScreenReader::alertSteps_putTheCaretOnTheAlertLine()
{
    Window w;
    QVERIFY(w.show());
    const auto add = [&](const char *message, LineClass lineClass) {
        AddColoredLine(*w.form.Memo, lineOf(message), LineTextColour, LineBackground(lineClass),
                       w.form.state().logFontSize);
    };
    add("CQ W9AAA EN52", LineClass::Cq);
    add("W9AAA K1ONE -05", LineClass::Alert);
    add("K1ONE W9AAA R-09", LineClass::Plain);
    add("CQ K1ONE FN42", LineClass::Alert);
    auto *rest = static_cast<LogFocusRest *>(w.form.DummyEdit);
    QCOMPARE(rest->caret().line(), 3);

    QTest::keyClick(w.form.DummyEdit, Qt::Key_F8);
    QCOMPARE(rest->caret().line(), 1);
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Down);
    QCOMPARE(rest->caret().line(), 2);
    QTest::keyClick(w.form.DummyEdit, Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(rest->caret().line(), 3);

    // A selection of the user's own that is no alert line leaves the caret where it is.
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Home, Qt::ControlModifier);
    w.form.Memo->clear();
    add("CQ W9AAA EN52", LineClass::Cq);
    add("K1ONE W9AAA R-09", LineClass::Plain);
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Up);
    w.form.Memo->setSelection(w.form.Memo->lineStart(1), w.form.Memo->lineStart(1) + 5);
    QTest::keyClick(w.form.DummyEdit, Qt::Key_F8);
    QCOMPARE(rest->caret().line(), 0);
}

// Alerts faster than speech: the first is said, those that come while it is said are counted
// and said as one once it is over, and the banner is not kept waiting behind them.
void TestScreenReader::alerts_whileOneIsSpokenAreSaidAsOneCount()
{
    Window w;
    QVERIFY(w.show());
    QVERIFY(w.listen());
    QVERIFY(w.send("ooooooo", "CQ W9AAA EN52"));
    QTRY_COMPARE(w.form.Memo->lineCount(), 1);
    w.heard();
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Shift); // the screen reader stops speaking

    for (const char *message : {"CQ K1ONE FN42", "W9AAA K1ONE -05", "CQ PY9EAM CC35"})
        QVERIFY(w.send("ooooAoo", message));
    QTRY_COMPARE(w.form.Memo->lineCount(), 4);
    // The first alert may come in a pass of its own or with those after it.
    QTRY_VERIFY(!w.said.isEmpty());
    const QStringList first = w.heard();
    QCOMPARE(first.size(), 1);
    int told = 1;
    if (first.first() != QStringLiteral("Alert: CQ K1ONE FN42.")) {
        told = first.first().section(u' ', 0, 0).toInt();
        QCOMPARE(first.first(), QStringLiteral("%1 alerts, newest: ").arg(told) +
                                    (told == 2 ? "W9AAA K1ONE -05." : "CQ PY9EAM CC35."));
    }
    QCOMPARE(w.form.announcer()->heldAlerts(), 3 - told);

    // Other news is not kept waiting behind the alerts.
    w.form.StartButton->click();
    QCOMPARE(w.heard(1), QStringList{QStringLiteral("Mirelox monitor not active. START.")});
    w.clock->advanceMs(30'000); // longer than anything said here takes
    const QStringList rest{
        QStringLiteral("Alert: CQ PY9EAM CC35."),
        QStringLiteral("2 more alerts, newest: CQ PY9EAM CC35."),
    };
    if (told < 3)
        QTRY_COMPARE(w.said, QStringList{rest.at(2 - told)});
    QCOMPARE(w.form.announcer()->heldAlerts(), 0);
}

// F8 says the alert line it selects, and that it is one, never the line it left.
void TestScreenReader::alertSteps_sayTheLineAloneWithItsKind()
{
    Window w;
    QVERIFY(w.show());
    const auto add = [&](const char *message, LineClass lineClass) {
        AddColoredLine(*w.form.Memo, lineOf(message), LineTextColour, LineBackground(lineClass),
                       w.form.state().logFontSize);
    };
    add("W9AAA K1ONE -05", LineClass::Alert);
    add("CQ K1ONE FN42", LineClass::Alert);
    w.heard();
    QTest::keyClick(w.form.DummyEdit, Qt::Key_F8);
    QTRY_VERIFY(!w.said.isEmpty());
    QCOMPARE(w.heard(1), QStringList{lineOf("W9AAA K1ONE -05") + QStringLiteral(". alert.")});
    QTest::keyClick(w.form.DummyEdit, Qt::Key_F8);
    QTRY_VERIFY(!w.said.isEmpty());
    QCOMPARE(w.heard(1), QStringList{lineOf("CQ K1ONE FN42") + QStringLiteral(". alert.")});
}

void TestScreenReader::lineKeys_sayALineKindAfterTheLine_data()
{
    QTest::addColumn<int>("lineClass");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("alert") << int(LineClass::Alert) << QStringList{QStringLiteral("alert.")};
    QTest::newRow("call") << int(LineClass::Cq) << QStringList{QStringLiteral("call.")};
    QTest::newRow("plain: nothing") << int(LineClass::Plain) << QStringList();
}

void TestScreenReader::lineKeys_sayALineKindAfterTheLine()
{
    QFETCH(int, lineClass);
    QFETCH(QStringList, said);
    Window w;
    QVERIFY(w.show());
    for (LineClass added : {LineClass(lineClass), LineClass::Plain})
        AddColoredLine(*w.form.Memo, lineOf("CQ W9AAA EN52"), LineTextColour, LineBackground(added),
                       w.form.state().logFontSize);
    w.heard();
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Up);
    if (!said.isEmpty())
        QTRY_VERIFY(!w.said.isEmpty());
    QCOMPARE(w.heard(said.size()), said);
    // Along the line the character is said, not the line's kind.
    QTest::keyClick(w.form.DummyEdit, Qt::Key_End);
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Left);
    QCOMPARE(w.heard(), QStringList());
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Down);
    QCOMPARE(w.heard(), QStringList());
}

// A live log with the find bar open: a new match changes the count, which the field's
// description carries; the current match is not said again.
void TestScreenReader::find_saysNothingOfNewLinesThatOnlyChangeTheCount()
{
    Window w;
    QVERIFY(w.show());
    w.form.AddPlainLine(lineOf("CQ K1ONE FN42"));
    QTest::keyClick(w.form.DummyEdit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K1ONE"));
    const QString first = QStringLiteral("1 of 1: ") + lineOf("CQ K1ONE FN42") + u'.';
    QTRY_VERIFY2(w.said.join(u' ').endsWith(first), qPrintable(w.said.join(u'|')));
    w.said.clear();

    for (const char *message : {"W9AAA K1ONE -05", "K1ONE W9AAA R-09"})
        w.form.AddPlainLine(lineOf(message));
    QTRY_COMPARE(w.form.findBar()->countText(), QStringLiteral("1 of 3"));
    QCOMPARE(QApplication::focusWidget()->accessibleDescription(), QStringLiteral("1 of 3"));
    QCOMPARE(w.heard(), QStringList());
    // A step of the user's is said, with the line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(w.said,
                 QStringList{QStringLiteral("2 of 3: ") + lineOf("W9AAA K1ONE -05") + u'.'});
}

void TestScreenReader::copy_takesWhatTheReaderSelected()
{
    Window w;
    QVERIFY(w.show());
    w.form.AddPlainLine(lineOf("CQ PY9EAM CC35"));
    QTest::keyClick(w.form.DummyEdit, Qt::Key_End);
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w.form.DummyEdit, Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("PY9EAM "));
}

void TestScreenReader::defaultAlertSound_isConfirmed()
{
    Window w;
    QVERIFY(w.show());
    w.heard();
    QAction *chosen = nullptr;
    for (QAction *action : w.form.findChildren<QAction *>())
        if (action->text() == QStringLiteral("Default Alert Sound"))
            chosen = action;
    QVERIFY(chosen);
    chosen->trigger();
    QTRY_COMPARE(w.said, QStringList{QStringLiteral("default alert sound set.")});
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
