/*
 * Checks a line-based settings file at three levels: its text, reading it from a device, and
 * saving it to disk. The text tests turn a StoredSettings into bytes with SettingsFileBytes and
 * bytes into a RestoredSettings with ParseSettings, mostly comparing whole results so that an
 * unexpected extra field shows up too. The device tests run ReadSettingsData on a buffer and on a
 * device that breaks off. The save tests run WriteSettingsFile in a temporary directory of their
 * own and look at what is left there, since a refused save must leave everything as it was.
 */
#include "app/settingsfile.h"

#include "unprivilegedscope.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Four intervals and seven durations, so indexes up to 3 and 6 are accepted, and -1 as well. The
// rows "INTV: 4" and "DURN: 7" lie just past these ends and depend on these sizes.
constexpr SettingsListSizes Lists{4, 7};

// An unreadable file gives a marker text, not an empty array, so a comparison can tell it from an
// empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// WriteOnly truncates, so nothing of a longer earlier file survives. The file is closed when the
// function returns, before a caller looks at it.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hands out its data in one read, then fails, as a disk does when a sector cannot be read.
class BreakingDevice final : public QIODevice
{
public:
    explicit BreakingDevice(QByteArray first) : m_first(std::move(first)) {}

protected:
    // The first call copies at most maxSize bytes and drops any beyond that, so the data given
    // must fit one read. Later calls return -1, which tells QIODevice of an error, where 0 would
    // only mean that no data came.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_served) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        m_served = true;
        const qint64 size = std::min<qint64>(maxSize, m_first.size());
        std::memcpy(data, m_first.constData(), size);
        return size;
    }
    // Pure virtual in QIODevice, so it must be defined although the device is only opened for
    // reading.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_first;
    bool m_served = false;
};

} // namespace

namespace QTest {
// QCOMPARE calls this to print both values when they differ. Qt Test releases the result with
// delete[], so it has to come from qstrdup, which copies the bytes before the temporary UTF-8
// array goes away.
template <> char *toString(const RestoredSettings &s)
{
    // An unset value prints as a dash and text prints in quotes, so an empty text, or one with
    // blanks at its ends, can be told from an unset one.
    auto opt = [](const auto &value) {
        if (!value)
            return QStringLiteral("-");
        // Chosen at compile time because QString::number takes no QString: with a plain if, the
        // branch for numbers would have to compile for text as well.
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, int>)
            return QString::number(*value);
        else
            return QString(QLatin1Char('"') + *value + QLatin1Char('"'));
    };
    return qstrdup(QStringLiteral("port %1 intv %2 durn %3 alrt %4 amsg %5 soun %6")
                       .arg(opt(s.portText), opt(s.intervalIndex), opt(s.durationIndex))
                       .arg(s.checkAlert)
                       .arg(s.checkAlertOnly)
                       .arg(opt(s.soundFile))
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Qt Test finds the tests through the meta-object, so a test runs only if it is declared among the
// private slots. A slot named like a test plus _data supplies its rows, and the column names and
// types there must match the QFETCH lines.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void number_readsLikeTheStoredIndexes_data();
    void number_readsLikeTheStoredIndexes();
    void write_firstRunFileHasFiveLinesExactly();
    void write_fullFileHasSixLinesAndKeepsUtf8Bytes();
    void write_soundPathThatCannotBeReadBackIsLeftOut_data();
    void write_soundPathThatCannotBeReadBackIsLeftOut();
    void parse_toleratesWhatHandsAndOtherSystemsWrite_data();
    void parse_toleratesWhatHandsAndOtherSystemsWrite();
    void parse_readsBackWhatWasWritten();
    void readData_stopsAtEndOfDataByte();
    void readData_keepsCompleteLinesWhenReadingBreaks();
    void save_createsOrReplacesFileLeavingNoTemporary();
    void save_inPlaceOnlyWhereNothingCanBePutBesideElseRefused_data();
    void save_inPlaceOnlyWhereNothingCanBePutBesideElseRefused();
    void save_neverReplacesAnEntryItCannotWrite();
};

// The accepted form is blanks or tabs, one optional sign, an optional base prefix, then digits up
// to the very end. Text that breaks this form or leaves the 32-bit range gives 0 instead of an
// error, so the result alone cannot tell a stored 0 from bad text.
void TestSettingsFile::number_readsLikeTheStoredIndexes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint32>("value");

