/*
 * Checks the wording of a notification through AlertNotificationText alone, with no service or bus
 * involved. Rows of input and expected body cover the prefix for bursts, the escaping for services
 * that read markup, and the cut at MaxNotificationBody. The cut has to come before the escaping,
 * and several rows depend on that order.
 */
#include "notify/notificationtext.h"

#include <QTest>

class TestNotificationText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_summaryAndBody_data();
    void text_summaryAndBody();
    void cut_longBody_endsInEllipsisWithinTheLimit_data();
    void cut_longBody_endsInEllipsisWithinTheLimit();
};

void TestNotificationText::text_summaryAndBody_data()
{
    QTest::addColumn<int>("alerts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    QTest::newRow("one alert") << 1 << QStringLiteral("K1ABC W9XYZ -05") << true
                               << QStringLiteral("K1ABC W9XYZ -05");
    QTest::newRow("a burst") << 4 << QStringLiteral("CQ K1ABC FN42") << true
                             << QStringLiteral("4 alerts, newest: CQ K1ABC FN42");
    // The message counts as literal text, so an entity already in it is escaped once more: &amp;
    // becomes &amp;amp;. Double quotes stay as they are.
    QTest::newRow("markup escaped")
        << 1 << QStringLiteral("<b>CQ</b> &amp; <a href=\"x\">W9XYZ</a>") << true
        << QStringLiteral("&lt;b&gt;CQ&lt;/b&gt; &amp;amp; &lt;a href=\"x\"&gt;W9XYZ&lt;/a&gt;");
    QTest::newRow("markup in a burst")
        << 2 << QStringLiteral("<i>K1ABC</i>") << true
        << QStringLiteral("2 alerts, newest: &lt;i&gt;K1ABC&lt;/i&gt;");
    QTest::newRow("plain text as it came")
        << 1 << QStringLiteral("<b>CQ</b> & 73") << false << QStringLiteral("<b>CQ</b> & 73");
    QTest::newRow("empty message") << 1 << QString() << true << QString();
}

void TestNotificationText::text_summaryAndBody()
{
    // QFETCH finds a column by the variable's name, and its type must match the one given to
    // addColumn.
    QFETCH(int, alerts);
    QFETCH(QString, message);
    QFETCH(bool, markup);
    QFETCH(QString, body);
    const NotificationText text = AlertNotificationText(alerts, message, markup);
    QCOMPARE(text.summary, QStringLiteral("Mirelox alert"));
    QCOMPARE(text.body, body);
}

void TestNotificationText::cut_longBody_endsInEllipsisWithinTheLimit_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    const QString ellipsis(QChar(0x2026));
    const QString at(MaxNotificationBody, u'A');
    QTest::newRow("at the limit") << at << true << at;
    // The ellipsis counts towards the limit: MaxNotificationBody - 1 characters are kept and it
    // takes the last place.
    QTest::newRow("one over") << at + u'B' << true << at.left(MaxNotificationBody - 1) + ellipsis;
    // Cut before escaping: the entity stays whole, and counts as the one character it shows.
    const QString ampersands(MaxNotificationBody + 50, u'&');
    // Each ampersand grows to five characters, so the escaped body is far longer than the limit,
    // which holds for the text as displayed.
    QTest::newRow("escaped after the cut")
        << ampersands << true
        << QStringLiteral("&amp;").repeated(MaxNotificationBody - 1) + ellipsis;
    // A character outside the BMP across the cut is dropped whole.
    const QString pair = QString::fromUcs4(U"\U0001F4E1");
    // The pair takes two UTF-16 units, so the whole is one unit over the limit. A plain cut at
    // MaxNotificationBody - 1 would keep the first half of the pair; dropping both leaves the
    // result one unit short of the limit.
    const QString across = QString(MaxNotificationBody - 2, u'A') + pair + u'B';
    QTest::newRow("surrogate pair not split")
        << across << false << QString(MaxNotificationBody - 2, u'A') + ellipsis;
}

void TestNotificationText::cut_longBody_endsInEllipsisWithinTheLimit()
{
    QFETCH(QString, message);
    QFETCH(bool, markup);
    QFETCH(QString, body);
    // A count of 1 adds no prefix, so the limit applies to the message alone.
    QCOMPARE(AlertNotificationText(1, message, markup).body, body);
}

QTEST_GUILESS_MAIN(TestNotificationText)
#include "tst_notificationtext.moc"
