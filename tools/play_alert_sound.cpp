// Plays sounds through the program's sound output, for hearing it and for the real-audio test:
//   play-alert-sound [--no-wait] [--which] [file:PATH | system | stop | check:PATH | pause:MS]...
// Each step is a play call, a stop or a check of a file (or a pause between calls); afterwards
// the tool waits until the last sound has been heard; with --no-wait it ends at once (cutting the
// sound off). No steps: plays nothing. Prints how long each call took, a failure the output
// reports, and with --which the system sound it would use.
#include "alert/pulsesoundoutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <thread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList steps = app.arguments().mid(1);
    const bool wait = !steps.removeAll(QStringLiteral("--no-wait"));
    if (steps.removeAll(QStringLiteral("--which"))) {
        const QString path = PulseSoundOutput::findSystemSound();
        std::printf("%s\n", path.isEmpty() ? "default" : qPrintable(path));
    }
    PulseSoundOutput output;
    QObject::connect(&output, &SoundOutput::outputFailed, [](const QString &reason) {
        std::fprintf(stderr, "output failed: %s\n", qPrintable(reason));
    });
    QObject::connect(&output, &SoundOutput::fileUnplayable,
                     [](const QString &path, const QString &reason) {
                         std::fprintf(stderr, "file unplayable: %s: %s\n", qPrintable(path),
                                      qPrintable(reason));
                     });
    for (const QString &step : steps) {
        QElapsedTimer timer;
        timer.start();
        if (step == u"system") {
            output.playSystemSound();
        } else if (step.startsWith(u"file:")) {
            output.playFile(step.mid(5));
        } else if (step == u"stop") {
            output.stop();
        } else if (step.startsWith(u"check:")) {
            output.checkFile(step.mid(6));
        } else if (step.startsWith(u"pause:")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step.mid(6).toInt()));
            continue;
        } else {
            std::fprintf(stderr, "usage: play-alert-sound [--no-wait] [--which] [file:PATH | "
                                 "system | stop | check:PATH | pause:MS]...\n");
            return 2;
        }
        std::fprintf(stderr, "%s: call returned after %.3f ms\n", qPrintable(step),
                     static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    if (wait && !(output.waitUntilIdle(std::chrono::seconds(20)) &&
                  output.waitUntilChecked(std::chrono::seconds(20)))) {
        std::fprintf(stderr, "sound output still busy; leaving it\n");
        return 1;
    }
    QCoreApplication::processEvents(); // failures come to this thread as events
    return 0;
}
