#pragma once

#include <QPlainTextDocumentLayout>

// The log's text layout. Lines the decoder sends wrap at word boundaries as usual; a line too
// long for anyone to read (a hostile or broken sender's, up to a whole datagram) wraps at any
// character instead. Word wrapping falls back to breaking anywhere only after searching the rest
// of an unbroken word for every row, which for such a line costs seconds of a frozen window;
// breaking anywhere from the start costs milliseconds and shows the same characters.
class LogDocumentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    // From this length on (about forty rows of the log) a line wraps at any character.
    static constexpr int LongLineLength = 2000;

    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // Every path to a block's layout, the view's painting and scrolling included, asks for its
    // bounding rectangle first; a long line is laid out here before the base class would.
    QRectF blockBoundingRect(const QTextBlock &block) const override;

private:
    void layOutAnywhere(const QTextBlock &block) const;
};
