/*
 * Tests how announcements reach a screen reader: texts given in one pass of the event loop are
 * joined into one, carried by an accessible widget, and alerts that come during speech are held,
 * counted and said together. The alert tests run on a manual clock, so speech time passes only
 * when a test moves it, while the event loop runs for real. Most alert cases are lists of steps,
 * replayed in order against one Announcer; after each step that ends a pass, the texts said and
 * the number of alerts held are compared.
 */
#include "a11y/announcer.h"
#include "support/manualclock.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// One step of a run of announcements: an alert's message, other news, or the clock moved on;
// then what is said, once the event loop has had its pass, and how many alerts wait.
struct Step
{
    // The kind decides which input counts: Alert and News use text, Later uses ms, KeyPress
    // neither.
    enum Kind { Alert, News, Later, KeyPress } kind;
    QString text;
    qint64 ms = 0;
    // Exactly what this step must bring out, in order; an empty list means nothing may be said.
    QStringList said;
    int held = 0;
    bool endsPass = true; // false: the next step comes in the same pass of the event loop
};

Step alert(const char *message, QStringList said = {}, int held = 0)
{
    return {Step::Alert, QString::fromLatin1(message), 0, std::move(said), held};
}

// An alert in the same pass of the event loop as the next step.
Step alertInPass(const char *message)
{
    // The said and held values here are placeholders: the runner skips its checks when endsPass is
    // false.
    return {Step::Alert, QString::fromLatin1(message), 0, {}, 0, false};
}

Step news(const char *text, QStringList said, int held = 0)
{
    return {Step::News, QString::fromLatin1(text), 0, std::move(said), held};
}

Step later(qint64 ms, QStringList said = {}, int held = 0)
{
    return {Step::Later, {}, ms, std::move(said), held};
}

// A key press in the window, which has a screen reader stop speaking.
Step keyPress(QStringList said = {}, int held = 0)
{
    return {Step::KeyPress, {}, 0, std::move(said), held};
}

// Long enough for anything the runs below say.
constexpr qint64 Done = 20'000;

} // namespace

// Lets a test data column hold a list of steps. It stands outside the unnamed namespace because
// the macro specialises a Qt template.
Q_DECLARE_METATYPE(QList<Step>)

class TestAnnouncer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a _data() slot with the test of the same name by that suffix and runs the test
    // once for each row.
    void announce_isANotificationThatAppearsWithTheText_data();
    void announce_isANotificationThatAppearsWithTheText();
    void announcements_takeTurnsSoALateReaderFindsItsOwnText();
    void alerts_whileOneIsSpokenAreCountedAndSaidAsOne_data();
    void alerts_whileOneIsSpokenAreCountedAndSaidAsOne();
    void alerts_twoHundredASecondAreFewAnnouncementsAndAllCounted();
};

void TestAnnouncer::announce_isANotificationThatAppearsWithTheText_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("said");
    QTest::newRow("one") << QStringList{QStringLiteral("STOP")} << QStringLiteral("STOP.");
    // The second text brings its own full stop and must not get another.
    QTest::newRow("one pass, in order")
        << QStringList{QStringLiteral("STOP"), QStringLiteral("No broadcast detected.")}
        << QStringLiteral("STOP. No broadcast detected.");
    // Of six texts the first four are said and the rest only counted: 6 - 4 = 2.
    QTest::newRow("a burst") << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                            QStringLiteral("c"), QStringLiteral("d"),
                                            QStringLiteral("e"), QStringLiteral("f")}
                             << QStringLiteral("a. b. c. d. and 2 more.");
    // One character over the limit is enough for a cut: the ellipsis takes its place, and the full
    // stop still follows.
    QTest::newRow("a long line cut")
        << QStringList{QString(Announcer::MostCharacters + 1, u'x'), QStringLiteral("y")}
        << QString(Announcer::MostCharacters, u'x') + QStringLiteral("\u2026. y.");
    // Empty texts must leave no stray full stop or blank behind.
    QTest::newRow("nothing said of empty text")
        << QStringList{QString(), QStringLiteral("x"), QString()} << QStringLiteral("x.");
}

