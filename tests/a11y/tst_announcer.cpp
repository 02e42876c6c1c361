#include "a11y/announcer.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class TestAnnouncer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void announce_isANotificationThatAppearsWithTheText_data();
    void announce_isANotificationThatAppearsWithTheText();
    void announcements_takeTurnsSoALateReaderFindsItsOwnText();
};

void TestAnnouncer::announce_isANotificationThatAppearsWithTheText_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("said");
    QTest::newRow("one") << QStringList{QStringLiteral("STOP")} << QStringLiteral("STOP.");
    QTest::newRow("one pass, in order")
        << QStringList{QStringLiteral("STOP"), QStringLiteral("No broadcast detected.")}
        << QStringLiteral("STOP. No broadcast detected.");
    QTest::newRow("a burst")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                       QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}
        << QStringLiteral("a. b. c. d. and 2 more.");
    QTest::newRow("a long line cut")
        << QStringList{QString(Announcer::MostCharacters + 1, u'x'), QStringLiteral("y")}
        << QString(Announcer::MostCharacters, u'x') + QStringLiteral("\u2026. y.");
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
    QTest::qWait(20);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first().toString(), said);

    QWidget *note = announcer.latest();
    QVERIFY(note && note->isVisible());
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(note);
    QCOMPARE(shown->role(), QAccessible::Notification);
    QCOMPARE(shown->text(QAccessible::Name), said);
    QVERIFY(!shown->state().invisible);
    QVERIFY(!shown->state().focusable);
}

void TestAnnouncer::announcements_takeTurnsSoALateReaderFindsItsOwnText()
{
    QWidget window;
    window.show();
    Announcer announcer(&window);
    QList<QWidget *> notes;
    for (const char *text : {"one", "two", "three"}) {
        announcer.announce(QString::fromLatin1(text));
        QTRY_VERIFY(announcer.latest() && !notes.contains(announcer.latest()) &&
                    announcer.latest()->accessibleName() == QString::fromLatin1(text) + u'.');
        notes.append(announcer.latest());
    }
    QCOMPARE(notes.at(0)->accessibleName(), QStringLiteral("one."));
    QCOMPARE(notes.at(1)->accessibleName(), QStringLiteral("two."));
}

QTEST_MAIN(TestAnnouncer)
#include "tst_announcer.moc"
