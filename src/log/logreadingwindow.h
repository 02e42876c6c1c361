#pragma once

#include "log/logstore.h"

#include <optional>

// The part of the log a screen reader is given as its text. A reader asks for the whole text
// (Orca's flat review does, for each text on screen) and counts positions in int, so a log of
// millions of lines cannot be its text: the reader gets a run of whole lines of the log instead,
// and its offset 0 is the start of the run's first line.
//
// The rule:
// - The run holds the reader's place: the line a caret key, an alert step or a find last showed,
//   or, once that is the newest line, the newest line as lines come.
// - While it holds the place it stays where it is, so offsets a reader was given keep their
//   meaning. Placed afresh (the place left it), it takes the place's line and up to half the
//   budget of older lines before it, then newer lines up to the budget; at the newest line it
//   ends with the newest line and takes older lines up to the budget.
// - A run that reaches the newest line takes the lines that come, at the end, where they move no
//   offset. Once it has grown to twice the budget its oldest lines leave in one step, down to
//   the budget (never the reader's place), so that offsets move seldom; if the place keeps them,
//   the run stops taking new lines until the reader moves.
//
// So every answer is built from at most twice the budget of characters and one line, whatever
// the log's size, and the newest line is always there to read as soon as the reader goes to it. Each move of the run is reported as the text it removed and
// took, for the reader to keep its copy.
class LogReadingWindow
{
public:
    // Tens of thousands of characters: a thousand ordinary lines around the reader's place,
    // or one of the longest, built in a millisecond and small on the bus.
    static constexpr qint64 DefaultBudget = qint64(1) << 16;

    explicit LogReadingWindow(qint64 budget = DefaultBudget);

    qint64 budget() const { return m_budget; }

    // The run's lines [first, end) in the lines given, and their positions [start, end).
    qsizetype firstLine() const { return m_first; }
    qsizetype endLine(const LogLines &lines) const;
    qint64 start(const LogLines &lines) const;
    qint64 end(const LogLines &lines) const;
    // Whether the run takes the lines that come.
    bool followsNewest() const { return m_follow; }

    int characterCount(const LogLines &lines) const;
    // The reader's offset of a log position, the run's nearer end for one outside it.
    int offsetOf(const LogLines &lines, qint64 position) const;
    // The log position of a reader's offset, clamped to the run.
    qint64 positionOf(const LogLines &lines, int offset) const;

    // What a move did: the run's positions before and after it.
    struct Move
    {
        qint64 oldStart = 0;
        qint64 oldEnd = 0;
        qint64 newStart = 0;
        qint64 newEnd = 0;
    };
    // Makes the line of the position the reader's place (the newest line when the position is
    // at or past the log's end), placing the run afresh if it does not hold it.
    std::optional<Move> hold(const LogLines &lines, qint64 position);
    // The oldest lines leave a run grown past twice the budget; see the rule above.
    std::optional<Move> trim(const LogLines &lines);
    // An empty log: the run starts again at the newest line.
    void reset();

private:
    void placeAround(const LogLines &lines, qsizetype line);
    void placeAtNewest(const LogLines &lines);
    // The first line of a run that ends with the log's newest line and holds at most the budget,
    // or the newest line alone.
    qsizetype firstForNewest(const LogLines &lines) const;

    qint64 m_budget;
    qsizetype m_first = 0;
    qsizetype m_end = 0;   // the run's end while it does not follow the newest line
    bool m_follow = true;
    qsizetype m_place = 0; // the reader's line, when not the newest
    bool m_placeIsNewest = true;
};
