#pragma once

#include <QColor>
#include <QPlainTextEdit>

// The scrolling message log: read-only, wraps long lines, never keeps the keyboard focus.
class MessageLog : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MessageLog(QWidget *parent = nullptr);

    // Appends the line as plain text, followed by a line break; text and background colour and
    // the point size apply to exactly the line's own characters.
    void addColoredLine(const QString &line, const QColor &text, const QColor &background,
                        qint16 pointSize);
    // Appends the line in the log's default attributes.
    void addPlainLine(const QString &line);

Q_SIGNALS:
    void doubleClicked();
    void focusEntered();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
};

// The log's coloured append, as the reception calls it.
inline void AddColoredLine(MessageLog &log, const QString &line, const QColor &text,
                           const QColor &background, qint16 pointSize)
{
    log.addColoredLine(line, text, background, pointSize);
}
