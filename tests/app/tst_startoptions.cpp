/*
 * Checks the options that make the program listen at start, first as parsed arguments and then on
 * a real window. The parsing test runs ParseStartOptions on lists of arguments. The window tests
 * use Fixture, which enters a fresh working directory, builds a TMainForm with a ListenAtStart and
 * waits until the window is active. They then poll its state, because listening starts only while
 * events are processed. The working directory belongs to the whole process, so each Fixture must
 * put it back.
 */
#include "app/listenatstart.h"
#include "app/mainform.h"
#include "app/settingsfile.h"
#include "app/startoptions.h"
#include "logview/messagelog.h"
#include "intake/loopback.h"
#include "support/manualclock.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Action = StartOptions::Action;

// Holds a UDP port on all interfaces, as another listener would.
struct HeldPort
{
    // The members below are initialised before this body runs, so the socket is already open here.
    // A constructor cannot return a result, so held tells whether the bind worked, and a test must
    // check it first.
    explicit HeldPort(quint16 port)
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Port and address go into the structure in network byte order.
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        held = ::bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
    }
    ~HeldPort() { ::close(socket); }
    // A copy would close the same descriptor a second time.
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;

    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool held = false;
};

// A window in a working directory of its own, where it looks for its settings file.
struct Fixture
{
    // The order of these members matters: the folder must exist, and before must have noted the
    // old directory, by the time entered changes to the new one.
    QTemporaryDir folder;
    QString before = QDir::currentPath();
    bool entered = QDir::setCurrent(folder.path());
    std::unique_ptr<TMainForm> form;

    ~Fixture()
    {
        // The window goes while its working directory still exists. That directory is then left
        // before folder, destroyed after this body, removes it.
        form.reset();
        QDir::setCurrent(before);
    }
    // The file name is relative, so this writes into the working directory the Fixture has
    // entered. Call it before start(), so that the window finds the file.
    bool storePort(quint16 port) const
    {
        QFile file(QString::fromLatin1(SettingsFileName));
        StoredSettings settings;
        settings.portText = QString::number(port);
        const QByteArray bytes = SettingsFileBytes(settings);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // Returns false if the folder could not be entered or the window did not become active in
    // time. No port means listening on the stored one. ListenAtStart is created before the window
    // is shown, so it is in place for the first activation.
    bool start(std::optional<int> port)
    {
        form = std::make_unique<TMainForm>(std::make_shared<ManualClock>());
        new ListenAtStart(*form, port);
        form->show();
        form->activateWindow();
        return entered && QTest::qWaitForWindowActive(form.get());
    }
    bool logged(const QString &text) const
    {
        // Only the end of the last line is compared, so whatever the log puts before the message
        // does not matter. The count is checked first because an empty log would give index -1.
        return form->Memo->lineCount() > 0 &&
               form->Memo->lineText(form->Memo->lineCount() - 1).endsWith(text);
    }
};

} // namespace

class TestStartOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void listen_startsOnThePortGiven_aDatagramRightAfterIsLogged();
    void listen_withoutPort_usesTheStoredPort();
    void listen_portInUse_logsTheBindErrorAndShowsTheFailure();
    void noOption_staysStopped();
};

void TestStartOptions::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("listen");
    QTest::addColumn<int>("port"); // 0 for none
    QTest::newRow("none") << QStringList{} << Action::Run << false << 0;
    QTest::newRow("--listen") << QStringList{QStringLiteral("--listen")} << Action::Run << true
                              << 0;
    QTest::newRow("--listen=PORT")
        << QStringList{QStringLiteral("--listen=3001")} << Action::Run << true << 3001;
    // A leading zero does not make the number octal.
    QTest::newRow("--listen=PORT, leading zero")
        << QStringList{QStringLiteral("--listen=02238")} << Action::Run << true << 2238;
    // Both ends of the range are accepted, and the later option wins. Had 1024 been refused, the
    // action would be Bad.
    QTest::newRow("lowest and highest port")
        << QStringList{QStringLiteral("--listen=1024"), QStringLiteral("--listen=19151")}
        << Action::Run << true << 19151;
    // -platform and its value are both skipped and not reported as unknown.
    QTest::newRow("Qt's own options are Qt's")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                       QStringLiteral("--listen")}
        << Action::Run << true << 0;
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Action::Help << false << 0;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << Action::Version
                               << false << 0;
    // --help takes precedence even when it comes second.
    QTest::newRow("--help wins") << QStringList{QStringLiteral("--version"),
                                                QStringLiteral("--help")}
                                 << Action::Help << false << 0;
    QTest::newRow("unknown") << QStringList{QStringLiteral("--lisen")} << Action::Bad << false << 0;
    // 1023 and 19152 are the nearest numbers outside the range 1024 to 19151.
    QTest::newRow("port too low") << QStringList{QStringLiteral("--listen=1023")} << Action::Bad
                                  << false << 0;
    QTest::newRow("port too high")
        << QStringList{QStringLiteral("--listen=19152")} << Action::Bad << false << 0;
    QTest::newRow("port empty") << QStringList{QStringLiteral("--listen=")} << Action::Bad << false
                                << 0;
    QTest::newRow("port not a number")
        << QStringList{QStringLiteral("--listen=22x")} << Action::Bad << false << 0;
    // One bad argument voids the good ones before it, so listen is false again.
    QTest::newRow("bad after good")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("--x")} << Action::Bad << false
        << 0;
}

void TestStartOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, listen);
    QFETCH(int, port);
    const StartOptions options = ParseStartOptions(arguments);
    QCOMPARE(options.action, action);
    QCOMPARE(options.listen, listen);
    QCOMPARE(options.port.value_or(0), port);
    // A problem text must be there exactly when the action is Bad.
    QCOMPARE(options.problem.isEmpty(), action != Action::Bad);
}

void TestStartOptions::listen_startsOnThePortGiven_aDatagramRightAfterIsLogged()
{
    Fixture f;
    const quint16 port = loopback::freePort();
    QVERIFY(port != 0);
    QVERIFY(f.start(port));
    // Polls while running the event loop, up to 20 seconds, and goes on as soon as the window
    // listens.
    QTRY_VERIFY_WITH_TIMEOUT(f.form->state().listening, 20000);
    QCOMPARE(f.form->state().udpPort, port);
    QCOMPARE(f.form->PortEdit->text(), QString::number(port));
    QCOMPARE(f.form->StartButton->text(), QStringLiteral("STOP"));
    QCOMPARE(f.form->TopLabel->text(), QStringLiteral("No Mirelox UDP broadcast detected"));
    // UDP does not repeat a lost datagram, so this one is logged only if the socket was really
    // receiving once the state said so.
    QVERIFY(loopback::send(port, "Mirelox|1.4.2|M|ooooooo|1345|-12|000014074|~|CQ K1ABC FN42"));
    QTRY_VERIFY_WITH_TIMEOUT(f.logged(QStringLiteral("CQ K1ABC FN42")), 20000);
}

void TestStartOptions::listen_withoutPort_usesTheStoredPort()
{
    Fixture f;
    const quint16 port = loopback::freePort();
    QVERIFY(port != 0);
    QVERIFY(f.storePort(port));
    QVERIFY(f.start(std::nullopt));
    QTRY_VERIFY_WITH_TIMEOUT(f.form->state().listening, 20000);
    QCOMPARE(f.form->state().udpPort, port);
    // Asks the system as well, since the window's state alone would not prove that the port is
    // taken.
    QVERIFY(!loopback::portIsFree(port));
}

void TestStartOptions::listen_portInUse_logsTheBindErrorAndShowsTheFailure()
{
    Fixture f;
    const quint16 port = loopback::freePort();
    // Must take the port before the window starts, so that the window's own bind fails.
    const HeldPort other(port);
    QVERIFY(other.held);
    QVERIFY(f.start(port));
    // The button changes to STOP even though the bind fails, so the state on the next line is what
    // tells failure from success.
    QTRY_COMPARE_WITH_TIMEOUT(f.form->StartButton->text(), QStringLiteral("STOP"), 20000);
    QVERIFY(!f.form->state().listening);
    QCOMPARE(f.form->Memo->lineCount(), 1);
    // 98 is the number of EADDRINUSE on Linux. The text comes from strerror, so the comparison
    // follows the system's wording and language.
    QCOMPARE(f.form->Memo->lineText(0), QStringLiteral("Error: Error on bind [98]: ") +
                                            QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
    QCOMPARE(f.form->TopLabel->text(), QStringLiteral("UDP conntection failed"));
}

// Without the option the window waits for START, as it always has.
void TestStartOptions::noOption_staysStopped()
{
    Fixture f;
    // Built by hand because start() would add a ListenAtStart, the very thing that must be absent
    // here.
    f.form = std::make_unique<TMainForm>(std::make_shared<ManualClock>());
    f.form->show();
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    // Nothing queued behind the activation presses START.
    QCoreApplication::processEvents();
    QCOMPARE(f.form->StartButton->text(), QStringLiteral("START"));
    QVERIFY(!f.form->state().listening);
}

// Creates a full QApplication, which the windows in these tests need.
QTEST_MAIN(TestStartOptions)
#include "tst_startoptions.moc"
