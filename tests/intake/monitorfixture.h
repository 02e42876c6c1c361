#pragma once

#include "app/mainform.h"
#include "display/messagelog.h"
#include "support/manualclock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

// One monitor window on a clock the test moves, shown and past its first activation.
struct Monitor
{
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

inline QList<LogLine> logLines(const MessageLog &log)
{
    QList<LogLine> lines;
    for (QTextBlock block = log.document()->firstBlock(); block.isValid(); block = block.next()) {
        if (!block.next().isValid() && block.text().isEmpty())
            break; // the empty block behind the last line break
        LogLine line{block.text(), {}, {}, 0, true};
        bool first = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QColor fg = format.hasProperty(QTextFormat::ForegroundBrush)
                                  ? format.foreground().color()
                                  : QColor();
            const QColor bg = format.hasProperty(QTextFormat::BackgroundBrush)
                                  ? format.background().color()
                                  : QColor();
            if (first) {
                line.foreground = fg;
                line.background = bg;
                line.pointSize = format.fontPointSize();
                first = false;
            } else if (fg != line.foreground || bg != line.background) {
                line.uniform = false;
            }
        }
        lines << line;
    }
    return lines;
}

inline QStringList logTexts(const MessageLog &log)
{
    QStringList texts;
    for (const LogLine &line : logLines(log))
        texts << line.text;
    return texts;
}
