// Renders the main window, as it stands after its first activation, to a PNG file, so the
// window can be looked at on a machine without a display:
//     QT_QPA_PLATFORM=offscreen build/tools/render-window window.png
#include "app/mainform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window.png");

    TMainForm window;
    window.show();
    window.activateWindow();
    // Let the first activation run and the first clock tick land before taking the picture.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1200)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.grab().save(out)) {
        std::fprintf(stderr, "render-window: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
