#pragma once

#include "a11y/readonlytextaccessible.h"

class LogFocusRest;

// The focus sink as a screen reader meets it: the message log, read-only text of many lines,
// named as the log is, with a caret of its own that stands at the start of a line. Text,
// boundaries and attributes are the log's own answers.
class LogFocusRestAccessible : public ReadOnlyTextAccessible
{
public:
    // Makes every focus sink of the program answer through this interface.
    static void install();

    explicit LogFocusRestAccessible(LogFocusRest *rest);

    QString text(QAccessible::Text t) const override;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // The log's mouse selection is not the reader's: a selection reported here would have a
    // screen reader speak it in place of the line the caret moved to. Only what the reader
    // selected with Shift along the caret's line is.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

private:
    LogFocusRest *rest() const;
    QAccessibleInterface *logInterface() const;
    QAccessibleTextInterface *logText() const;
};
