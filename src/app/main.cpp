#include "alert/deferredsoundoutput.h"
#include "alert/soundmodule.h"
#include "app/desktopalerts.h"
#include "app/fontconfigwarmup.h"
#include "app/listenatstart.h"
#include "app/logsaving.h"
#include "app/mainform.h"
#include "app/painttrace.h"
#include "app/sessionendwatcher.h"
#include "app/startoptions.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
// Qt aborts with a long platform-plugin message when no display is reachable; say it plainly.
bool displayReachable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const StartOptions options = ParseStartOptions(arguments);
    if (options.action == StartOptions::Action::Bad) {
        std::fprintf(stderr, "mirelox-monitor: %s\n%s", qUtf8Printable(options.problem),
                     qUtf8Printable(StartUsage()));
        return 2;
    }
    if (options.action != StartOptions::Action::Run) {
        const QString text = options.action == StartOptions::Action::Help
                                 ? StartUsage()
                                 : QStringLiteral("mirelox-monitor " MIRELOX_VERSION "\n");
        std::fputs(qUtf8Printable(text), stdout);
        return 0;
    }
    if (!displayReachable()) {
        std::fputs("mirelox-monitor: no display found; start it from a desktop session, or under "
                   "Xvfb with: xvfb-run -a build/mirelox-monitor\n",
                   stderr);
        return 1;
    }
    FontconfigWarmUp fonts;
    QApplication app(argc, argv);
    // The installed menu entry and icon carry this id: a Wayland compositor matches the window to
    // its entry by it, and the task bar then shows the same icon as the menu.
    const QString appId = QStringLiteral("org.mirelox.Monitor");
    QGuiApplication::setDesktopFileName(appId);
    const auto sound = std::make_shared<DeferredSoundOutput>([] {
        QString error;
        std::unique_ptr<SoundOutput> output = openSoundModule(SoundModuleFolder(), &error);
        if (!output)
            std::fprintf(stderr, "mirelox-monitor: no sound: %s\n", qPrintable(error));
        return output;
    });
    fonts.wait();
    TMainForm window(std::make_shared<SystemClock>(), sound);
    PaintTrace::installFromEnvironment(window);
    const SessionEndWatcher sessionEnd(window);
    new DesktopAlerts(window);
    if (options.listen)
        new ListenAtStart(window, options.port);
    window.show();
    // The icon theme's icon replaces the compiled-in one once the window is mapped: looking it up
    // reads the theme's index and, where it is installed, all its pictures, which the map need
    // not wait for.
    window.setWindowIcon(QIcon::fromTheme(appId, window.windowIcon()));
    // The window comes first; the sound output is opened as soon as the event loop runs, or by
    // the first sound, should one be asked for sooner.
    QTimer::singleShot(0, &window, [sound] { sound->start(); });
    // Without a window manager (a bare X server, a kiosk session) nothing would ever give the
    // window the focus, and its first activation would never come.
    window.activateWindow();
    const int code = app.exec();
    // A save that the close cancelled removes its temporary file first: cut short, it would
    // leave the file beside the one the user chose, where the file system cannot keep it
    // unnamed (FUSE, NFS and SMB mounts).
    window.logSaving()->cancelAndWait();
    // The window is gone and the settings are stored. Tearing down what is left (a sound being
    // cut off, a sound server or a file that stalls) must not hold up a logout or a restart:
    // past a short while, the program ends without waiting for it.
    std::thread([code] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::_Exit(code);
    }).detach();
    return code;
}
