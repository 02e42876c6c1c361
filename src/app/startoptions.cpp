/*
 * Turns the arguments into a StartOptions in one pass from left to right, and words the usage
 * text. Options add up as they are met, but the first bad one ends the pass and drops what earlier
 * ones set, so "--help --nope" is Bad. The port limits shown to the user are the constants
 * MinUdpPort and MaxUdpPort.
 */
#include "app/startoptions.h"

#include "intake/porttext.h"

StartOptions ParseStartOptions(const QStringList &arguments)
{
    StartOptions options;
    const auto bad = [](const QString &problem) {
        StartOptions refused;
        refused.action = StartOptions::Action::Bad;
        refused.problem = problem;
        return refused;
    };
    const QLatin1String listenWithPort("--listen=");
    for (const QString &argument : arguments) {
        // A bare "--" gets past this test and is refused below as unknown.
        if (!argument.startsWith(QLatin1String("--")))
            continue;
        if (argument == QLatin1String("--help")) {
            options.action = StartOptions::Action::Help;
        } else if (argument == QLatin1String("--version")) {
            // Help wins over version in either order.
            if (options.action != StartOptions::Action::Help)
                options.action = StartOptions::Action::Version;
        } else if (argument == QLatin1String("--listen")) {
            // The port is left alone: "--listen=2240 --listen" still listens on 2240.
            options.listen = true;
        } else if (argument.startsWith(listenWithPort)) {
            const std::optional<int> port =
                ReadPortText(QStringView(argument).mid(listenWithPort.size()));
            // The user's text goes in last, so a "%1" in it is not filled by a later arg().
            if (!port || !IsValidPort(*port))
                return bad(QStringLiteral("not a port from %1 to %2: '%3'")
                               .arg(MinUdpPort)
                               .arg(MaxUdpPort)
                               .arg(argument));
            options.listen = true;
            options.port = *port;
        } else {
            return bad(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    return options;
}

QString StartUsage()
{
    // The 2238 is spelled out here, so it must change together with MonitorState::DefaultUdpPort.
    return QStringLiteral(
               "Usage: mirelox-monitor [--listen[=PORT]]\n"
               "Show the Mirelox decoder's messages and sound an alert for marked ones.\n"
               "\n"
               "  --listen       start listening as soon as the window is up, on the port\n"
               "                 stored in Mirelox_Monitor.set (2238 without one)\n"
               "  --listen=PORT  the same on PORT (%1 to %2)\n"
               "  --help         show this text and exit\n"
               "  --version      show the version and exit\n"
               "\n"
               "Without --listen the monitor waits for START. Qt's own options (such as\n"
               "-platform offscreen) are passed on to Qt.\n")
        .arg(MinUdpPort)
        .arg(MaxUdpPort);
}
