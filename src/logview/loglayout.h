#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

// How one line of the log is broken into rows at the view's width. Lines the decoder sends wrap
// at word boundaries as usual; a line too long for anyone to read (a hostile or broken sender's,
// up to a whole datagram) wraps at any character instead. Word wrapping falls back to breaking
// anywhere only after searching the rest of an unbroken word for every row, which for such a
// line costs seconds of a frozen window; breaking anywhere from the start costs milliseconds and
// shows the same characters.
//
// Shaping is what the text engine spends most on, and for some text far more than in proportion
// to its length: one letter followed by thousands of combining marks is one cluster whose marks
// are placed against each other, a tenth of a second for a datagram's worth, and as much again
// to draw it. A long line is therefore shaped only where its script cannot do without (Latin,
// and marks on it, are drawn glyph by glyph), and in pieces of a bounded length, so that no run
// handed to the shaper is longer than a piece. The characters and their colours stay the same;
// only how marks and joined letters sit on each other may differ at a piece's edge.
namespace LogLayout {

// From this length on (about forty rows of the log) a line wraps at any character.
inline constexpr int LongLineLength = 2000;
// Longest run of a long line that is shaped as one.
inline constexpr int ShapedPieceLength = 128;
// Space between the view's edges and its text, as a text document leaves it.
inline constexpr int Margin = 4;

// The line laid out in rows no wider than width, the first row's top at 0; the text is drawn
// in the given colours over exactly its own characters (invalid colours: none of its own).
std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font, qreal width,
                                    const QColor &foreground, const QColor &background);

// Height of the rows, spaced as a plain text document spaces them.
qreal height(const QTextLayout &layout);

} // namespace LogLayout