void TestAnnouncer::announce_isANotificationThatAppearsWithTheText()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, said);
    QWidget window;
    window.show();
    Announcer announcer(&window);
    QSignalSpy announced(&announcer, &Announcer::announced);
    for (const QString &part : parts)
        announcer.announce(part);
    QVERIFY2(announced.isEmpty(), "said before the pass of the event loop is over");
    QTRY_COMPARE(announced.size(), 1);
    // QTRY_COMPARE returns at the first announcement, so the loop runs on for 20 ms to catch a
    // second one.
    QTest::qWait(20);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first().toString(), said);

    QWidget *note = announcer.latest();
    QVERIFY(note && note->isVisible());
    // From here the widget is looked at as a screen reader sees it, through its accessible
    // interface.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(note);
    QCOMPARE(shown->role(), QAccessible::Notification);
    QCOMPARE(shown->text(QAccessible::Name), said);
    QVERIFY(!shown->state().invisible);
    QVERIFY(!shown->state().focusable);
}

// A reader may ask for a text only after the next one has come. Three announcements in a row must
// therefore use three different widgets, and the older ones must keep their names.
void TestAnnouncer::announcements_takeTurnsSoALateReaderFindsItsOwnText()
{
    QWidget window;
    window.show();
    Announcer announcer(&window);
    QList<QWidget *> notes;
    for (const char *text : {"one", "two", "three"}) {
        announcer.announce(QString::fromLatin1(text));
        // Waits for a widget not seen before that already bears the new text, so an older one is
        // not recorded twice.
        QTRY_VERIFY(announcer.latest() && !notes.contains(announcer.latest()) &&
                    announcer.latest()->accessibleName() == QString::fromLatin1(text) + u'.');
        notes.append(announcer.latest());
    }
    QCOMPARE(notes.at(0)->accessibleName(), QStringLiteral("one."));
    QCOMPARE(notes.at(1)->accessibleName(), QStringLiteral("two."));
}

