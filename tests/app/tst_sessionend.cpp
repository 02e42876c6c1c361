#include "app/mainform.h"
#include "app/sessionendwatcher.h"
#include "app/settingsfile.h"
#include "intake/udpcomponent.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>

namespace {

const QString SettingsPath = QString::fromLatin1(SettingsFileName);
const QString ClosingMark = QStringLiteral("closing");
// Set for the copy of this program that is ended by a second signal.
constexpr char SecondSignalChild[] = "MIRELOX_SECOND_SIGNAL_CHILD";
// Stands for the session manager's end of the session, which quits the application.
constexpr int SessionManagerQuit = 0;
// Stands for SIGTERM and SIGHUP arriving together.
constexpr int TermAndHupTogether = -1;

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

// Sends a second signal as soon as the window is asked to close, before its close stores
// anything, and leaves a mark that the close had begun.
class SignalOnClose : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            QFile(ClosingMark).open(QIODevice::WriteOnly);
            ::raise(SIGINT);
        }
        return false;
    }
};

// The copy of this program started by secondSignalDuringTheClose_endsAtOnce(); it must die.
int endBySecondSignal()
{
    TMainForm form;
    if (!activate(form))
        return 3;
    form.IntervalBox->setCurrentIndex(2);
    SignalOnClose secondSignal;
    form.installEventFilter(&secondSignal);
    const SessionEndWatcher watcher(form);
    runEventLoop([] { ::raise(SIGTERM); });
    return 4;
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
    void secondSignalDuringTheClose_endsAtOnce();
    void signalIgnoredAtStart_staysIgnored();
    void commitData_storesSettingsAndLeavesWindowOpen_data();
    void commitData_storesSettingsAndLeavesWindowOpen();

private:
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

void TestSessionEnd::secondSignalDuringTheClose_endsAtOnce()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(SecondSignalChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(m_dir->path());
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(ClosingMark));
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
    if (qEnvironmentVariableIsSet(SecondSignalChild))
        return endBySecondSignal();
    TestSessionEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionend.moc"