    QTest::newRow("digit") << QByteArray("3") << 3;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("minus one") << QByteArray("-1") << -1;
    QTest::newRow("plus") << QByteArray("+2") << 2;
    QTest::newRow("blanks and tabs first") << QByteArray(" \t 5") << 5;
    QTest::newRow("leading zeros") << QByteArray("0006") << 6;
    // 1 * 16 + 15 = 31; hex digits are taken in either case.
    QTest::newRow("dollar hex") << QByteArray("$1f") << 31;
    QTest::newRow("x hex") << QByteArray("x10") << 16;
    QTest::newRow("X hex") << QByteArray("X1A") << 26;
    QTest::newRow("0x hex") << QByteArray("0x10") << 16;
    // Here 0 counts as a decimal digit and the X after it spoils the number. X is a prefix only
    // without the 0.
    QTest::newRow("0X is no prefix") << QByteArray("0X10") << 0;
    // The sign stands before the prefix, not between prefix and digits.
    QTest::newRow("signed hex") << QByteArray("-$2") << -2;
    QTest::newRow("binary") << QByteArray("%101") << 5;
    QTest::newRow("octal") << QByteArray("&17") << 15;
    // One wrong digit voids the whole text: the result is 0, not the 2 that the leading %10 would
    // give.
    QTest::newRow("digit outside binary") << QByteArray("%102") << 0;
    QTest::newRow("digit outside octal") << QByteArray("&8") << 0;
    QTest::newRow("hex digit in decimal") << QByteArray("1f") << 0;
    QTest::newRow("trailing blank") << QByteArray("1 ") << 0;
    QTest::newRow("trailing tab") << QByteArray("1\t") << 0;
    QTest::newRow("letter") << QByteArray("x") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("blanks only") << QByteArray("   ") << 0;
    QTest::newRow("sign only") << QByteArray("-") << 0;
    QTest::newRow("blank after sign") << QByteArray("- 1") << 0;
    QTest::newRow("prefix only") << QByteArray("$") << 0;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("above largest") << QByteArray("2147483648") << 0;
    // Written as a subtraction because 2147483648 does not fit an int, so a plain literal would
    // have a wider type.
    QTest::newRow("smallest") << QByteArray("-2147483648") << qint32(-2147483647 - 1);
    QTest::newRow("below smallest") << QByteArray("-2147483649") << 0;
    QTest::newRow("hex largest") << QByteArray("$7FFFFFFF") << 2147483647;
    // This is 2^31, one above the largest value. It must not wrap round to a negative number, just
    // as $FFFFFFFF must not become -1.
    QTest::newRow("hex above largest") << QByteArray("$80000000") << 0;
    QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << 0;
    QTest::newRow("far beyond") << QByteArray("99999999999999999999") << 0;
    // 254 zeros and the 2 make 255 bytes, the longest text accepted. One more byte gives 0
    // although the value is still 2, and leading blanks count towards the length as well.
    QTest::newRow("255 bytes") << (QByteArray(254, '0') + '2') << 2;
    QTest::newRow("256 bytes") << (QByteArray(255, '0') + '2') << 0;
    QTest::newRow("256 bytes of blanks first") << (QByteArray(255, ' ') + '2') << 0;
}

void TestSettingsFile::number_readsLikeTheStoredIndexes()
{
    QFETCH(QByteArray, text);
    QFETCH(qint32, value);
    QCOMPARE(SettingsNumber(text), value);
}

// With just the port set, both indexes are written as -1, both flags as N, and the empty sound
// path gets no line at all. Comparing all bytes also fixes the order of the lines, the blank after
// each colon and the CR LF ends.
void TestSettingsFile::write_firstRunFileHasFiveLinesExactly()
{
    StoredSettings settings;
    settings.portText = QStringLiteral("2238");
    QCOMPARE(SettingsFileBytes(settings),
             QByteArray("PORT: 2238\r\nINTV: -1\r\nDURN: -1\r\nALRT: N\r\nAMSG: N\r\n"));
}

