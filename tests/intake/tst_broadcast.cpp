/*
 * Checks the path from a raw datagram to a classified log line, one stage at a time: cutting out a
 * field, decoding the record, padding the frequency, joining the line and choosing its class. Most
 * stages are table-driven, with a _data slot supplying rows to the test slot of the same name. The
 * classification cases run decoding and line building first, so their expected classes depend on
 * the column positions those stages produce.
 */
#include "intake/broadcast.h"

#include <QTest>

Q_DECLARE_METATYPE(LineClass)

namespace {
// Supplies the first three fields itself, so flags becomes field 4 and message field 9. Nothing is
// escaped: a '|' inside an argument would shift every field behind it.
QByteArray datagram(const QByteArray &flags, const QByteArray &utc, const QByteArray &db,
                    const QByteArray &frequency, const QByteArray &mark, const QByteArray &message)
{
    return "Mirelox|2.5.4|M|" + flags + '|' + utc + '|' + db + '|' + frequency + '|' + mark + '|' +
           message;
}
} // namespace

class TestBroadcast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractField_data();
    void extractField();
    void decode_acceptsOnlyTaggedTextsOfTwentyBytes_data();
    void decode_acceptsOnlyTaggedTextsOfTwentyBytes();
    void decode_keepsFieldsVerbatimAndDropsTheRest();
    void decode_fourFieldRecordGivesThirteenSpaceLine();
    void normaliseFrequency_data();
    void normaliseFrequency();
    void buildLogLine_joinsFieldsWithSingleSpaces();
    void classify_data();
    void classify();
};

void TestBroadcast::extractField_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("first") << QByteArray("a|b|c") << 1 << QByteArray("a");
    QTest::newRow("middle") << QByteArray("a|b|c") << 2 << QByteArray("b");
    QTest::newRow("last, no trailing separator") << QByteArray("a|b|c") << 3 << QByteArray("c");
    QTest::newRow("beyond the text") << QByteArray("a|b|c") << 4 << QByteArray();
    QTest::newRow("two separators in a row") << QByteArray("a||c") << 2 << QByteArray();
    QTest::newRow("field after empty keeps its number") << QByteArray("a||c") << 3 << QByteArray("c");
    QTest::newRow("trailing separator") << QByteArray("a|b|") << 3 << QByteArray();
    QTest::newRow("blanks and control bytes kept")
        << QByteArray(" a \r\n\t|b") << 1 << QByteArray(" a \r\n\t");
    // The lengths are given explicitly because a QByteArray built from a bare literal ends at the
    // first NUL.
    QTest::newRow("NUL bytes kept") << QByteArray("x|a\0b|y", 7) << 2 << QByteArray("a\0b", 3);
    QTest::newRow("empty text") << QByteArray() << 1 << QByteArray();
}

void TestBroadcast::extractField()
{
    QFETCH(QByteArray, text);
    QFETCH(int, n);
    QFETCH(QByteArray, field);
    QCOMPARE(ExtractField(text, n), field);
}

void TestBroadcast::decode_acceptsOnlyTaggedTextsOfTwentyBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("decoded");

    // The tag, "1", "M" and seven flags with three separators make 7 + 1 + 1 + 7 + 3 = 19 bytes,
    // one short of the minimum. The next row reaches 20 with just a trailing separator.
    QTest::newRow("19 bytes with the tag") << QByteArray("Mirelox|1|M|ooooooo") << false;
    QTest::newRow("20 bytes with the tag") << QByteArray("Mirelox|1|M|ooooooo|") << true;
    QTest::newRow("tag in other case") << QByteArray("MIRELOX|1|M|ooooooo|x") << false;
    QTest::newRow("tag with a blank behind") << QByteArray("Mirelox |1|M|ooooooo|x") << false;
    // Long enough, but without a separator the first field is the whole text, which is not equal
    // to the tag.
    QTest::newRow("tag only, 20 bytes") << QByteArray("Mirelox1234567890123") << false;
    QTest::newRow("other sender") << QByteArray("Other|1|M|ooooooo|1234|x") << false;
}

void TestBroadcast::decode_acceptsOnlyTaggedTextsOfTwentyBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, decoded);
    QCOMPARE(DecodeBroadcast(text).has_value(), decoded);
}

void TestBroadcast::decode_keepsFieldsVerbatimAndDropsTheRest()
{
    // Eleven fields go in and nine come out: "tail" and "more" are dropped rather than joined to
    // the message. Blanks around the version and mark, and the frequency's leading zeros, survive
    // decoding.
    const auto record =
        DecodeBroadcast("Mirelox| v1 |M|ooooooo|1234|-12|00150| ~|CQ DX|tail|more");
    QVERIFY(record);
    const BroadcastRecord expected{"Mirelox", " v1 ", "M", "ooooooo", "1234",
                                   "-12",     "00150", " ~", "CQ DX"};
    QCOMPARE(*record, expected);
}

void TestBroadcast::decode_fourFieldRecordGivesThirteenSpaceLine()
{
    // 21 bytes, so the length check passes although fields 5 to 9 are absent; they decode as empty
    // instead of rejecting the record.
    const auto record = DecodeBroadcast("Mirelox|1.0|M|ooooooo");
    QVERIFY(record);
    QVERIFY(record->Utc.isEmpty() && record->Db.isEmpty() && record->Frequency.isEmpty() &&
            record->Mark.isEmpty() && record->Message.isEmpty());
    // The empty frequency is padded to 9 blanks, and the four joining spaces bring the line to 13.
    QCOMPARE(BuildLogLine(*record), QByteArray(13, ' '));
}

