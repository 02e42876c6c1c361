#pragma once

#include "log/logstore.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// Finds a text in the log's lines and keeps track of every match, as the log grows, for a
// find bar to step through. A match lies within one line; matches do not overlap, each search
// going on behind the one before. Without regard to case, characters compare as QString does
// it case-insensitively. A filter on the lines' looks can leave lines out; with one, an empty
// text matches each line it lets through, as a whole.
//
// The lines are read as the store keeps them, as UTF-8 bytes, never turned into a QString
// each; a log of a week is searched on a worker thread over a snapshot of the store, and the
// counts come back in order, batch by batch, so the window never waits for the search.
//
// Whatever the text, the matches cost little: only runs of lines that hold matches are kept,
// with their counts, and a match's place is found again by searching its run, a few kilobytes
// of text, when it is asked for.
class LogSearch : public QObject
{
    Q_OBJECT

public:
    // Decides on the UI thread whether lines of a look can hold matches.
    using LookFilter = std::function<bool(LogLines::Look)>;

    // Which match becomes the current one when a search starts, given the positions in sight.
    enum class Choice {
        // The first match in sight; else the nearest one above; else the first below.
        Nearest,
        // The first match at or after the start of the view; else, wrapping, the first.
        Forward,
        // The last match before the end of the view; else, wrapping, the last.
        Backward,
    };
    struct Start
    {
        qint64 from = 0; // the positions in sight, [from, to)
        qint64 to = 0;
        Choice choice = Choice::Forward;
    };

    explicit LogSearch(const LogStore &store, QObject *parent = nullptr);
    ~LogSearch() override;

    // Searches the log for the text anew. The first match at or after the position (a
    // character position of the log) becomes the current one, or, when there is none after
    // it, the first of the log.
    void setPattern(const QString &pattern, Qt::CaseSensitivity sensitivity, qint64 from = 0);
    void setPattern(const QString &pattern, Qt::CaseSensitivity sensitivity, const Start &start);
    QString pattern() const { return m_pattern; }
    Qt::CaseSensitivity caseSensitivity() const { return m_sensitivity; }
    // Applies from the next setPattern(); an empty filter lets every line through.
    void setLookFilter(LookFilter filter);
    // Whether there is anything to find: a text, or a filter on the looks.
    bool isActive() const { return !m_pattern.isEmpty() || m_filterInUse; }
    // Stops searching and forgets every match, until the next setPattern().
    void stop();

    // Takes in the lines appended since the last call, and forgets every match after a clear.
    void update();

    // Matches found so far, in the order of the log.
    qsizetype count() const { return m_count; }
    qint64 matchStart(qsizetype index) const;
    qint64 matchEnd(qsizetype index) const;
    // The length of a match of the text; a line matched as a whole is as long as the line.
    qsizetype matchLength() const { return m_pattern.size(); }
    // Whether lines remain to be searched.
    bool isSearching() const
    {
        return m_worker.joinable() || (isActive() && m_searchedLines < m_store.lineCount());
    }

    // The index of the current match; -1 while there is none.
    qsizetype current() const { return m_current; }
    // Moves to the next or the previous match, wrapping at either end.
    void next();
    void previous();

    // The matches that overlap the range of positions [from, to), as start and end.
    std::vector<std::pair<qint64, qint64>> matchesWithin(qint64 from, qint64 to) const;

Q_SIGNALS:
    // The count changed, or all was forgotten.
    void matchesChanged();
    // Another match became the current one, or none is (current() -1).
    void currentChanged();
    // Every line of the log has been searched.
    void finished();

private:
    class Matcher;
    // Lines [firstLine, endLine) hold `count` matches, the first and the last line among them.
    struct Counted
    {
        qsizetype firstLine;
        qsizetype endLine;
        qsizetype count;
    };
    // A run of lines with matches, and the matches of all runs before it.
    struct Run
    {
        qsizetype firstLine;
        qsizetype endLine;
        qsizetype matchesBefore;
    };
    // The match starts of a run, found again on demand; a few are kept.
    struct Placed
    {
        qsizetype run = -1;
        std::vector<qint64> starts;
    };

    void forget();
    void startSearch();
    // Tells the worker to stop; a new search does not wait for it, the destructor does.
    void stopSearch();
    void joinStopped(bool all);
    void takeBatch(quint64 generation, const std::vector<Counted> &batch, qsizetype searchedTo,
                   bool last);
    void addCounted(const Counted &counted);
    void choose();
    void setCurrent(qsizetype index);
    bool accepts(LogLines::Look look) const;
    qsizetype runCount(qsizetype run) const;
    const std::vector<qint64> &startsOf(qsizetype run) const;
    // Matches known that start before the position.
    qsizetype matchesBefore(qint64 position) const;
    // Whether every line with a position before this one has been searched.
    bool searchedBefore(qint64 position) const;

    const LogStore &m_store;
    QString m_pattern;
    Qt::CaseSensitivity m_sensitivity = Qt::CaseInsensitive;
    LookFilter m_nextFilter;
    LookFilter m_filter;
    bool m_filterInUse = false;
    // What the filter said of each look so far; looks are numbered in the order they first
    // appear, anew after a clear.
    mutable std::vector<bool> m_lookAccepted;
    std::vector<Run> m_runs;
    qsizetype m_count = 0;
    mutable std::vector<Placed> m_placed;
    qsizetype m_searchedLines = 0; // lines from the start whose matches are all known
    quint64 m_clears = 0;          // the store's clear count the matches belong to
    quint64 m_generation = 0;      // tells the batches of an abandoned search from the present's
    qsizetype m_current = -1;
    bool m_choosing = false; // the current match is still to be chosen from m_start
    Start m_start;
    qsizetype m_choosingUntil = 0;      // lines present when the pattern was set
    std::shared_ptr<Matcher> m_matcher; // built for the pattern once, copied for the worker
    struct WorkerFlags
    {
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
    };
    std::thread m_worker;
    std::shared_ptr<WorkerFlags> m_flags;
    // Workers told to stop, each within a line of its text, until they are joined.
    std::vector<std::pair<std::thread, std::shared_ptr<WorkerFlags>>> m_stopped;
};
