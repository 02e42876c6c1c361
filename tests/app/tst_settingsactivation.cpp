/*
 * Checks that the main window restores its settings on its first activation and stores them when
 * it closes. A test usually puts a file with chosen bytes in place, builds a form, activates it,
 * compares the widgets and the form's state, then closes it and compares the file byte for byte.
 * The file name is relative, so the current directory ties the form and the helpers to the same
 * file. It must therefore be switched before a form is built and left before the directory is
 * removed. Forms also meet odd, unreadable and write-protected files, and a directory that has
 * vanished.
 */
#include "app/mainform.h"
#include "app/settingsfile.h"
#include "intake/udpcomponent.h"

#include "support/manualclock.h"
#include "support/recordingsound.h"
#include "unprivilegedscope.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalServer>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>
#include <sys/stat.h>

namespace {

// A relative name, resolved against the current directory at each use, so it follows every
// QDir::setCurrent().
const QString SettingsPath = QString::fromLatin1(SettingsFileName);

QByteArray settingsBytes()
{
    QFile file(SettingsPath);
    // The marker keeps a file that cannot be opened apart from one that is empty, which gives an
    // empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

bool putSettings(const QByteArray &bytes)
{
    QFile file(SettingsPath);
    // WriteOnly truncates, so nothing of an earlier file remains. Without the Text flag the line
    // ends reach the disk exactly as given.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// False when the window system does not make the form active in time. Restoring hangs on
// activation, not on construction, so tests attach spies or change permissions around this call.
bool activate(TMainForm &form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

QMessageBox *openMessageBox(const TMainForm &form)
{
    // Boxes that are hidden but still children of the form are passed over, so null means none is
    // on screen, not that none was ever made.
    for (QMessageBox *box : form.findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

} // namespace

// Each test runs in a fresh working directory of its own, where the window looks for its file.
class TestSettingsActivation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around every test function, and again for each row of a
    // data-driven one, so rows share no files.
    void init();
    void cleanup();

    void firstRun_keepsDefaultsThenWritesFiveLines();
    void restore_putsEveryChoiceBackAsAUserWould();
    void restore_toleratesOddFiles_data();
    void restore_toleratesOddFiles();
    void restore_roundTripsThroughTwoRuns();
    void restore_invalidPortIsShownAndMarkedButNotUsed();
    void restore_testDurationStartsRepeatingSoundByItself();
    void unreadableFile_reportedOnceAndWindowGoesOn_data();
    void unreadableFile_reportedOnceAndWindowGoesOn();
    void activation_runsOncePerRun();
    void close_beforeFirstActivationStoresNothingButStopsListening_data();
    void close_beforeFirstActivationStoresNothingButStopsListening();
    void close_writesWhereTheFileMayBeWrittenElseLeavesItAndStillCloses_data();
    void close_writesWhereTheFileMayBeWrittenElseLeavesItAndStillCloses();
    void close_workingDirectoryGoneStillCloses();

private:
    // Optional so that each test can build a new directory and drop it, with its contents, through
    // reset().
    std::optional<QTemporaryDir> m_dir;
    QString m_startDir;
};

void TestSettingsActivation::init()
{
    // Saved before the switch, as cleanup() needs a place to return to.
    m_startDir = QDir::currentPath();
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestSettingsActivation::cleanup()
{
    QDir::setCurrent(m_startDir);
    // A test may have taken write access from the directory. Without it the entries inside could
    // not be deleted and the directory would stay behind.
    QFile::setPermissions(m_dir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_dir.reset();
}

void TestSettingsActivation::firstRun_keepsDefaultsThenWritesFiveLines()
{
    TMainForm form;
    QVERIFY(activate(form));
    QCOMPARE(form.PortEdit->text(), QStringLiteral("2238"));
    // -1 is a combo box with nothing chosen, and it is stored as such: the file gets "INTV: -1".
    // With no sound chosen there is no SOUN line, hence five lines.
    QCOMPARE(form.IntervalBox->currentIndex(), -1);
    QCOMPARE(form.DurationBox->currentIndex(), -1);
    QVERIFY(!form.AlertBox->isChecked());
    QVERIFY(!form.AlertOnlyBox->isChecked());
    QVERIFY(form.SoundEdit->text().isEmpty());
    QCOMPARE(form.AlertTimer->interval(), 1000);
    QVERIFY(!form.AlertTimer->isActive());
    QCOMPARE(form.state().alertDuration, quint16(0));
    QVERIFY(!QFile::exists(SettingsPath));

    QVERIFY(form.close());
    QCOMPARE(settingsBytes(),
             QByteArray("PORT: 2238\r\nINTV: -1\r\nDURN: -1\r\nALRT: N\r\nAMSG: N\r\n"));
}

void TestSettingsActivation::restore_putsEveryChoiceBackAsAUserWould()
{
    QVERIFY(putSettings("PORT: 3000\r\nINTV: 2\r\nDURN: 3\r\nALRT: Y\r\nAMSG: Y\r\n"
                        "SOUN: /home/op/sounds/ding.wav\r\n"));
    TMainForm form;
    // The spies must exist before activation, since that is when the stored values arrive.
    QSignalSpy portChanges(form.PortEdit, &QLineEdit::textChanged);
    QSignalSpy alertClicks(form.AlertBox, &QCheckBox::toggled);
    QSignalSpy intervalChoices(form.IntervalBox, &QComboBox::activated);
    QSignalSpy durationChoices(form.DurationBox, &QComboBox::activated);
    QVERIFY(activate(form));

    QCOMPARE(form.PortEdit->text(), QStringLiteral("3000"));
    QCOMPARE(portChanges.count(), 2); // the default port first, then the stored one
    // Showing the stored port does not change the port in the state: the field reads 3000 while
    // udpPort is still 2238.
    QCOMPARE(form.state().udpPort, quint16(2238));
    QCOMPARE(form.IntervalBox->currentIndex(), 2);
    QCOMPARE(form.DurationBox->currentIndex(), 3);
    // QComboBox emits activated only for a choice made by the user, so zero shows that the index
    // was set from code.
    QCOMPARE(intervalChoices.count(), 0);
    QCOMPARE(durationChoices.count(), 0);
    QVERIFY(form.AlertBox->isChecked());
    // The box goes from unchecked to checked once; a restore that toggled it back and forth would
    // count more.
    QCOMPARE(alertClicks.count(), 1);
    QVERIFY(form.AlertOnlyBox->isChecked());
    // The state holds the whole path, the field only the part after the last separator.
    QCOMPARE(form.state().soundFile, QStringLiteral("/home/op/sounds/ding.wav"));
    QCOMPARE(form.SoundEdit->text(), QStringLiteral("ding.wav"));
    QCOMPARE(QApplication::focusWidget(), form.DummyEdit);
    QVERIFY(!openMessageBox(form));
}

void TestSettingsActivation::restore_toleratesOddFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<QString>("soundShown");

    const QString none;
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("2238") << -1 << -1 << false
                                << none;
    // A lone LF or a lone CR ends a line as well as the pair does. The two rows also cover both
    // path separators: "a/b.wav" and "a\b.wav" are each shown as "b.wav".
    QTest::newRow("LF only") << QByteArray("PORT: 3001\nINTV: 1\nDURN: 2\nALRT: Y\nSOUN: a/b.wav\n")
                             << QStringLiteral("3001") << 1 << 2 << true << QStringLiteral("b.wav");
    QTest::newRow("CR only") << QByteArray(
                                    "PORT: 3001\rINTV: 1\rDURN: 2\rALRT: Y\rSOUN: a\\b.wav\r")
                             << QStringLiteral("3001") << 1 << 2 << true << QStringLiteral("b.wav");
    // Reading stops at byte 0x1A: INTV before it counts, DURN and ALRT after it do not. The
    // literal is split because the D of DURN is a hex digit and would otherwise be taken into the
    // escape.
    QTest::newRow("end-of-data byte in the middle")
        << QByteArray("PORT: 3001\r\nINTV: 1\r\n\x1A"
                      "DURN: 2\r\nALRT: Y\r\n")
        << QStringLiteral("3001") << 1 << -1 << false << none;
    // Text that is no number counts as 0, which selects the first entry rather than none.
    QTest::newRow("INTV: x") << QByteArray("INTV: x\r\n") << QStringLiteral("2238") << 0 << -1
                             << false << none;
    // Lines take effect in order. The 9 is beyond the list and is ignored, so the 3 from the line
    // before stands.
    QTest::newRow("INTV: 9 keeps earlier choice")
        << QByteArray("INTV: 3\r\nINTV: 9\r\n") << QStringLiteral("2238") << 3 << -1 << false
        << none;
    // Unlike 9, -1 is a valid index: it replaces the 3 and leaves nothing chosen.
    QTest::newRow("INTV: -1 clears earlier choice")
        << QByteArray("INTV: 3\r\nINTV: -1\r\n") << QStringLiteral("2238") << -1 << -1 << false
        << none;
    QTest::newRow("PORT: alone keeps shown port")
        << QByteArray("PORT: \r\nSOUN: \r\n") << QStringLiteral("2238") << -1 << -1 << false
        << none;
    // The value need not be exactly "Y" for the box to be checked.
    QTest::newRow("ALRT: Yes") << QByteArray("ALRT: Yes\r\n") << QStringLiteral("2238") << -1 << -1
                               << true << none;
    // Keys are matched by case, so none of these lines has an effect and the defaults remain.
    QTest::newRow("lower-case keys")
        << QByteArray("port: 3001\r\nintv: 1\r\ndurn: 1\r\nalrt: Y\r\nsoun: x.wav\r\n")
        << QStringLiteral("2238") << -1 << -1 << false << none;
    // The port is restored as plain text, with no limit to digits or to the length of a port
    // number.
    QTest::newRow("port text of any kind")
        << QByteArray("PORT: 12345678 abc\r\n") << QStringLiteral("12345678 abc") << -1 << -1
        << false << none;
}

void TestSettingsActivation::restore_toleratesOddFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, port);
    QFETCH(int, interval);
    QFETCH(int, duration);
    QFETCH(bool, alert);
    QFETCH(QString, soundShown);

    QVERIFY(putSettings(bytes));
    TMainForm form;
    QVERIFY(activate(form));
    QCOMPARE(form.PortEdit->text(), port);
    QCOMPARE(form.IntervalBox->currentIndex(), interval);
    QCOMPARE(form.DurationBox->currentIndex(), duration);
    QCOMPARE(form.AlertBox->isChecked(), alert);
    QCOMPARE(form.SoundEdit->text(), soundShown);
    QVERIFY(!openMessageBox(form));
}

void TestSettingsActivation::restore_roundTripsThroughTwoRuns()
{
    // The path holds characters outside ASCII in UTF-8. They must survive decoding and encoding
    // unchanged, as the first run alters nothing and its file has to equal these bytes.
    const QByteArray stored = "PORT: 19151\r\nINTV: 3\r\nDURN: 5\r\nALRT: Y\r\nAMSG: Y\r\n"
                              "SOUN: /home/zo\xC3\xAB/\xE2\x9C\x93 bell.wav\r\n";
    QVERIFY(putSettings(stored));
    {
        TMainForm form;
        QVERIFY(activate(form));
        QCOMPARE(form.SoundEdit->text(), QString::fromUtf8("\xE2\x9C\x93 bell.wav"));
        QVERIFY(form.close());
    }
    QCOMPARE(settingsBytes(), stored);

    // A user's changes in the second run reach the file at its close.
    {
        TMainForm form;
        QVERIFY(activate(form));
        form.PortEdit->setText(QStringLiteral("2300"));
        // setCurrentIndex() does not emit activated, so what is stored must not depend on that
        // signal.
        form.IntervalBox->setCurrentIndex(0);
        form.DurationBox->setCurrentIndex(6);
        QVERIFY(form.close());
    }
    QCOMPARE(settingsBytes(),
             QByteArray("PORT: 2300\r\nINTV: 0\r\nDURN: 6\r\nALRT: Y\r\nAMSG: Y\r\n"
                        "SOUN: /home/zo\xC3\xAB/\xE2\x9C\x93 bell.wav\r\n"));
}

void TestSettingsActivation::restore_invalidPortIsShownAndMarkedButNotUsed()
{
    // 99999 is above 65535, the largest value a quint16 port can hold. The text stays visible for
    // correction, but the state keeps 2238 and Start is disabled.
    QVERIFY(putSettings("PORT: 99999\r\n"));
    TMainForm form;
    QVERIFY(activate(form));
    QCOMPARE(form.PortEdit->text(), QStringLiteral("99999"));
    QCOMPARE(form.state().udpPort, quint16(2238));
    QVERIFY(!form.StartButton->isEnabled());
    QCOMPARE(form.PortEdit->palette().color(QPalette::Base), QColor(0xFF, 0x00, 0x00));
}

void TestSettingsActivation::restore_testDurationStartsRepeatingSoundByItself()
{
    QVERIFY(putSettings("INTV: 1\r\nDURN: 6\r\nALRT: Y\r\n"));
    // The test keeps its own reference to the sound, so it can read what the form has played.
    auto sound = std::make_shared<RecordingSound>();
    TMainForm form(std::make_shared<ManualClock>(), sound);
    QVERIFY(activate(form));
    QCOMPARE(form.DurationBox->currentIndex(), 6);
    QVERIFY(form.AlertBox->isVisible());
    // Index 6 of the duration box switches the test mode on, and the timer then runs at 2000 ms
    // instead of the default 1000.
    QVERIFY(form.state().testMode);
    QVERIFY(form.AlertTimer->isActive());
    QCOMPARE(form.AlertTimer->interval(), 2000);
    QCOMPARE(sound->count(), 0); // the first sound comes one interval later
    // Calls the timer's handler directly rather than waiting two seconds. The file has no SOUN
    // line, so the system sound is played.
    form.AlertTimerTimer();
    QCOMPARE(sound->plays(), QStringList{RecordingSound::SystemSound});
}

void TestSettingsActivation::unreadableFile_reportedOnceAndWindowGoesOn_data()
{
    QTest::addColumn<bool>("pipe");
    // Opening a socket fails for every user, root included.
    QTest::newRow("socket") << false;
    // A pipe without a writer would hold the first activation forever if it were opened.
    QTest::newRow("pipe") << true;
}

void TestSettingsActivation::unreadableFile_reportedOnceAndWindowGoesOn()
{
    QFETCH(bool, pipe);
    // Declared before the form, so the socket is still there when the form closes. It is given a
    // full path because QLocalServer puts a bare name in the temporary directory.
    QLocalServer server;
    if (pipe)
        QVERIFY(::mkfifo(QFile::encodeName(SettingsPath).constData(), 0600) == 0);
    else
        QVERIFY(server.listen(QDir::current().filePath(SettingsPath)));

    TMainForm form;
    // activate() is not used here: the message box may take the focus, and waiting for the form to
    // be active could then fail.
    form.show();
    form.activateWindow();
    QTRY_VERIFY(openMessageBox(form));
    QMessageBox *box = openMessageBox(form);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QVERIFY2(box->text().contains(SettingsPath), qPrintable(box->text()));
    // Counts hidden boxes too, so a second report would show even if it were not visible.
    QCOMPARE(form.findChildren<QMessageBox *>().size(), 1);
    QCOMPARE(form.PortEdit->text(), QStringLiteral("2238"));
    QCOMPARE(form.state().logFontSize, qint16(8));
    QCOMPARE(form.AlertTimer->interval(), 1000);

    box->accept();
    QTRY_VERIFY(!openMessageBox(form));
    // Activating the form again must not read the file and report it a second time.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(!openMessageBox(form));
    QVERIFY(form.close());
}

void TestSettingsActivation::activation_runsOncePerRun()
{
    QVERIFY(putSettings("PORT: 3000\r\nINTV: 1\r\n"));
    TMainForm form;
    QVERIFY(activate(form));
    form.PortEdit->setText(QStringLiteral("4000"));
    form.IntervalBox->setCurrentIndex(3);
    // The new file differs from the form in every value checked below, so a second restore could
    // not go unnoticed.
    QVERIFY(QFile::remove(SettingsPath));
    QVERIFY(putSettings("PORT: 5000\r\nINTV: 0\r\nALRT: Y\r\n"));

    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Makes sure the form really lost the focus; otherwise the later activation would prove
    // nothing.
    QVERIFY(!form.isActiveWindow());
    // Minimizing and restoring is another way for a window to become active again.
    form.showMinimized();
    form.showNormal();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QCOMPARE(form.PortEdit->text(), QStringLiteral("4000"));
    QCOMPARE(form.IntervalBox->currentIndex(), 3);
    QVERIFY(!form.AlertBox->isChecked());
}

void TestSettingsActivation::close_beforeFirstActivationStoresNothingButStopsListening_data()
{
    QTest::addColumn<QByteArray>("stored");
    // An empty array stands for no file at all, not for an empty file.
    QTest::newRow("no settings file") << QByteArray();
    QTest::newRow("stored settings") << QByteArray("PORT: 3000\r\nINTV: 2\r\nDURN: 3\r\nALRT: Y\r\n"
                                                   "AMSG: N\r\nSOUN: /snd/ding.wav\r\n");
}

void TestSettingsActivation::close_beforeFirstActivationStoresNothingButStopsListening()
{
    QFETCH(QByteArray, stored);
    if (!stored.isEmpty())
        QVERIFY(putSettings(stored));

    // Never shown, so never activated: closed from a task bar before it ever had the focus.
    TMainForm form;
    form.PortEdit->setText(QStringLiteral("0")); // any free port
    form.StartButtonClick();
    QVERIFY(form.LUDP->isListening());
    QVERIFY(form.close());

    QVERIFY(!form.LUDP->isListening());
    // The port field holds "0" by now, so a close that stored anything would have changed the file
    // or created one.
    if (stored.isEmpty())
        QVERIFY(!QFileInfo::exists(SettingsPath));
    else
        QCOMPARE(settingsBytes(), stored);
}

void TestSettingsActivation::close_writesWhereTheFileMayBeWrittenElseLeavesItAndStillCloses_data()
{
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<bool>("directoryReadOnly");
    QTest::addColumn<bool>("written");

    QTest::newRow("read-only settings file") << true << false << false;
    // No file can be put beside it, so the file is written in place.
    QTest::newRow("writable file in a directory without write access") << false << true << true;
    QTest::newRow("read-only file in a directory without write access") << true << true << false;
}

void TestSettingsActivation::close_writesWhereTheFileMayBeWrittenElseLeavesItAndStillCloses()
{
    QFETCH(bool, fileReadOnly);
    QFETCH(bool, directoryReadOnly);
    QFETCH(bool, written);

    const QByteArray previous = "PORT: 3000\r\nINTV: 2\r\nDURN: 3\r\nALRT: N\r\nAMSG: N\r\n";
    QVERIFY(putSettings(previous));
    TMainForm form;
    // The form has to read the file before the permissions are narrowed, so that only the writing
    // at close is affected.
    QVERIFY(activate(form));
    form.PortEdit->setText(QStringLiteral("4000"));

    // Rights are given or withheld for owner, group and others alike, so the result does not
    // depend on which of them the acting user is. Reading stays allowed, as settingsBytes() still
    // has to see the file.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto enterable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto writable =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QVERIFY(QFile::setPermissions(
        SettingsPath, readable | (fileReadOnly ? QFileDevice::Permissions() : writable)));
    QVERIFY(QFile::setPermissions(m_dir->path(),
                                  readable | enterable |
                                      (directoryReadOnly ? QFileDevice::Permissions() : writable)));
    bool closed = false;
    {
        // Permission bits do not hold root back, so the close has to run as an ordinary user. The
        // scope covers just that call, and its result is kept for the checks after it.
        UnprivilegedScope ordinaryUser;
        if (!ordinaryUser.holds())
            QSKIP("running as root without the right to act as an ordinary user");
        closed = form.close();
    }
    QVERIFY(closed);
    QVERIFY(!form.isVisible());
    QVERIFY(!openMessageBox(form));
    QCOMPARE(settingsBytes(),
             written ? QByteArray("PORT: 4000\r\nINTV: 2\r\nDURN: 3\r\nALRT: N\r\nAMSG: N\r\n")
                     : previous);
    // Hidden entries are listed too, so a temporary file left by the attempt to write would be
    // found.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{SettingsPath});
}

void TestSettingsActivation::close_workingDirectoryGoneStillCloses()
{
    // No one, root included, can create a file in a directory that has been removed.
    const QString gone = m_dir->filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkdir(gone));
    // Entered before the form is built and removed only after activation, so the directory
    // vanishes under a running window.
    QVERIFY(QDir::setCurrent(gone));
    TMainForm form;
    QVERIFY(activate(form));
    // The path is absolute, so it can still be removed and looked up although the current
    // directory is the one that goes.
    QVERIFY(QDir().rmdir(gone));
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(!openMessageBox(form));
    QVERIFY(!QFileInfo::exists(gone));
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included because the
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestSettingsActivation)
#include "tst_settingsactivation.moc"