void TestBroadcast::normaliseFrequency_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("normalised");

    QTest::newRow("leading zeros") << QByteArray("00150") << QByteArray("      150");
    QTest::newRow("no zeros") << QByteArray("150") << QByteArray("      150");
    QTest::newRow("zeros only") << QByteArray("000") << QByteArray(9, ' ');
    QTest::newRow("single zero") << QByteArray("0") << QByteArray(9, ' ');
    QTest::newRow("empty") << QByteArray() << QByteArray(9, ' ');
    QTest::newRow("exactly nine") << QByteArray("123456789") << QByteArray("123456789");
    // Nine is a minimum width, not a limit: longer values are neither cut nor padded.
    QTest::newRow("eleven digits stay whole") << QByteArray("14074123456") << QByteArray("14074123456");
    // Only zeros at the very start are stripped. The leading blank protects the zero, so the five
    // characters stay and get four blanks in front.
    QTest::newRow("blank stops the stripping") << QByteArray(" 0150") << QByteArray("     0150");
    QTest::newRow("inner zeros kept") << QByteArray("0014070000") << QByteArray(" 14070000");
}

void TestBroadcast::normaliseFrequency()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, normalised);
    QCOMPARE(NormaliseFrequency(raw), normalised);
}

void TestBroadcast::buildLogLine_joinsFieldsWithSingleSpaces()
{
    BroadcastRecord record{"Mirelox", "1", "M", "ooooooo", "1234", "-12", "1500", "~", "CQ DX K1ABC"};
    QCOMPARE(BuildLogLine(record), QByteArray("1234 -12      1500 ~ CQ DX K1ABC"));

    // Empty fields keep their joining spaces. Seven blanks now follow the time: two separators
    // plus five of frequency padding.
    record.Db.clear();
    record.Mark.clear();
    QCOMPARE(BuildLogLine(record), QByteArray("1234       1500  CQ DX K1ABC"));

    // The message passes through byte for byte, including \xff, which is not valid UTF-8, and
    // markup characters.
    record.Message = "caf\xc3\xa9 \xff<b>";
    QCOMPARE(BuildLogLine(record), QByteArray("1234       1500  caf\xc3\xa9 \xff<b>"));
}

void TestBroadcast::classify_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LineClass>("expected");

    const QByteArray none("ooooooo");
    // Time 0-3, level 5-7, frequency 9-17 and mark 19 put the blank before the message at index
    // 20, so " CQ " fills 20 to 23.
    QTest::newRow("CQ and a blank") << datagram(none, "1234", "-12", "1500", "~", "CQ DX K1ABC")
                                    << LineClass::Cq;
    // The line is 23 characters long, so the blank required behind CQ at index 23 does not exist.
    QTest::newRow("CQ alone ends at char 23") << datagram(none, "1234", "-12", "1500", "~", "CQ")
                                              << LineClass::Plain;
    QTest::newRow("CQDX") << datagram(none, "1234", "-12", "1500", "~", "CQDX K1ABC")
                          << LineClass::Plain;
    QTest::newRow("lower-case cq") << datagram(none, "1234", "-12", "1500", "~", "cq DX")
                                   << LineClass::Plain;
    QTest::newRow("plain message") << datagram(none, "1234", "-12", "1500", "~", "K1ABC W9XYZ R-05")
                                   << LineClass::Plain;
    // Two extra time characters move " CQ " from index 20 to 22, where it is not looked for.
    QTest::newRow("6-character time shifts the columns")
        << datagram(none, "123456", "-12", "1500", "~", "CQ DX K1ABC") << LineClass::Plain;
    QTest::newRow("3-character time") << datagram(none, "123", "-12", "1500", "~", "CQ DX")
                                      << LineClass::Plain;
    QTest::newRow("1-character time") << datagram(none, "1", "-12", "1500", "~", "CQ DX")
                                      << LineClass::Plain;
    // Time and level together are again 2 + 5 = 7 characters, as with 4 + 3, so the message starts
    // at index 21 as usual. Only the position counts, not the single widths.
    QTest::newRow("CQ lands at 21 with other widths")
        << datagram(none, "12", "-1234", "1500", "~", "CQ DX") << LineClass::Cq;
    QTest::newRow("alert beats CQ") << datagram("oooooox", "1234", "-12", "1500", "~", "CQ DX")
                                    << LineClass::Alert;
    QTest::newRow("alert CQ alone") << datagram("xoooooo", "1234", "-12", "1500", "~", "CQ")
                                    << LineClass::Alert;
    QTest::newRow("alert CQDX") << datagram("1", "1234", "-12", "1500", "~", "CQDX")
                                << LineClass::Alert;
    // Flags are compared as an exact text, so capitals, an added blank or an empty field all count
    // as an alert.
    QTest::newRow("capital O flags") << datagram("OOOOOOO", "1234", "-12", "1500", "~", "hi")
                                     << LineClass::Alert;
    QTest::newRow("flags with a blank behind")
        << datagram("ooooooo ", "1234", "-12", "1500", "~", "hi") << LineClass::Alert;
    QTest::newRow("empty flags") << datagram("", "1234", "-12", "1500", "~", "hi")
                                 << LineClass::Alert;
}

void TestBroadcast::classify()
{
    QFETCH(QByteArray, text);
    QFETCH(LineClass, expected);
    const auto record = DecodeBroadcast(text);
    QVERIFY(record);
    QCOMPARE(ClassifyLine(*record, BuildLogLine(*record)), expected);
}

// The tests call plain functions on bytes, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(TestBroadcast)
#include "tst_broadcast.moc"