void TestAnnouncer::alerts_whileOneIsSpokenAreCountedAndSaidAsOne_data()
{
    QTest::addColumn<QList<Step>>("steps");
    // Speech times come from the announcer's own estimate, for the text as said with its full
    // stop, so the waits below follow a change of that estimate.
    const qint64 first = Announcer::speechMs(QStringLiteral("Alert: CQ K1ONE FN42."));
    QTest::newRow("one alert, said at once")
        << QList<Step>{alert("CQ K1ONE FN42", {"Alert: CQ K1ONE FN42."})};
    QTest::newRow("the message alone, without the blanks around it")
        << QList<Step>{alert("  CQ K1ONE FN42  ", {"Alert: CQ K1ONE FN42."})};
    // The waits add up to the first alert's speech time: 500 + (first - 600) + 100 = first. Up to
    // 100 ms before that the alerts are held; the count of 3 leaves out the alert already said.
    QTest::newRow("alerts while one is spoken: counted, said once it is over")
        << QList<Step>{alert("CQ K1ONE FN42", {"Alert: CQ K1ONE FN42."}),
                       later(500),
                       alert("CQ W9AAA EN52", {}, 1),
                       alert("W9AAA K1ONE -05", {}, 2),
                       later(first - 600, {}, 2),
                       alert("CQ PY9EAM CC35", {}, 3),
                       later(100, {"3 more alerts, newest: CQ PY9EAM CC35."})};
    // A single held alert keeps the "Alert:" form rather than a count of one.
    QTest::newRow("one alert while one is spoken: said whole after it")
        << QList<Step>{alert("CQ K1ONE FN42", {"Alert: CQ K1ONE FN42."}),
                       alert("CQ W9AAA EN52", {}, 1), later(first, {"Alert: CQ W9AAA EN52."})};
    // Nothing was said before these two, so the text has no "more".
    QTest::newRow("alerts in one pass: one announcement") << QList<Step>{
        alertInPass("CQ K1ONE FN42"), alert("CQ W9AAA EN52", {"2 alerts, newest: CQ W9AAA EN52."})};
    // The count is a longer text than the first alert, so after another first ms it is still being
    // spoken and the new alert waits on.
    QTest::newRow("the count goes on while the count is spoken")
        << QList<Step>{alert("CQ K1ONE FN42", {"Alert: CQ K1ONE FN42."}),
                       alert("CQ W9AAA EN52", {}, 1),
                       alert("W9AAA K1ONE -05", {}, 2),
                       later(first, {"2 more alerts, newest: W9AAA K1ONE -05."}),
                       alert("K1ONE W9AAA R-09", {}, 1),
                       later(first, {}, 1),
                       later(Done, {"Alert: K1ONE W9AAA R-09."})};
    const qint64 banner = Announcer::speechMs(QStringLiteral("No Mirelox UDP broadcast detected."));
    // The clock stands still until the long wait, so both speech times run from zero: one
    // millisecond short of their sum the alerts are held, at the sum they are said.
    QTest::newRow("a banner change among them: said at once, the alerts after it") << QList<Step>{
        alert("CQ K1ONE FN42", {"Alert: CQ K1ONE FN42."}), alert("CQ W9AAA EN52", {}, 1),
        news("No Mirelox UDP broadcast detected", {"No Mirelox UDP broadcast detected."}, 1),
        alert("W9AAA K1ONE -05", {}, 2),
        // The banner is said after the alert, and the alerts wait for it too.
        later(first + banner - 1, {}, 2), later(1, {"2 more alerts, newest: W9AAA K1ONE -05."})};
    const qint64 checked = Announcer::speechMs(QStringLiteral("allow sound checked."));
    // Checks the exact end: held at checked - 1 ms, said at checked ms.
    QTest::newRow("news keeps an alert waiting while it is said") << QList<Step>{
        news("allow sound checked", {"allow sound checked."}), alert("CQ K1ONE FN42", {}, 1),
        later(checked - 1, {}, 1), later(1, {"Alert: CQ K1ONE FN42."})};
    // No step moves the clock here, so the key press alone must end the wait.
    QTest::newRow("a key press cuts speech short: the alerts are said at once") << QList<Step>{
        alert("CQ K1ONE FN42", {"Alert: CQ K1ONE FN42."}), alert("CQ W9AAA EN52", {}, 1),
        alert("W9AAA K1ONE -05", {}, 2), keyPress({"2 more alerts, newest: W9AAA K1ONE -05."})};
    // The second long wait has nothing left to say, and the alert after it starts afresh, without
    // "more".
    QTest::newRow("a clear: once the count is said, the next alert is said whole")
        << QList<Step>{alert("CQ K1ONE FN42", {"Alert: CQ K1ONE FN42."}),
                       alert("CQ W9AAA EN52", {}, 1),
                       alert("W9AAA K1ONE -05", {}, 2),
                       later(Done, {"2 more alerts, newest: W9AAA K1ONE -05."}),
                       later(Done),
                       alert("CQ PY9EAM CC35", {"Alert: CQ PY9EAM CC35."})};
}

