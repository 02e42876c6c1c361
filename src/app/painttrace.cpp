#include "app/painttrace.h"

#include "app/mainform.h"
#include "logview/messagelog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

void PaintTrace::installFromEnvironment(TMainForm &window)
{
    const QString path = qEnvironmentVariable(Variable);
    if (path.isEmpty())
        return;
    auto *trace = new PaintTrace(*window.Memo, *window.TimeLabel, path, &window);
    if (!trace->isOpen()) {
        std::fprintf(stderr, "mirelox-monitor: %s: cannot write to %s\n", Variable,
                     qPrintable(path));
        delete trace;
    }
}

PaintTrace::PaintTrace(MessageLog &log, QLabel &clock, const QString &path, QObject *parent)
    : QObject(parent), m_log(log), m_clock(clock)
{
    m_file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                    0600);
    if (m_file < 0)
        return;
    m_log.viewport()->installEventFilter(this);
    m_clock.installEventFilter(this);
}

PaintTrace::~PaintTrace()
{
    if (m_file >= 0)
        ::close(m_file);
}

bool PaintTrace::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || m_painting)
        return false;
    // The paint is done here, through the widget's other filters and its own handler, so that
    // the time written is when the widget has drawn, not when it was asked to.
    m_painting = true;
    QCoreApplication::sendEvent(watched, event);
    m_painting = false;
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    const qint64 now = qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    if (watched == &m_clock) {
        write("clock " + QByteArray::number(now) + ' ' + m_clock.text().toUtf8() + '\n');
    } else {
        const auto [from, to] = m_log.positionsInSight();
        const qsizetype shown = to > from ? m_log.lineAt(to - 1) + 1 : 0;
        write("log " + QByteArray::number(now) + ' ' + QByteArray::number(shown) + '\n');
    }
    return true;
}

void PaintTrace::write(const QByteArray &line) const
{
    // One write a line with O_APPEND: a reader polling the file never sees half a line.
    [[maybe_unused]] const ssize_t written = ::write(m_file, line.constData(), size_t(line.size()));
}
