/*
 * Lets a screen reader that is on the LogFocusRest widget read the log through it. Text, line and
 * word spans, attributes and geometry are passed on to the log's own accessible interface, while
 * the cursor and the selection come from the rest's caret, not from the log's selection. Cursor
 * offsets count within the log's reading window, as the log's interface counts them, so an offset
 * from one can be handed to the other as long as the window has not moved.
 */
#include "a11y/logfocusrestaccessible.h"

#include "logview/logcaret.h"
#include "logview/logfocusrest.h"
#include "logview/messagelog.h"

void LogFocusRestAccessible::install()
{
    installFor<LogFocusRest, LogFocusRestAccessible>();
}

LogFocusRestAccessible::LogFocusRestAccessible(LogFocusRest *rest) : ReadOnlyTextAccessible(rest) {}

LogFocusRest *LogFocusRestAccessible::rest() const
{
    // The cast holds because the constructor takes nothing but a LogFocusRest.
    return static_cast<LogFocusRest *>(widget());
}

QAccessibleInterface *LogFocusRestAccessible::logInterface() const
{
    // Looked up at each call rather than kept, as Qt's accessibility cache owns the interface;
    // callers must not delete it.
    return QAccessible::queryAccessibleInterface(&rest()->log());
}

QAccessibleTextInterface *LogFocusRestAccessible::logText() const
{
    // Callers use the result unchecked, so the log's interface has to offer text, as LogAccessible
    // does.
    return logInterface()->textInterface();
}

QString LogFocusRestAccessible::text(QAccessible::Text t) const
{
    // The log's own name and description, so that both are set in one place.
    if (t == QAccessible::Name || t == QAccessible::Description)
        return logInterface()->text(t);
    // The content is read by ranges through the overload below, never as one value.
    if (t == QAccessible::Value)
        return {};
    return QAccessibleWidget::text(t);
}

QString LogFocusRestAccessible::text(int startOffset, int endOffset) const
{
    return logText()->text(startOffset, endOffset);
}

int LogFocusRestAccessible::characterCount() const
{
    return logText()->characterCount();
}

QString LogFocusRestAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    return logText()->textAtOffset(offset, boundaryType, startOffset, endOffset);
}

QString LogFocusRestAccessible::textBeforeOffset(int offset,
                                                 QAccessible::TextBoundaryType boundaryType,
                                                 int *startOffset, int *endOffset) const
{
    // With nothing before the offset, both ends come back as -1 with an empty text.
    return logText()->textBeforeOffset(offset, boundaryType, startOffset, endOffset);
}

QString LogFocusRestAccessible::textAfterOffset(int offset,
                                                QAccessible::TextBoundaryType boundaryType,
                                                int *startOffset, int *endOffset) const
{
    return logText()->textAfterOffset(offset, boundaryType, startOffset, endOffset);
}

QString LogFocusRestAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    return logText()->attributes(offset, startOffset, endOffset);
}

void LogFocusRestAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !rest()->caret().hasSelection())
        return;
    const auto [start, end] = rest()->caret().selection();
    *startOffset = int(std::min<qint64>(start, INT_MAX));
    *endOffset = int(std::min<qint64>(end, INT_MAX));
}

int LogFocusRestAccessible::selectionCount() const
{
    // At most one selection, so 0 is the only index that selection() answers.
    return rest()->caret().hasSelection() ? 1 : 0;
}

// A screen reader's requests to change the selection are ignored, here and in the two methods
// below.
void LogFocusRestAccessible::addSelection(int, int) {}

void LogFocusRestAccessible::removeSelection(int) {}

void LogFocusRestAccessible::setSelection(int, int, int) {}

// In the offsets of the log's reading window. The caret's moves show its line, which brings the
// window along; a caret the window has not followed (on the newest line while the window stayed
// with a find's match) brings it along when asked for, so that its line is always there to read.
int LogFocusRestAccessible::cursorPosition() const
{
    MessageLog &log = rest()->log();
    const qint64 caret = rest()->caret().position();
    const LogReadingWindow &reading = log.readingWindow();
    // The window's end is exclusive: with a window from 1000 to 5000, a caret at 4999 is inside
    // and one at 5000 moves the window.
    if (caret < reading.start(log.store()) || caret >= reading.end(log.store()))
        log.keepReadable(caret);
    return reading.offsetOf(log.store(), caret);
}

void LogFocusRestAccessible::setCursorPosition(int position)
{
    const MessageLog &log = rest()->log();
    // The offset is turned into a log position before the caret moves, since the move can shift
    // the window it counts in.
    rest()->moveCaretTo(log.readingWindow().positionOf(log.store(), position));
}

QRect LogFocusRestAccessible::characterRect(int offset) const
{
    // Already in screen coordinates, mapped from the log's viewport, so this widget's own place
    // must not be added.
    return logText()->characterRect(offset);
}

int LogFocusRestAccessible::offsetAtPoint(const QPoint &point) const
{
    return logText()->offsetAtPoint(point);
}

void LogFocusRestAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    logText()->scrollToSubstring(startIndex, endIndex);
}
