#include "a11y/announcer.h"
#include "app/clickableimage.h"
#include "app/logsaving.h"
#include "app/mainform.h"
#include "intake/loopback.h"
#include "logview/linecolours.h"
#include "logview/logcaret.h"
#include "logview/logfocusrest.h"
#include "logview/messagelog.h"
#include "support/manualclock.h"
#include "support/recordingsound.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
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
    quint16 port = 0;

    bool show()
    {
        QObject::connect(form.announcer(), &Announcer::announced, &form,
                         [this](const QString &text) { said.append(text); });
        form.show();
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowActive(&form);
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
        return loopback::send(port, QByteArray("Mirelox|2.7.0|M|" + flags + "|1234|-12|1500|~|" + message));
    }

    // Everything said since the last call, once the event loop has had its turn.
    QStringList heard()
    {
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
};

void TestScreenReader::announces_whatHappensWhereverTheFocusIs()
{
    Window w;
    QVERIFY(w.show());
    QCOMPARE(w.heard(), QStringList()); // the start's banner is not news

    QVERIFY(w.listen());
    QTRY_VERIFY(!w.said.isEmpty());
    QCOMPARE(w.heard(), QStringList{QStringLiteral("No Mirelox UDP broadcast detected. STOP.")});

    // Plain lines are not said; the banner's change at the first record is.
    QVERIFY(w.send("ooooooo", "CQ W9AAA EN52"));
    QTRY_COMPARE(w.form.Memo->lineCount(), 1);
    QCOMPARE(w.heard(), QStringList{QStringLiteral("Mirelox v2.7.0 UDP broadcast detected.")});

    QTest::mouseClick(w.form.AlertBox, Qt::LeftButton);
    QCOMPARE(w.heard(), QStringList{QStringLiteral("allow sound checked.")});
    QCOMPARE(QApplication::focusWidget(), w.form.DummyEdit);

    QVERIFY(w.send("ooooAoo", "CQ K1ONE FN42"));
    QTRY_COMPARE(w.form.Memo->lineCount(), 2);
    QCOMPARE(w.heard(), QStringList{QStringLiteral("Alert: ") + lineOf("CQ K1ONE FN42") + u'.'});
    QVERIFY(w.form.MuteImage->isVisible());

    QTest::keyClick(w.form.DummyEdit, Qt::Key_Escape);
    QCOMPARE(w.heard(), QStringList{QStringLiteral("alert sound stopped.")});
    // With nothing sounding, Escape has nothing to tell.
    QTest::keyClick(w.form.DummyEdit, Qt::Key_Escape);
    QCOMPARE(w.heard(), QStringList());

    QTest::mouseClick(w.form.AlertBox, Qt::LeftButton);
    QCOMPARE(w.heard(), QStringList{QStringLiteral("allow sound not checked.")});

    QTemporaryDir folder;
    QSignalSpy finished(w.form.logSaving(), &LogSaving::finished);
    w.form.logSaving()->saveTo(folder.filePath(QStringLiteral("heard.txt")));
    QVERIFY(finished.wait());
    QCOMPARE(w.heard(), QStringList{QStringLiteral("Log saved to heard.txt.")});

    w.form.StartButton->click();
    QCOMPARE(w.heard(), QStringList{QStringLiteral("Mirelox monitor not active. START.")});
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
    QCOMPARE(w.heard(), QStringList{QStringLiteral("No Mirelox UDP broadcast detected.")});

    QTest::keyClick(w.form.StartButton, Qt::Key_Space);
    QVERIFY(!w.form.state().listening);
    QCOMPARE(w.heard(), QStringList{QStringLiteral("Mirelox monitor not active. START.")});
    QTest::mouseClick(w.form.StartButton, Qt::LeftButton);
    QCOMPARE(w.heard(), QStringList{QStringLiteral("No Mirelox UDP broadcast detected. STOP.")});
}

void TestScreenReader::mutePicture_isAButtonAScreenReaderCanPress()
{
    Window w;
    QVERIFY(w.show());
    QVERIFY(w.listen());
    w.form.AlertBox->setChecked(true);
    QVERIFY(w.send("ooooAoo", "CQ K1ONE FN42"));
    QTRY_VERIFY(w.form.MuteImage->isVisible());
    w.heard();

    QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(w.form.MuteImage);
    QCOMPARE(picture->role(), QAccessible::Button);
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("stop sound"));
    QAccessibleActionInterface *actions = picture->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!w.form.MuteImage->isVisible());
    QVERIFY(w.form.AlertBox->isVisible());
    QCOMPARE(w.heard(), QStringList{QStringLiteral("alert sound stopped.")});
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
    QCOMPARE(w.heard(), QStringList{first});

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

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