void TestSettingsFile::write_fullFileHasSixLinesAndKeepsUtf8Bytes()
{
    // The values stand in member order: port text, interval, duration, the ALRT flag, the AMSG
    // flag and the sound path. Backslashes in the path are written as they are.
    const StoredSettings windows{
        QStringLiteral("2238"), 1, 5, true, false, QStringLiteral("C:\\Sounds\\Alert.wav")};
    QCOMPARE(SettingsFileBytes(windows), QByteArray("PORT: 2238\r\nINTV: 1\r\nDURN: 5\r\n"
                                                    "ALRT: Y\r\nAMSG: N\r\n"
                                                    "SOUN: C:\\Sounds\\Alert.wav\r\n"));

    // Given as bytes, so that the comparison is with what lands in the file. The blank after \x93
    // matters: a hex escape runs on over hex digits and would swallow the "be" of "bell".
    const QByteArray path = "/home/zo\xC3\xAB/\xE2\x9C\x93 bell.wav";
    // The port is kept as text, and the writer passes it on even when it is no number.
    const StoredSettings odd{QStringLiteral("99x 1"), 3, 6, false, true, QString::fromUtf8(path)};
    const QByteArray bytes = SettingsFileBytes(odd);
    QCOMPARE(bytes,
             QByteArray("PORT: 99x 1\r\nINTV: 3\r\nDURN: 6\r\nALRT: N\r\nAMSG: Y\r\nSOUN: ") +
                 path + "\r\n");
}

// Each of these characters would end the value early when read back. The first path would come
// back as /tmp/a, and its rest would be read as a line PORT: 99999 that overrides the real port.
void TestSettingsFile::write_soundPathThatCannotBeReadBackIsLeftOut_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("line feed") << QStringLiteral("/tmp/a\nPORT: 99999\n.wav");
    QTest::newRow("carriage return") << QStringLiteral("/tmp/a\rINTV: 3.wav");
    QTest::newRow("end-of-data byte") << QStringLiteral("/tmp/a\x1A.wav");
}

void TestSettingsFile::write_soundPathThatCannotBeReadBackIsLeftOut()
{
    QFETCH(QString, path);
    const StoredSettings settings{QStringLiteral("2238"), 1, 2, true, false, path};
    const QByteArray bytes = SettingsFileBytes(settings);
    // The whole SOUN line is missing, not just the offending character, and the other five lines
    // are unaffected.
    QCOMPARE(bytes, QByteArray("PORT: 2238\r\nINTV: 1\r\nDURN: 2\r\nALRT: Y\r\nAMSG: N\r\n"));
    const RestoredSettings restored = ParseSettings(bytes, Lists);
    QCOMPARE(restored.portText, std::optional<QString>(QStringLiteral("2238")));
    QVERIFY(!restored.soundFile);
}

