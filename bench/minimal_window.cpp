// The yardstick for the monitor's start-up: a bare Qt Widgets window of the monitor's size with
// one label that shows the time, updated every second. bench/startup.sh starts it beside the
// monitor.
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.setFixedSize(341, 434);
    QLabel clock(&window);
    clock.setGeometry(8, 404, 325, 22);
    clock.setAlignment(Qt::AlignCenter);
    const auto showTime = [&clock] {
        const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        clock.setText(now);
        clock.setAccessibleName(now);
    };
    showTime();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &clock, showTime);
    tick.start(1000);
    window.show();
    return app.exec();
}
