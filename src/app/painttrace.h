#pragma once

#include <QObject>
#include <QString>

class MessageLog;
class QLabel;
class TMainForm;

// What the window has put on the screen and when, for measuring it from outside (such as
// bench/busy_decoder.sh): each paint of the log and of the clock appends a line to a file once
// the paint is done, its time on the monotonic clock (CLOCK_MONOTONIC, in nanoseconds):
//     log <ns> <lines up to and including the last one in sight>
//     clock <ns> <the clock's text>
// The program makes one only when the environment variable MIRELOX_PAINT_TRACE names the file;
// without it nothing is installed and the window pays nothing.
class PaintTrace : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *Variable = "MIRELOX_PAINT_TRACE";

    // Traces the window's log and clock into the file the variable names, if it names one.
    static void installFromEnvironment(TMainForm &window);

    // Appends to the file at path; isOpen() is false when it cannot be opened.
    PaintTrace(MessageLog &log, QLabel &clock, const QString &path, QObject *parent = nullptr);
    ~PaintTrace() override;
    PaintTrace(const PaintTrace &) = delete;
    PaintTrace &operator=(const PaintTrace &) = delete;

    bool isOpen() const { return m_file >= 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void write(const QByteArray &line) const;

    MessageLog &m_log;
    QLabel &m_clock;
    int m_file = -1;
    bool m_painting = false;
};