void TestSettingsFile::parse_toleratesWhatHandsAndOtherSystemsWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<RestoredSettings>("expected");

    // Everything unset and both flags off. Rows that must change nothing expect this value, and
    // others start from a copy of it.
    const RestoredSettings nothing;
    RestoredSettings all;
    all.portText = QStringLiteral("3000");
    all.intervalIndex = 2;
    all.durationIndex = 6;
    all.checkAlert = true;
    all.checkAlertOnly = true;
    all.soundFile = QStringLiteral("/snd/ding.wav");
    // These lines and the fields of all describe the same settings and must be changed together.
    const QByteArray allLines[] = {"PORT: 3000", "INTV: 2", "DURN: 6",
                                   "ALRT: Y",    "AMSG: Y", "SOUN: /snd/ding.wav"};
    auto joined = [&](const char *end) {
        QByteArray bytes;
        for (const QByteArray &line : allLines)
            bytes += line + end;
        return bytes;
    };
    // Takes its value by copy, so each row changes its own and nothing stays unset for the rows
    // after it.
    auto with = [](RestoredSettings r, auto change) {
        change(r);
        return r;
    };

    QTest::newRow("empty file") << QByteArray() << nothing;
    QTest::newRow("CR LF") << joined("\r\n") << all;
    QTest::newRow("LF only") << joined("\n") << all;
    QTest::newRow("CR only") << joined("\r") << all;
    // joined also ends the last line, so chopping the one-byte line feed leaves "SOUN:
    // /snd/ding.wav" without an end.
    QTest::newRow("no end after last line") << joined("\n").chopped(1) << all;
    QTest::newRow("other order, blank lines, other keys")
        << QByteArray(
               "\r\n\r\nSOUN: /snd/ding.wav\r\nXYZW: 12\r\nAMSG: Y\r\n\nALRT: Y\r\nDURN: 6\r\n"
               "INTV: 2\r\n# note\r\nPORT: 3000\r\n\r\n")
        << all;
    // Byte 0x1A ends the data, so the INTV line behind it is not read and the interval stays
    // unset.
    QTest::newRow("end-of-data byte between lines")
        << QByteArray("PORT: 3000\r\n\x1AINTV: 2\r\n")
        << with(nothing, [](auto &r) { r.portText = QStringLiteral("3000"); });
    // The part of the line before the mark still counts, giving 30. The literal is split because
    // \x1A followed directly by 00 would be read as one longer escape.
    QTest::newRow("end-of-data byte inside a line") << QByteArray("INTV: 2\r\nPORT: 30\x1A"
                                                                  "00\r\nDURN: 3\r\n")
                                                    << with(nothing, [](auto &r) {
                                                           r.intervalIndex = 2;
                                                           r.portText = QStringLiteral("30");
                                                       });
    // Text that is no number reads as 0, and 0 is a valid index, so the field is set to 0 and not
    // left unset. The trailing blank in the next row has the same effect.
    QTest::newRow("INTV: x") << QByteArray("INTV: x\r\n")
                             << with(nothing, [](auto &r) { r.intervalIndex = 0; });
    QTest::newRow("INTV: 1 and blank")
        << QByteArray("INTV: 1 \r\n") << with(nothing, [](auto &r) { r.intervalIndex = 0; });
    // A number outside the list is ignored, unlike text that is no number.
    QTest::newRow("INTV: 9") << QByteArray("INTV: 9\r\n") << nothing;
    QTest::newRow("INTV: -5") << QByteArray("INTV: -5\r\n") << nothing;
    QTest::newRow("INTV: -1") << QByteArray("INTV: -1\r\n")
                              << with(nothing, [](auto &r) { r.intervalIndex = -1; });
    QTest::newRow("INTV: 4 is past the list") << QByteArray("INTV: 4\r\n") << nothing;
    QTest::newRow("DURN: 7 is past the list") << QByteArray("DURN: 7\r\n") << nothing;
    // A refused index does not undo an earlier good one: 9 leaves the 3 and -2 leaves the 1.
    QTest::newRow("index past the list keeps the earlier one")
        << QByteArray("INTV: 3\r\nINTV: 9\r\nDURN: 1\r\nDURN: -2\r\n")
        << with(nothing, [](auto &r) {
               r.intervalIndex = 3;
               r.durationIndex = 1;
           });
    // -1 is a valid index, so it replaces the earlier 6 here, where -2 would not.
    QTest::newRow("last line wins")
        << QByteArray("PORT: 1111\r\nSOUN: a.wav\r\nINTV: 1\r\nPORT: 2222\r\nSOUN: b.wav\r\n"
                      "INTV: 0\r\nDURN: 6\r\nDURN: -1\r\n")
        << with(nothing, [](auto &r) {
               r.portText = QStringLiteral("2222");
               r.soundFile = QStringLiteral("b.wav");
               r.intervalIndex = 0;
               r.durationIndex = -1;
           });
    // An empty value leaves the field unset instead of setting it to an empty text.
    QTest::newRow("PORT: alone") << QByteArray("PORT: \r\n") << nothing;
    QTest::newRow("SOUN: alone") << QByteArray("SOUN: \r\n") << nothing;
    // Exactly one blank after the colon belongs to the key. Of the two in "PORT:  12 " the second
    // is part of the value, as is the one at the end.
    QTest::newRow("values verbatim")
        << QByteArray("PORT:  12 \r\nSOUN:  x y \r\n") << with(nothing, [](auto &r) {
               r.portText = QStringLiteral(" 12 ");
               r.soundFile = QStringLiteral(" x y ");
           });
    // A capital Y at the start of the value is enough, whatever follows it.
    QTest::newRow("ALRT: Yes") << QByteArray("ALRT: Yes\r\nAMSG: Yup\r\n")
                               << with(nothing, [](auto &r) {
                                      r.checkAlert = true;
                                      r.checkAlertOnly = true;
                                  });
    // The flags are the exception to the rule that the last line wins: Y sets one, and a later N
    // does not clear it.
    QTest::newRow("N never unchecks") << QByteArray("ALRT: Y\r\nALRT: N\r\nAMSG: N\r\n")
                                      << with(nothing, [](auto &r) { r.checkAlert = true; });
    // Keys must be in capitals, and so must the Y: "ALRT: y" has a valid key but sets nothing.
    QTest::newRow("lower-case keys")
        << QByteArray("port: 3000\r\nintv: 2\r\ndurn: 2\r\nalrt: y\r\nALRT: y\r\namsg: Y\r\n"
                      "soun: /a.wav\r\n")
        << nothing;
    // Blanks further on in the line do not make up for the one missing after the colon.
    QTest::newRow("no blank after colon")
        << QByteArray("PORT:3000\r\nINTV:2 \r\nALRT:Y  \r\nAMSG:Y  \r\nSOUN:/a.wav\r\n") << nothing;
    QTest::newRow("UTF-8 path") << QByteArray("SOUN: /home/zo\xC3\xAB/\xE2\x9C\x93.wav\r\n")
                                << with(nothing, [](auto &r) {
                                       r.soundFile = QString::fromUtf8("/home/zo\u00EB/\u2713.wav");
                                   });
}

