#pragma once

#include "a11y/readonlytextaccessible.h"

class MessageLog;

// The log as a screen reader sees it: read-only text of many lines, its name and description
// from the widget, any range of it on request and the new lines as they come. The view paints
// its text itself, so nothing of this comes from a text widget. The text is the log's reading
// window, a run of whole lines around the reader's place (see LogReadingWindow), so that no
// answer costs more with a longer log and every offset fits an int.
class LogAccessible : public ReadOnlyTextAccessible
{
public:
    // Makes every log of the program answer through this interface.
    static void install();

    explicit LogAccessible(MessageLog *log);

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;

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
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    using QAccessibleWidget::text;

private:
    MessageLog *log() const;
    int offsetOf(qint64 position) const;
    qint64 positionOf(int offset) const;
    // The span of the given kind around a position, as [start, end).
    std::pair<int, int> span(int offset, QAccessible::TextBoundaryType boundaryType) const;
};
