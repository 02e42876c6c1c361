#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QString>

// What one character of the log carries, read back independently of the widget behind the log.
struct LogCharAttributes
{
    QString fontFamily;  // face the character is drawn in
    qreal pointSize = 0; // 0: the log's own font size
    QColor textColour;   // invalid: the log's own text colour
    QColor background;   // invalid: no background of its own, the log's white shows through

    friend bool operator==(const LogCharAttributes &, const LogCharAttributes &) = default;
};

// The scrolling message log: read-only, wraps long lines, and grows without limit until cleared.
// Lines go in as plain text, never as markup, so whatever the decoder sends shows verbatim;
// characters that would break a line show as pictures of themselves, so one line stays one row.
// Every append returns the view to the newest line; between appends the user may scroll back.
class MessageLog : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MessageLog(QWidget *parent = nullptr);

    // Appends the line followed by a line break; text and background colour and the point size
    // (when above 0) apply to exactly the line's own characters, not to the line break.
    void addColoredLine(const QString &line, const QColor &text, const QColor &background,
                        qint16 pointSize);
    // Appends the line, followed by a line break, in the log's default attributes.
    void addPlainLine(const QString &line);
    // Removing every line is QPlainTextEdit::clear().

    // Read-back: the whole text (every line followed by '\n'), and the attributes of the
    // character at a position counted from 0 with one position per line break.
    QString text() const;
    LogCharAttributes attributesAt(int position) const;

Q_SIGNALS:
    void doubleClicked();
    void focusEntered();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void appendLine(const QString &line, const QTextCharFormat &format);
};

// The log's coloured append, as the reception calls it.
inline void AddColoredLine(MessageLog &log, const QString &line, const QColor &text,
                           const QColor &background, qint16 pointSize)
{
    log.addColoredLine(line, text, background, pointSize);
}