void TestSettingsFile::parse_toleratesWhatHandsAndOtherSystemsWrite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(RestoredSettings, expected);
    QCOMPARE(ParseSettings(bytes, Lists), expected);
}

void TestSettingsFile::parse_readsBackWhatWasWritten()
{
    // 3 and 6 are the last valid indexes, so a bound that is one too low would show up here.
    const StoredSettings stored{
        QStringLiteral("19151"), 3, 6, true, true, QString::fromUtf8("/home/zo\u00EB/bell.wav")};
    const RestoredSettings restored = ParseSettings(SettingsFileBytes(stored), Lists);
    // An unset optional never equals a plain value, so these comparisons also prove that the field
    // was read at all.
    QCOMPARE(restored.portText, stored.portText);
    QCOMPARE(restored.intervalIndex, stored.intervalIndex);
    QCOMPARE(restored.durationIndex, stored.durationIndex);
    QVERIFY(restored.checkAlert);
    QVERIFY(restored.checkAlertOnly);
    QCOMPARE(restored.soundFile, stored.soundFile);

    const StoredSettings firstRun{QStringLiteral("2238"), -1, -1, false, false, {}};
    const RestoredSettings none = ParseSettings(SettingsFileBytes(firstRun), Lists);
    // The stored -1 comes back as a value that is set, while the sound path, which has no line,
    // comes back unset.
    QCOMPARE(none.intervalIndex, -1);
    QCOMPARE(none.durationIndex, -1);
    QVERIFY(!none.soundFile);
}

void TestSettingsFile::readData_stopsAtEndOfDataByte()
{
    QByteArray data = "PORT: 3000\r\n\x1A";
    data += QByteArray(10000, 'z'); // past the first chunk, so nothing after the mark is read
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const SettingsFileContents contents = ReadSettingsData(buffer);
    // The mark itself is dropped along with everything behind it, and stopping there is no error.
    QCOMPARE(contents.bytes, QByteArray("PORT: 3000\r\n"));
    QVERIFY(contents.error.isEmpty());
    // The data is 12 + 1 + 10000 = 10013 bytes long, so this position shows that a single chunk of
    // 4096 bytes was read. Another chunk size in the reader needs another number here.
    QCOMPARE(buffer.pos(), 4096);
}

void TestSettingsFile::readData_keepsCompleteLinesWhenReadingBreaks()
{
    BreakingDevice device("PORT: 3000\r\nINTV: 2\rDURN: 3");
    // Unbuffered sends reads straight to readData instead of through a buffer that QIODevice fills
    // ahead.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const SettingsFileContents contents = ReadSettingsData(device);
    // "DURN: 3" has no line end, so more digits might have followed, and it is dropped. The lone
    // carriage return after "INTV: 2" counts as an end, so that line stays.
    QCOMPARE(contents.bytes, QByteArray("PORT: 3000\r\nINTV: 2\r"));
    QCOMPARE(contents.error, QStringLiteral("Input/output error"));
}

