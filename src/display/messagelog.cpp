#include "display/messagelog.h"

#include "display/loglayout.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The text cursor turns these into the start of a new row (or, for the line separator, a
// forced break inside one), which would show one message as several lines. Each stands in the
// log as a visible picture of itself, one character for one, so the line keeps its length and
// its colour range.
QChar visibleBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // line tabulation
    case 0x000C: // form feed
    case 0x000D: // carriage return
        return QChar(0x2400 + c.unicode());
    case 0x0085: // next line
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
        return QChar(0x2424); // symbol for newline
    case 0xFDD0: // the document's own frame marks
    case 0xFDD1:
        return QChar(QChar::ReplacementCharacter);
    default:
        return c;
    }
}

QString oneRow(QString line)
{
    for (QChar &c : line)
        c = visibleBreak(c);
    return line;
}

} // namespace

MessageLog::MessageLog(QWidget *parent) : QPlainTextEdit(parent)
{
    auto *log = new QTextDocument(this);
    log->setDocumentLayout(new LogDocumentLayout(log));
    log->setDefaultFont(font());
    setDocument(log);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A day's log runs to hundreds of thousands of lines; an undo history would double its
    // memory for nothing, since the user cannot edit.
    setUndoRedoEnabled(false);
}

void MessageLog::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // The document keeps the font it was created with; the log's lines are to be shown in the
    // font the log has, also when it comes from the window only after construction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        document()->setDefaultFont(font());
}

void MessageLog::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void MessageLog::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusEntered();
}

void MessageLog::addColoredLine(const QString &line, const QColor &text, const QColor &background,
                                qint16 pointSize)
{
    // Only what differs from the log's defaults goes into the format, so the face and style
    // stay the window's font.
    QTextCharFormat format;
    format.setForeground(text);
    format.setBackground(background);
    if (pointSize > 0)
        format.setFontPointSize(pointSize);
    appendLine(line, format);
}

void MessageLog::addPlainLine(const QString &line)
{
    appendLine(line, QTextCharFormat());
}

void MessageLog::appendLine(const QString &line, const QTextCharFormat &format)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The caret normally waits at the end and moves along with the insertion; only when the user
    // has put it elsewhere (a click, a selection) is it brought back behind the newest line.
    const bool caretAtEnd = textCursor().position() == cursor.position();
    // One edit block: the layout and the view catch up once per line, not once per step.
    cursor.beginEditBlock();
    cursor.insertText(oneRow(line), format);
    // The line break carries the default format, so the colour ends with the line's characters
    // and the next line starts from the defaults.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();
    if (!caretAtEnd || textCursor().hasSelection())
        setTextCursor(cursor);
    // Back to the end, also when the user had scrolled away. Scrolling the bar rather than
    // asking for the caret to be made visible avoids laying out the new line before it is
    // painted, and never stops a partial row short of the end.
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString MessageLog::text() const
{
    return toPlainText();
}

LogCharAttributes MessageLog::attributesAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return {};
    QTextCharFormat format;
    const int lineBreak = block.position() + block.length() - 1;
    if (position >= lineBreak) {
        // A block's own character format is the one of the line break in front of it.
        const QTextBlock next = block.next();
        if (!next.isValid())
            return {};
        format = next.charFormat();
    } else {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.contains(position)) {
                format = fragment.charFormat();
                break;
            }
        }
    }
    LogCharAttributes attributes;
    attributes.fontFamily = format.hasProperty(QTextFormat::FontFamilies)
                                ? format.fontFamilies().toStringList().value(0)
                                : document()->defaultFont().family();
    if (format.hasProperty(QTextFormat::FontPointSize))
        attributes.pointSize = format.fontPointSize();
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        attributes.textColour = format.foreground().color();
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        attributes.background = format.background().color();
    return attributes;
}
