// A desktop notification service that shows nothing and prints every call made to it, one line
// each, on the session bus it is started on:
//
//     dbus-run-session -- sh -c 'notification-recorder > calls.txt & mirelox-monitor'
//
// --no-markup: its capabilities leave out body-markup. Lines on its standard input act as the
// user would: "action ID" clicks notification ID, "dismiss ID" closes it.
#include "notificationrecorder.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool markup = !app.arguments().contains(QStringLiteral("--no-markup"));
    NotificationRecorder recorder(QDBusConnection::sessionBus(), markup);
    if (!recorder.registered()) {
        std::fprintf(stderr, "notification-recorder: cannot take org.freedesktop.Notifications "
                             "on the session bus\n");
        return 1;
    }
    qsizetype printed = 0;
    QObject::connect(&recorder, &NotificationRecorder::called, &app, [&] {
        for (; printed < recorder.calls().size(); ++printed)
            std::printf("%s\n", qUtf8Printable(
                                    NotificationRecorder::describe(recorder.calls().at(printed))));
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QList<QByteArray> words = pending.left(end).simplified().split(' ');
            pending.remove(0, end + 1);
            if (words.size() != 2)
                continue;
            if (words.at(0) == "action")
                recorder.invokeAction(words.at(1).toUInt(), QStringLiteral("default"));
            else if (words.at(0) == "dismiss")
                recorder.close(words.at(1).toUInt(), 2);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