void TestAnnouncer::alerts_whileOneIsSpokenAreCountedAndSaidAsOne()
{
    QFETCH(QList<Step>, steps);
    QWidget window;
    window.show();
    // Shared with the announcer: the test moves the time, the announcer reads it.
    const auto clock = std::make_shared<ManualClock>();
    Announcer announcer(&window, clock);
    QStringList said;
    connect(&announcer, &Announcer::announced, &announcer,
            [&said](const QString &text) { said.append(text); });
    for (qsizetype at = 0; at < steps.size(); ++at) {
        const Step &step = steps.at(at);
        // A row holds many similar steps, so a failure names the step by its index, from 0.
        const QByteArray where = "step " + QByteArray::number(at);
        switch (step.kind) {
        case Step::Alert:
            announcer.announceAlert(step.text);
            break;
        case Step::News:
            announcer.announce(step.text);
            break;
        case Step::Later:
            clock->advanceMs(step.ms);
            break;
        case Step::KeyPress:
            // The key goes to the window the announcer was built on; the announcer itself is not
            // called.
            QTest::keyClick(&window, Qt::Key_Down);
            break;
        }
        // Processing events here would end the pass and split alerts that belong together.
        if (!step.endsPass)
            continue;
        QCoreApplication::processEvents();
        // Keeps the event loop turning until the texts match or the time runs out. A step that
        // expects silence matches at once, so a text that comes late turns up in the next step's
        // list and fails there.
        QTRY_VERIFY2(said == step.said,
                     QByteArray(where + ": " + said.join(u'|').toUtf8()).constData());
        QVERIFY2(announcer.heldAlerts() == step.held,
                 QByteArray(where + ": " + QByteArray::number(announcer.heldAlerts())).constData());
        said.clear();
    }
}

// At 200 alert lines a second a screen reader gets an announcement only as often as one can be
// said, and the counts add up to every alert.
void TestAnnouncer::alerts_twoHundredASecondAreFewAnnouncementsAndAllCounted()
{
    QWidget window;
    window.show();
    const auto clock = std::make_shared<ManualClock>();
    Announcer announcer(&window, clock);
    QStringList said;
    connect(&announcer, &Announcer::announced, &announcer,
            [&said](const QString &text) { said.append(text); });
    constexpr int Alerts = 1000; // five seconds' worth
    for (int n = 0; n < Alerts; ++n) {
        // The number in the message tells the alerts apart, so the last check can name the newest.
        announcer.announceAlert(QStringLiteral("CQ K%1 FN42").arg(n));
        // 5 ms for each alert makes 200 a second, and 1000 of them 5000 ms.
        clock->advanceMs(5);
        QCoreApplication::processEvents();
    }
    // Outlasts whatever is still being spoken, so the alerts held at the end come out too.
    clock->advanceMs(Done);
    QTRY_COMPARE(announcer.heldAlerts(), 0);

    // The first group is the count that goes into the sum.
    const QRegularExpression merged(
        QStringLiteral("^(\\d+) more alerts, newest: CQ K(\\d+) FN42\\.$"));
    int counted = 0;
    for (const QString &text : std::as_const(said)) {
        if (text.startsWith(QStringLiteral("Alert: CQ K"))) {
            // An alert said whole stands for itself alone.
            ++counted;
            continue;
        }
        const QRegularExpressionMatch match = merged.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        counted += match.captured(1).toInt();
    }
    // The sum must match the calls exactly: a lost alert makes it too small, one counted twice too
    // large.
    QCOMPARE(counted, Alerts);
    // The last count depends on the speech times, so it is taken from the text itself; what is
    // checked is the wording and the newest number, 999.
    QCOMPARE(said.constLast(), QStringLiteral("%1 more alerts, newest: CQ K%2 FN42.")
                                   .arg(said.constLast().section(u' ', 0, 0))
                                   .arg(Alerts - 1));
    // Each announcement takes seconds to say: over five seconds a handful at most.
    const qint64 shortest = Announcer::speechMs(QStringLiteral("Alert: CQ K0 FN42."));
    // The shortest text gives the highest possible number. The 2 allows for the first
    // announcement, at time zero, and the one after the final wait: at 2000 ms a text, 5000 / 2000
    // + 2 = 4.
    QVERIFY2(said.size() <= 5'000 / shortest + 2, qPrintable(said.join(u'|')));
}

// The class with Q_OBJECT is defined in a source file, not a header, so its moc output is included
// after it.
QTEST_MAIN(TestAnnouncer)
#include "tst_announcer.moc"
