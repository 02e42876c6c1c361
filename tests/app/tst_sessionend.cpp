#include "app/mainform.h"
#include "app/sessionendwatcher.h"
#include "app/settingsfile.h"
#include "intake/udpcomponent.h"
#include "support/builtprogram.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString SettingsPath = QString::fromLatin1(SettingsFileName);
// Set for a copy of this program that a test signals from outside, as a session's end does;
// its value says whether its close hangs.
constexpr char ChildMode[] = "MIRELOX_SESSION_END_CHILD";
constexpr char HungClose[] = "hung close";
// Stands for the session manager's end of the session, which quits the application.
constexpr int SessionManagerQuit = 0;
// Stands for SIGTERM and SIGHUP arriving together.
constexpr int TermAndHupTogether = -1;
const QByteArray StoredInterval2("PORT: 2238\r\nINTV: 2\r\nDURN: -1\r\nALRT: N\r\nAMSG: N\r\n");

QByteArray settingsBytes()
{
    QFile file(SettingsPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

bool activate(TMainForm &form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// Runs the event loop as the program does, with the given action as its first event; gives the
// loop's exit status, or -1 when it had not ended after a while.
int runEventLoop(const std::function<void()> &first)
{
    QTimer::singleShot(0, first);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    giveUp.start(20000);
    return QApplication::exec();
}

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// A close that never gets to storing anything, as with a save to a hung disk.
class HangOnClose : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            say("closing\n");
            std::this_thread::sleep_for(60s);
        }
        return false;
    }
};

// The copy of this program that the tests signal: set up as the program is, it says "ready"
// once its event loop runs, and then waits for the signals.
int runAsSignalledChild()
{
    TMainForm form;
    if (!activate(form))
        return 3;
    form.IntervalBox->setCurrentIndex(2);
    HangOnClose hang;
    if (qgetenv(ChildMode) == HungClose)
        form.installEventFilter(&hang);
    const SessionEndWatcher watcher(form);
    QTimer::singleShot(0, [] { say("ready\n"); });
    return QApplication::exec();
}

} // namespace

// Each test runs in a fresh working directory of its own, where the window looks for its file.
class TestSessionEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sessionEnd_closesAsTheUserDoesThenExitsZero_data();
    void sessionEnd_closesAsTheUserDoesThenExitsZero();
    void twoSignals_anyOrderAndGap_oneCloseStoresAndExitsZero_data();
    void twoSignals_anyOrderAndGap_oneCloseStoresAndExitsZero();
    void hungClose_laterSignalsWaitForTheGracePeriodThenEnd();
    void signalIgnoredAtStart_staysIgnored();
    void commitData_storesSettingsAndLeavesWindowOpen_data();
    void commitData_storesSettingsAndLeavesWindowOpen();

private:
    // Starts a copy of this program in the test's folder and waits until it is ready.
    bool startChild(QProcess &child, const QByteArray &mode);

    std::optional<QTemporaryDir> m_dir;
    QString m_startDir;
};

void TestSessionEnd::init()
{
    m_startDir = QDir::currentPath();
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestSessionEnd::cleanup()
{
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

void TestSessionEnd::sessionEnd_closesAsTheUserDoesThenExitsZero_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("session manager's quit") << SessionManagerQuit;
    // What a session's end sends: both reach the program before it can act on the first.
    QTest::newRow("SIGTERM and SIGHUP together") << TermAndHupTogether;
}

void TestSessionEnd::sessionEnd_closesAsTheUserDoesThenExitsZero()
{
    QFETCH(int, signalNumber);
    TMainForm form;
    QVERIFY(activate(form));
    form.PortEdit->setText(QStringLiteral("0")); // any free port
    form.StartButtonClick();
    QVERIFY(form.LUDP->isListening());
    form.IntervalBox->setCurrentIndex(2);
    const SessionEndWatcher watcher(form);

    const int status = runEventLoop([signalNumber] {
        if (signalNumber == SessionManagerQuit) {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        } else if (signalNumber == TermAndHupTogether) {
            ::raise(SIGTERM);
            ::raise(SIGHUP);
        } else {
            ::raise(signalNumber);
        }
    });
    QCOMPARE(status, 0);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.LUDP->isListening());
    QCOMPARE(settingsBytes(),
             QByteArray("PORT: 0\r\nINTV: 2\r\nDURN: -1\r\nALRT: N\r\nAMSG: N\r\n"));
}

