/*
 * Tests the search for a theme's sound file and the list of data folders it can run over. The
 * search tests build small trees of empty files under a temporary root and compare the path found.
 * The folder tests set or unset the XDG variables for each row, and cleanup() removes them again
 * so that no row sees the values of another.
 */
#include "alert/soundtheme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSoundTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findThemeSound_data();
    void findThemeSound();
    void dataDirs_data();
    void dataDirs();
    void cleanup();
};

void TestSoundTheme::findThemeSound_data()
{
    // Files are "<data dir number>:<path below it>"; data dirs 1 and 2 are searched in that order.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    const QString theme = QStringLiteral("sounds/freedesktop/stereo/");
    QTest::newRow("exact name") << QStringList{"1:" + theme + "message-new-email.oga",
                                               "1:" + theme + "message.oga"}
                                << "1:" + theme + "message-new-email.oga";
    // The name loses its last part at each step: message-new-email, then message-new, then
    // message.
    QTest::newRow("last part dropped")
        << QStringList{"1:" + theme + "message-new.ogg", "1:" + theme + "message.oga"}
        << "1:" + theme + "message-new.ogg";
    QTest::newRow("only the shortest name, as Debian ships it")
        << QStringList{"2:" + theme + "message.oga"} << "2:" + theme + "message.oga";
    // The name weighs more than the folder: every folder is tried for one name before the name is
    // shortened.
    QTest::newRow("specific name in a later dir beats a shorter one in an earlier dir")
        << QStringList{"1:" + theme + "message.oga", "2:" + theme + "message-new-email.wav"}
        << "2:" + theme + "message-new-email.wav";
    // The folder in turn weighs more than the suffix: a wav in folder 1 wins over an oga in folder
    // 2.
    QTest::newRow("earlier dir first for the same name")
        << QStringList{"1:" + theme + "message.wav", "2:" + theme + "message.oga"}
        << "1:" + theme + "message.wav";
    QTest::newRow("oga before ogg before wav")
        << QStringList{"1:" + theme + "message.wav", "1:" + theme + "message.ogg",
                       "1:" + theme + "message.oga"}
        << "1:" + theme + "message.oga";
    // Shortening drops whole parts only, so neither a sibling name nor "messages" matches, and mp3
    // is not a suffix looked for.
    QTest::newRow("names that only share the beginning")
        << QStringList{"1:" + theme + "message-new-instant.oga", "1:" + theme + "messages.oga",
                       "1:" + theme + "message-new-email.mp3"}
        << QString();
    QTest::newRow("another theme or profile")
        << QStringList{"1:sounds/other/stereo/message.oga", "1:sounds/freedesktop/5.1/message.oga",
                       "1:sounds/freedesktop/message.oga"}
        << QString();
    QTest::newRow("folder named like a sound")
        << QStringList{"1:" + theme + "message.oga/x"} << QString();
    QTest::newRow("nothing") << QStringList{} << QString();
}

void TestSoundTheme::findThemeSound()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Turns "1:sounds/x" into "<root>/1/sounds/x"; the folder number is a single digit.
    const auto place = [&root](const QString &entry) {
        return root.filePath(entry.left(1) + u'/' + entry.mid(2));
    };
    for (const QString &entry : files) {
        const QString path = place(entry);
        // Creates the parent folders, which in the row with "message.oga/x" makes message.oga
        // itself a folder.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        // Opening for writing creates the file; it stays empty, as the search goes by name.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Both folders are passed even where a row created only one or none, so a missing folder must
    // be passed over.
    const QStringList dirs{root.filePath(QStringLiteral("1")), root.filePath(QStringLiteral("2"))};

    // The leading :: reaches the free function, which the test slot of the same name would hide.
    const QString found =
        ::findThemeSound(dirs, QStringLiteral("freedesktop"), QStringLiteral("message-new-email"));

    QCOMPARE(found, expected.isEmpty() ? QString() : place(expected));
}

void TestSoundTheme::dataDirs_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("dataDirs");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("both set") << QByteArray("/u/share") << QByteArray("/a:/b")
                              << QStringList{"/u/share", "/a", "/b"};
    QTest::newRow("neither set: the standard places")
        << QByteArray() << QByteArray()
        << QStringList{"/home/tester/.local/share", "/usr/local/share", "/usr/share"};
    // Of "/a::here:/a:/b" the empty entry, the relative "here" and the second "/a" go, and the
    // relative data home is dropped without a default in its place.
    QTest::newRow("relative, empty and repeated entries left out")
        << QByteArray("relative/share") << QByteArray("/a::here:/a:/b") << QStringList{"/a", "/b"};
}

void TestSoundTheme::dataDirs()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, dataDirs);
    QFETCH(QStringList, expected);
    // A fixed home makes the default data home predictable: /home/tester/.local/share.
    qputenv("HOME", "/home/tester");
    // An empty value in a row means the variable is not set at all.
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    if (dataDirs.isEmpty())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", dataDirs);

    QCOMPARE(soundThemeDataDirs(), expected);
}

// Qt Test calls this slot after each data row, also when the row failed.
void TestSoundTheme::cleanup()
{
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}

QTEST_GUILESS_MAIN(TestSoundTheme)
#include "tst_soundtheme.moc"