void TestSettingsFile::save_createsOrReplacesFileLeavingNoTemporary()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(SettingsFileName));

    QVERIFY(WriteSettingsFile(path, "PORT: 1\r\n"));
    QCOMPARE(fileBytes(path), QByteArray("PORT: 1\r\n"));
    // Much longer than the next save, so old bytes left behind the new ones would be noticed.
    QVERIFY(putFile(path, QByteArray(5000, 'o')));
    QVERIFY(WriteSettingsFile(path, "PORT: 2\r\n"));
    QCOMPARE(fileBytes(path), QByteArray("PORT: 2\r\n"));
    // Hidden entries are listed too, because a temporary file may have a name that starts with a
    // dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QString::fromLatin1(SettingsFileName)});
}

// saved is the result expected from WriteSettingsFile. It also decides whether the test looks for
// the new bytes or the previous ones.
void TestSettingsFile::save_inPlaceOnlyWhereNothingCanBePutBesideElseRefused_data()
{
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<bool>("directoryReadOnly");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("saved");

    // Replacing a file by renaming needs write permission only for the directory, so it would
    // succeed here. The save must respect the read-only file all the same.
    QTest::newRow("read-only file, writable directory") << true << false << true << false;
    // The one case for writing in place: the file may be written, a file beside it may not.
    QTest::newRow("writable file, read-only directory") << false << true << true << true;
    QTest::newRow("read-only file, read-only directory") << true << true << true << false;
    // There is no file to write in place, and none can be created.
    QTest::newRow("read-only directory, no file yet") << false << true << false << false;
}

void TestSettingsFile::save_inPlaceOnlyWhereNothingCanBePutBesideElseRefused()
{
    QFETCH(bool, fileReadOnly);
    QFETCH(bool, directoryReadOnly);
    QFETCH(bool, fileExists);
    QFETCH(bool, saved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(SettingsFileName));
    const QByteArray previous = "PORT: 3000\r\nINTV: 2\r\nDURN: 3\r\nALRT: Y\r\nAMSG: N\r\n";
    // The file has to be made before the directory loses its write permission further down.
    if (fileExists)
        QVERIFY(putFile(path, previous));
    const auto all = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther |
                     QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto writable =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Whoever runs the save may enter the directory; only the named bits are taken away.
    if (fileExists)
        QVERIFY(QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther |
                      (fileReadOnly ? QFileDevice::Permissions() : writable)));
    QVERIFY(QFile::setPermissions(
        dir.path(), all | (directoryReadOnly ? QFileDevice::Permissions() : writable)));

    // Starts as the wrong answer, so the comparison can only pass with what the save returned.
    bool result = !saved;
    {
        // Root is not held back by permission bits, so the save has to run as an ordinary user.
        // The block ends this scope before the directory's permissions are restored.
        UnprivilegedScope ordinaryUser;
        if (!ordinaryUser.holds())
            QSKIP("running as root without the right to act as an ordinary user");
        result = WriteSettingsFile(path, "PORT: 4000\r\n");
    }
    // Without write permission for its owner, the directory could not be emptied when
    // QTemporaryDir removes it.
    QFile::setPermissions(dir.path(), all | QFileDevice::WriteOwner);

    QCOMPARE(result, saved);
    // A refused save must leave the old contents complete, not cut short or emptied.
    if (fileExists)
        QCOMPARE(fileBytes(path), saved ? QByteArray("PORT: 4000\r\n") : previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             fileExists ? QStringList{QString::fromLatin1(SettingsFileName)} : QStringList());
}

void TestSettingsFile::save_neverReplacesAnEntryItCannotWrite()
{
    // Neither of these can be written by anyone, root included, yet a rename would replace both.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socketPath = dir.filePath(QString::fromLatin1(SettingsFileName));
    QLocalServer server;
    // Given a full path, listen() creates a socket at that place in the file system, under the
    // name the settings file would have.
    QVERIFY(server.listen(socketPath));
    QVERIFY(!WriteSettingsFile(socketPath, "PORT: 4000\r\n"));
    QVERIFY(QFileInfo(socketPath).exists());
    // Existing is not enough: a regular file here would mean that the save had replaced the
    // socket.
    QVERIFY(!QFileInfo(socketPath).isFile());

    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    QVERIFY(putFile(plainFile, "x"));
    // The path leads through a plain file as if it were a directory, so nothing can be created
    // there, and the file must keep its one byte.
    QVERIFY(!WriteSettingsFile(plainFile + QLatin1Char('/') + QString::fromLatin1(SettingsFileName),
                               "PORT: 4000\r\n"));
    QCOMPARE(fileBytes(plainFile), QByteArray("x"));
}

// Creates only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