bool TestSessionEnd::startChild(QProcess &child, const QByteArray &mode)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildMode), QString::fromLatin1(mode));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(m_dir->path());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startBuiltProgram(child, QCoreApplication::applicationFilePath());
    while (child.waitForReadyRead(60000))
        if (child.readLine() == "ready\n")
            return true;
    return false;
}

void TestSessionEnd::twoSignals_anyOrderAndGap_oneCloseStoresAndExitsZero_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("gapUs");
    const auto row = [](const char *first, int firstNumber, const char *second, int secondNumber,
                        int gapUs) {
        QTest::addRow("%s, %d us, %s", first, gapUs, second)
            << firstNumber << secondNumber << gapUs;
    };
    // The end of a session: the second comes before, while or after the first is read.
    for (const int gapUs : {0, 500, 1000, 2000, 5000, 10000})
        row("SIGTERM", SIGTERM, "SIGHUP", SIGHUP, gapUs);
    row("SIGHUP", SIGHUP, "SIGTERM", SIGTERM, 1000);
    row("SIGTERM", SIGTERM, "SIGINT", SIGINT, 2000);
    row("SIGINT", SIGINT, "SIGTERM", SIGTERM, 5000);
    row("SIGINT", SIGINT, "SIGHUP", SIGHUP, 500);
    row("SIGHUP", SIGHUP, "SIGINT", SIGINT, 10000);
    row("SIGINT", SIGINT, "SIGINT", SIGINT, 3000); // Ctrl+C pressed twice
}

void TestSessionEnd::twoSignals_anyOrderAndGap_oneCloseStoresAndExitsZero()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, gapUs);
    SKIP_WHERE_NO_PROCESS_STARTS();
    QProcess child;
    QVERIFY(startChild(child, "signalled"));

    const auto pid = static_cast<pid_t>(child.processId());
    QCOMPARE(::kill(pid, first), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
    QCOMPARE(::kill(pid, second), 0);

    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(settingsBytes(), StoredInterval2);
}

void TestSessionEnd::hungClose_laterSignalsWaitForTheGracePeriodThenEnd()
{
    SKIP_WHERE_NO_PROCESS_STARTS();
    QProcess child;
    QVERIFY(startChild(child, HungClose));
    const auto pid = static_cast<pid_t>(child.processId());
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY(child.waitForReadyRead(20000));
    QCOMPARE(child.readLine(), QByteArray("closing\n"));

    // A user presses Ctrl+C, and again, on the stuck program: at first the close is given its
    // time, then the program ends.
    const qint64 grace = std::chrono::milliseconds(SessionEndWatcher::GracePeriod).count();
    while (sinceFirst.elapsed() < 20000 && ::kill(pid, SIGINT) == 0 &&
           !child.waitForFinished(100)) {
    }
    // Seen only after it ended, so never too early when the program waited as it should.
    QVERIFY2(sinceFirst.elapsed() >= grace,
             qPrintable(QStringLiteral("ended after %1 ms").arg(sinceFirst.elapsed())));
    QCOMPARE(child.state(), QProcess::NotRunning);
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFileInfo::exists(SettingsPath));
}

void TestSessionEnd::signalIgnoredAtStart_staysIgnored()
{
    // As under nohup: the hang-up of the terminal is not the end of the session.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    QCOMPARE(::sigaction(SIGHUP, &ignore, &previous), 0);
    {
        TMainForm form;
        QVERIFY(activate(form));
        const SessionEndWatcher watcher(form);
        ::raise(SIGHUP);
        QTest::qWait(100);
        QVERIFY(form.isVisible());
    }
    struct sigaction now = {};
    ::sigaction(SIGHUP, &previous, &now);
    QVERIFY(now.sa_handler == SIG_IGN);
    QVERIFY(!QFileInfo::exists(SettingsPath));
}

void TestSessionEnd::commitData_storesSettingsAndLeavesWindowOpen_data()
{
    QTest::addColumn<bool>("activated");
    QTest::newRow("after the first activation") << true;
    QTest::newRow("never activated") << false;
}

void TestSessionEnd::commitData_storesSettingsAndLeavesWindowOpen()
{
    QFETCH(bool, activated);
    TMainForm form;
    if (activated)
        QVERIFY(activate(form));
    form.IntervalBox->setCurrentIndex(1);
    form.SessionCommitData();
    if (activated)
        QVERIFY(form.isVisible());
    QCOMPARE(settingsBytes(),
             activated ? QByteArray("PORT: 2238\r\nINTV: 1\r\nDURN: -1\r\nALRT: N\r\nAMSG: N\r\n")
                       : QByteArray("<none>"));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildMode))
        return runAsSignalledChild();
    TestSessionEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionend.moc"
