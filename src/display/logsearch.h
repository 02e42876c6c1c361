#pragma once

#include "display/logstore.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// Finds a text in the log's lines and keeps the place of every match, as the log grows, for a
// find bar to step through. A match lies within one line; matches do not overlap, each search
// going on behind the one before. Without regard to case, characters compare as QString does
// it case-insensitively.
//
// The lines are read as the store keeps them, as UTF-8 bytes, never turned into a QString
// each; a log of a week is searched on a worker thread over a snapshot of the store, and the
// matches come back in order, batch by batch, so the window never waits for the search.
class LogSearch : public QObject
{
    Q_OBJECT

public:
    explicit LogSearch(const LogStore &store, QObject *parent = nullptr);
    ~LogSearch() override;

    // Searches the log for the text anew. The first match at or after the position (a
    // character position of the log) becomes the current one, or, when there is none after
    // it, the first of the log.
    void setPattern(const QString &pattern, Qt::CaseSensitivity sensitivity, qint64 from = 0);
    QString pattern() const { return m_pattern; }
    Qt::CaseSensitivity caseSensitivity() const { return m_sensitivity; }

    // Takes in the lines appended since the last call, and forgets every match after a clear.
    void update();

    // Matches found so far, in the order of the log; each as long as the pattern.
    qsizetype count() const { return qsizetype(m_matches.size()); }
    qint64 matchStart(qsizetype index) const { return m_matches.at(std::size_t(index)); }
    qsizetype matchLength() const { return m_pattern.size(); }
    // Whether lines remain to be searched.
    bool isSearching() const
    {
        return m_worker.joinable() || m_searchedLines < m_store.lineCount();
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

private:
    class Matcher;
    void startSearch();
    void stopSearch();
    void takeBatch(quint64 generation, std::vector<qint64> batch, qsizetype searchedTo, bool last);
    void chooseFirst();
    void setCurrent(qsizetype index);

    const LogStore &m_store;
    QString m_pattern;
    Qt::CaseSensitivity m_sensitivity = Qt::CaseInsensitive;
    std::vector<qint64> m_matches;
    qsizetype m_searchedLines = 0; // lines from the start whose matches are all known
    quint64 m_clears = 0;          // the store's clear count the matches belong to
    quint64 m_generation = 0;      // tells the batches of an abandoned search from the present's
    qsizetype m_current = -1;
    bool m_choosing = false; // the first match from m_from is still to be chosen
    qint64 m_from = 0;
    qsizetype m_choosingUntil = 0;      // lines present when the pattern was set
    std::shared_ptr<Matcher> m_matcher; // built for the pattern once, copied for the worker
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_stop;
};
