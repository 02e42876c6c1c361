/*
 * Opens the main window on a clock the test holds and reads its log back as comparable values.
 * Monitor shows and activates the window on construction, then drives it through its own port
 * field and button. logLine folds one line's text and character attributes into a LogLine, and
 * logLines and logTexts apply it to the whole log.
 */
#pragma once

#include "app/mainform.h"
#include "logview/messagelog.h"
#include "support/manualclock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// One monitor window on a clock the test moves, shown and past its first activation.
struct Monitor
{
    // Must stay declared before form: members are initialised in declaration order, and form is
    // built from this pointer.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TMainForm form{clock};

    Monitor()
    {
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            qWarning("monitor window did not become active");
    }

    void startOn(quint16 port, const QString &prefix = {})
    {
        form.PortEdit->setText(prefix + QString::number(port));
        form.StartButton->click();
    }
    void press() { form.StartButton->click(); }

    QString banner() const { return form.TopLabel->text(); }
    QColor bannerColour() const { return form.TopLabel->palette().color(QPalette::Window); }
};

// One line of the log as the user sees it.
struct LogLine
{
    QString text;
    QColor foreground; // invalid where the line keeps the log's default attributes
    QColor background;
    qreal pointSize = 0;
    bool uniform = true; // every character carries the same attributes

    friend bool operator==(const LogLine &, const LogLine &) = default;
};

inline LogLine logLine(const MessageLog &log, qsizetype i)
{
    LogLine line{log.lineText(i), {}, {}, 0, true};
    const qint64 start = log.lineStart(i);
    const LogCharAttributes first = log.attributesAt(start);
    // An empty line has no character of its own at start, so its colours stay invalid and its size
    // 0.
    if (!line.text.isEmpty()) {
        line.foreground = first.textColour;
        line.background = first.background;
        line.pointSize = first.pointSize;
    }
    // The first character is the reference, so a line of one character skips the loop and stays
    // uniform.
    for (qint64 at = start + 1; at < start + line.text.size(); ++at) {
        const LogCharAttributes other = log.attributesAt(at);
        if (other.textColour != line.foreground || other.background != line.background)
            line.uniform = false;
    }
    return line;
}

inline QList<LogLine> logLines(const MessageLog &log)
{
    QList<LogLine> lines;
    for (qsizetype i = 0; i < log.lineCount(); ++i)
        lines << logLine(log, i);
    return lines;
}

inline QStringList logTexts(const MessageLog &log)
{
    QStringList texts;
    for (const LogLine &line : logLines(log))
        texts << line.text;
    return texts;
}
