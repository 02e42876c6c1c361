#include "a11y/logaccessible.h"

#include "logview/messagelog.h"

#include <QFontInfo>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>

void LogAccessible::install()
{
    installFor<MessageLog, LogAccessible>();
}

LogAccessible::LogAccessible(MessageLog *log) : ReadOnlyTextAccessible(log) {}

MessageLog *LogAccessible::log() const
{
    return static_cast<MessageLog *>(widget());
}

// Offsets are the reading window's (see LogReadingWindow), positions the log's.
int LogAccessible::offsetOf(qint64 position) const
{
    return log()->readingWindow().offsetOf(log()->store(), position);
}

qint64 LogAccessible::positionOf(int offset) const
{
    return log()->readingWindow().positionOf(log()->store(), offset);
}

int LogAccessible::characterCount() const
{
    return log()->readingWindow().characterCount(log()->store());
}

QString LogAccessible::text(int startOffset, int endOffset) const
{
    // Only the lines the range is on are read, and never more than the window's.
    const qint64 from = positionOf(startOffset);
    return log()->text(from, std::max(from, positionOf(endOffset)));
}

std::pair<int, int> LogAccessible::span(int offset,
                                        QAccessible::TextBoundaryType boundaryType) const
{
    const MessageLog *l = log();
    const int count = characterCount();
    if (offset < 0 || offset >= count)
        return {offset, offset};
    if (boundaryType == QAccessible::NoBoundary)
        return {0, count};
    if (boundaryType == QAccessible::CharBoundary) {
        // A character outside the BMP takes two positions and is never handed out by halves.
        const QString around = text(offset - 1, offset + 2);
        const int at = offset > 0 ? 1 : 0;
        if (at > 0 && around.at(at).isLowSurrogate() && around.at(at - 1).isHighSurrogate())
            return {offset - 1, offset + 1};
        const bool pair = around.size() > at + 1 && around.at(at).isHighSurrogate() &&
                          around.at(at + 1).isLowSurrogate();
        return {offset, offset + (pair ? 2 : 1)};
    }
    // The window holds whole lines, so a line's span is inside it.
    const qsizetype line = l->lineAt(positionOf(offset));
    const int lineStart = offsetOf(l->lineStart(line));
    const int lineEnd = offsetOf(l->lineStart(line + 1));
    if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary)
        return {lineStart, lineEnd};
    // Words and sentences never run past the end of a line.
    const QString text = l->lineText(line) + u'\n';
    QTextBoundaryFinder finder(boundaryType == QAccessible::WordBoundary
                                   ? QTextBoundaryFinder::Word
                                   : QTextBoundaryFinder::Sentence,
                               text);
    finder.setPosition(offset - lineStart);
    const int end = finder.toNextBoundary() < 0 ? int(text.size()) : finder.position();
    finder.setPosition(offset - lineStart);
    const int start = finder.isAtBoundary() ? offset - lineStart
                                            : std::max<qsizetype>(0, finder.toPreviousBoundary());
    return {lineStart + start, lineStart + end};
}

QString LogAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                    int *startOffset, int *endOffset) const
{
    const auto [start, end] = span(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

// As Qt's text widgets answer: the item that ends where the one at the offset begins; at the
// end of the text, the last item.
QString LogAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    const int before = span(offset, boundaryType).first - 1;
    if (offset <= 0 || offset > characterCount() || before < 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return textAtOffset(before, boundaryType, startOffset, endOffset);
}

QString LogAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                       int *startOffset, int *endOffset) const
{
    const int after = span(offset, boundaryType).second;
    if (after >= characterCount() || after <= offset) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return textAtOffset(after, boundaryType, startOffset, endOffset);
}

void LogAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    const auto [anchor, cursor] = log()->selectionRange();
    *startOffset = offsetOf(std::min(anchor, cursor));
    *endOffset = offsetOf(std::max(anchor, cursor));
}

// A selection outside the window is none of the reader's text.
int LogAccessible::selectionCount() const
{
    if (!log()->hasSelection())
        return 0;
    const auto [anchor, cursor] = log()->selectionRange();
    return offsetOf(std::min(anchor, cursor)) < offsetOf(std::max(anchor, cursor)) ? 1 : 0;
}

void LogAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void LogAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        log()->setSelection(0, 0);
}

void LogAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        log()->setSelection(positionOf(startOffset), positionOf(endOffset));
}

int LogAccessible::cursorPosition() const
{
    return offsetOf(log()->selectionRange().second);
}

void LogAccessible::setCursorPosition(int position)
{
    log()->setSelection(positionOf(position), positionOf(position));
}

QRect LogAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset > characterCount())
        return {};
    const QRect inView = log()->characterRect(positionOf(offset));
    if (inView.isEmpty())
        return {};
    return QRect(log()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

int LogAccessible::offsetAtPoint(const QPoint &point) const
{
    return offsetOf(log()->positionAt(log()->viewport()->mapFromGlobal(point)));
}

void LogAccessible::scrollToSubstring(int startIndex, int)
{
    log()->verticalScrollBar()->setValue(int(log()->lineAt(positionOf(startIndex))));
}

// Runs as Qt's text widgets give them: a line's characters share one run, its line break is a
// run of its own in the log's defaults. A screen reader speaks a line run by run, so a run must
// reach to the line's end.
QString LogAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    const MessageLog *l = log();
    if (offset < 0 || offset >= characterCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const qsizetype line = l->lineAt(positionOf(offset));
    const int lineStart = offsetOf(l->lineStart(line));
    const int breakAt = offsetOf(l->lineStart(line) + l->store().length(line));
    if (offset < breakAt) {
        *startOffset = lineStart;
        *endOffset = breakAt;
    } else {
        *startOffset = breakAt;
        *endOffset = breakAt + 1;
    }
    const LogCharAttributes attributes = l->attributesAt(positionOf(offset));
    const auto rgb = [](const QColor &colour) {
        return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    };
    // The view paints black on white whatever the desktop's scheme.
    const QColor text = attributes.textColour.isValid() ? attributes.textColour : QColor(Qt::black);
    const QColor background =
        attributes.background.isValid() ? attributes.background : QColor(Qt::white);
    const qreal points = attributes.pointSize > 0 ? attributes.pointSize : QFontInfo(l->font()).pointSizeF();
    QString family = attributes.fontFamily;
    family.remove(u'"').remove(u';').remove(u':');
    return QStringLiteral("background-color:%1;color:%2;font-family:\"%3\";font-size:%4pt;")
        .arg(rgb(background), rgb(text), family, QString::number(points));
}
