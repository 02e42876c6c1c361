#include "log/logsearch.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A search on the UI thread at once, below this many characters: it takes well under a
// millisecond and spares a thread.
constexpr qint64 InlineCharacters = 1 << 20;
// A batch handed back by the worker ends after this many lines or characters, whichever comes
// first, so that long lines report their progress as often as short ones.
constexpr qsizetype BatchLines = 1 << 16;
constexpr qint64 BatchCharacters = 1 << 22;
// Lines with matches are counted in runs of about this many characters: few enough runs to
// cost nothing beside the log, short enough to search one again at once to place its matches.
constexpr qint64 RunCharacters = 1 << 14;
// Runs whose match places are kept: the current match's, and those of the lines in sight.
constexpr std::size_t PlacedKept = 4;
// Looks the store can number.
constexpr std::size_t LookCount = std::size_t(1) << (8 * sizeof(LogLines::Look));

// Eight bytes at a time: this runs over every byte of the log in a search without regard to
// case.
bool isAscii(QByteArrayView bytes)
{
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    quint64 any = 0;
    for (; end - at >= 8; at += 8) {
        quint64 word = 0;
        std::memcpy(&word, at, 8);
        any |= word;
    }
    for (; at < end; ++at)
        any |= static_cast<unsigned char>(*at);
    return (any & 0x8080808080808080ULL) == 0;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// UTF-16 characters of UTF-8 bytes: one for each byte that starts a character, two for one
// outside the Basic Multilingual Plane.
qsizetype utf16Length(QByteArrayView bytes)
{
    qsizetype length = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        length += (b & 0xC0) != 0x80;
        length += b >= 0xF0;
    }
    return length;
}

} // namespace

// Finds the pattern in one line's bytes. Where bytes can be compared, as they always can with
// regard to case, and without it for an ASCII pattern in an ASCII line, a Boyer-Moore-Horspool
// search skips along the bytes; otherwise the line is decoded into a buffer kept for all lines
// and QString's own case-insensitive search decides.

class LogSearch::Matcher
{
public:
    Matcher(const QString &pattern, Qt::CaseSensitivity sensitivity)
        : m_pattern(pattern), m_sensitivity(sensitivity),
          m_bytewise(sensitivity == Qt::CaseSensitive || isAscii(pattern))
    {
        for (std::size_t b = 0; b < m_fold.size(); ++b) {
            auto folded = static_cast<unsigned char>(b);
            if (sensitivity == Qt::CaseInsensitive && b >= 'A' && b <= 'Z')
                folded = static_cast<unsigned char>(b - 'A' + 'a');
            m_fold[b] = folded;
        }
        const QByteArray bytes = pattern.toUtf8();
        m_needle.reserve(std::size_t(bytes.size()));
        for (const char c : bytes)
            m_needle.push_back(m_fold[static_cast<unsigned char>(c)]);
        const std::size_t n = m_needle.size();
        m_skip.fill(n);
        for (std::size_t i = 0; i + 1 < n; ++i)
            m_skip[m_needle[i]] = n - 1 - i;
    }

    // Appends the start positions of the line's matches; lineStart is the line's position.
    // Without a text, the line is one match.
    void find(QByteArrayView line, qint64 lineStart, std::vector<qint64> &out)
    {
        if (m_needle.empty()) {
            out.push_back(lineStart);
            return;
        }
        if (m_bytewise && (m_sensitivity == Qt::CaseSensitive || isAscii(line)))
            findBytes(line, lineStart, out);
        else
            findDecoded(line, lineStart, out);
    }

private:
    void findBytes(QByteArrayView line, qint64 lineStart, std::vector<qint64> &out) const
    {
        const auto *h = reinterpret_cast<const unsigned char *>(line.data());
        const std::size_t n = std::size_t(line.size());
        const std::size_t m = m_needle.size();
        const unsigned char last = m_needle[m - 1];
        std::size_t at = 0;
        // Bytes of the line before 'at', and their UTF-16 length, counted as matches come.
        std::size_t counted = 0;
        qint64 characters = 0;
        while (at + m <= n) {
            const unsigned char c = m_fold[h[at + m - 1]];
            if (c == last) {
                std::size_t j = 0;
                while (j + 1 < m && m_fold[h[at + j]] == m_needle[j])
                    ++j;
                if (j + 1 >= m) {
                    characters +=
                        utf16Length(line.sliced(qsizetype(counted), qsizetype(at - counted)));
                    counted = at;
                    out.push_back(lineStart + characters);
                    at += m;
                    continue;
                }
            }
            at += m_skip[c];
        }
    }

    void findDecoded(QByteArrayView line, qint64 lineStart, std::vector<qint64> &out)
    {
        // A leading U+FEFF is the line's own character, as the store reads it back.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        if (m_text.size() < std::size_t(line.size()) + 1)
            m_text.resize(std::size_t(line.size()) + 1);
        const QChar *end = decoder.appendToBuffer(m_text.data(), line);
        const QStringView text(m_text.data(), end);
        for (qsizetype at = text.indexOf(m_pattern, 0, m_sensitivity); at >= 0;
             at = text.indexOf(m_pattern, at + m_pattern.size(), m_sensitivity))
            out.push_back(lineStart + at);
    }

    QString m_pattern;
    Qt::CaseSensitivity m_sensitivity;
    bool m_bytewise;
    std::array<unsigned char, 256> m_fold{};
    std::array<std::size_t, 256> m_skip{};
    std::vector<unsigned char> m_needle;
    std::vector<QChar> m_text;
};

LogSearch::LogSearch(const LogStore &store, QObject *parent)
    : QObject(parent), m_store(store), m_clears(store.clears())
{
}

LogSearch::~LogSearch()
{
    stopSearch();
    joinStopped(true);
}

void LogSearch::setPattern(const QString &pattern, Qt::CaseSensitivity sensitivity, qint64 from)
{
    setPattern(pattern, sensitivity, Start{from, from, Choice::Forward});
}

void LogSearch::setPattern(const QString &pattern, Qt::CaseSensitivity sensitivity,
                           const Start &start)
{
    forget();
    m_pattern = pattern;
    m_sensitivity = sensitivity;
    m_filter = m_nextFilter;
    m_filterInUse = bool(m_filter);
    m_start = start;
    m_choosing = isActive();
    m_choosingUntil = m_store.lineCount();
    setCurrent(-1);
    Q_EMIT matchesChanged();
    startSearch();
}

void LogSearch::setLookFilter(LookFilter filter)
{
    m_nextFilter = std::move(filter);
}

void LogSearch::stop()
{
    forget();
    m_pattern.clear();
    m_filter = {};
    m_filterInUse = false;
    m_choosing = false;
    setCurrent(-1);
    Q_EMIT matchesChanged();
}

// Stops the worker and drops every match and whatever of them is still on its way.
void LogSearch::forget()
{
    stopSearch();
    ++m_generation;
    m_matcher.reset();
    m_runs.clear();
    m_runs.shrink_to_fit();
    m_placed.clear();
    m_lookAccepted.clear();
    m_count = 0;
    m_searchedLines = 0;
    m_clears = m_store.clears();
}

void LogSearch::update()
{
    if (m_clears != m_store.clears()) {
        forget();
        m_choosing = false;
        setCurrent(-1);
        Q_EMIT matchesChanged();
    }
    if (!m_worker.joinable())
        startSearch();
}

bool LogSearch::accepts(LogLines::Look look) const
{
    if (!m_filterInUse)
        return true;
    // Looks are numbered as they first appear: one that a line wears exists with all below it.
    while (m_lookAccepted.size() <= look)
        m_lookAccepted.push_back(m_filter(LogLines::Look(m_lookAccepted.size())));
    return m_lookAccepted[look];
}

void LogSearch::startSearch()
{
    const qsizetype to = m_store.lineCount();
    if (!isActive() || m_searchedLines >= to) {
        m_searchedLines = to;
        if (isActive())
            Q_EMIT finished();
        return;
    }
    if (!m_matcher)
        m_matcher = std::make_shared<Matcher>(m_pattern, m_sensitivity);
    if (m_store.lineStart(to) - m_store.lineStart(m_searchedLines) <= InlineCharacters) {
        // A few lines, such as each new one: read where they are, on this thread.
        const qsizetype before = m_count;
        std::vector<qint64> found;
        for (qsizetype line = m_searchedLines; line < to; ++line) {
            if (!accepts(m_store.look(line)))
                continue;
            found.clear();
            m_matcher->find(m_store.utf8(line), m_store.lineStart(line), found);
            if (!found.empty())
                addCounted({line, line + 1, qsizetype(found.size())});
        }
        m_searchedLines = to;
        if (m_choosing)
            choose();
        else if (m_current < 0 && m_count > before)
            setCurrent(before); // nothing was current: the first new match is
        if (m_count != before)
            Q_EMIT matchesChanged();
        Q_EMIT finished();
        return;
    }
    // The worker's own verdict on every look: all looks its lines wear exist by now.
    std::vector<bool> looks;
    if (m_filterInUse) {
        looks.resize(LookCount);
        for (std::size_t look = 0; look < LookCount; ++look)
            looks[look] = m_filter(LogLines::Look(look));
    }
    LogLines lines = m_store.snapshot();
    joinStopped(false);
    m_flags = std::make_shared<WorkerFlags>();
    m_worker = std::thread([this, lines = std::move(lines), from = m_searchedLines, to,
                            matcher = *m_matcher, looks = std::move(looks), flags = m_flags,
                            generation = m_generation]() mutable {
        const auto done = qScopeGuard([&flags] { flags->done.store(true); });
        std::vector<Counted> batch;
        std::vector<qint64> found;
        qsizetype batchStart = from;
        for (qsizetype line = from; line < to; ++line) {
            // Looked at each line, whatever its length, so that a new search waits at most for
            // one line to be read.
            if (flags->stop.load(std::memory_order_relaxed))
                return;
            if (looks.empty() || looks[lines.look(line)]) {
                found.clear();
                matcher.find(lines.utf8(line), lines.lineStart(line), found);
                if (!found.empty()) {
                    const qint64 runStart =
                        batch.empty() ? 0 : lines.lineStart(batch.back().firstLine);
                    if (!batch.empty() && lines.lineStart(line + 1) - runStart <= RunCharacters) {
                        batch.back().endLine = line + 1;
                        batch.back().count += qsizetype(found.size());
                    } else {
                        batch.push_back({line, line + 1, qsizetype(found.size())});
                    }
                }
            }
            const bool last = line + 1 == to;
            if (last || line + 1 - batchStart >= BatchLines ||
                lines.lineStart(line + 1) - lines.lineStart(batchStart) >= BatchCharacters) {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, batch = std::move(batch), searchedTo = line + 1, last] {
                        takeBatch(generation, batch, searchedTo, last);
                    },
                    Qt::QueuedConnection);
                batch = {};
                batchStart = line + 1;
            }
        }
    });
}

void LogSearch::stopSearch()
{
    if (!m_worker.joinable())
        return;
    m_flags->stop.store(true, std::memory_order_relaxed);
    // A keystroke must not wait for a thread that the system has not yet let run again.
    m_stopped.emplace_back(std::move(m_worker), std::move(m_flags));
}

void LogSearch::joinStopped(bool all)
{
    std::erase_if(m_stopped, [all](auto &stopped) {
        if (!all && !stopped.second->done.load())
            return false;
        stopped.first.join();
        return true;
    });
}

void LogSearch::takeBatch(quint64 generation, const std::vector<Counted> &batch,
                          qsizetype searchedTo, bool last)
{
    if (generation != m_generation)
        return; // an abandoned search's, or one from before a clear
    const qsizetype before = m_count;
    for (const Counted &counted : batch)
        addCounted(counted);
    m_searchedLines = searchedTo;
    if (m_choosing)
        choose();
    else if (m_current < 0 && m_count > before)
        setCurrent(before);
    if (m_count != before)
        Q_EMIT matchesChanged();
    if (last) {
        if (m_worker.joinable())
            m_worker.join(); // its last act was to hand this batch over
        // Lines that came while the worker ran.
        startSearch();
    }
}

void LogSearch::addCounted(const Counted &counted)
{
    if (!m_runs.empty() &&
        m_store.lineStart(counted.endLine) - m_store.lineStart(m_runs.back().firstLine) <=
            RunCharacters) {
        m_runs.back().endLine = counted.endLine;
        const auto grown = qsizetype(m_runs.size()) - 1;
        std::erase_if(m_placed, [grown](const Placed &placed) { return placed.run == grown; });
    } else {
        m_runs.push_back({counted.firstLine, counted.endLine, m_count});
    }
    m_count += counted.count;
}

qsizetype LogSearch::runCount(qsizetype run) const
{
    const qsizetype end =
        run + 1 < qsizetype(m_runs.size()) ? m_runs[std::size_t(run + 1)].matchesBefore : m_count;
    return end - m_runs[std::size_t(run)].matchesBefore;
}

const std::vector<qint64> &LogSearch::startsOf(qsizetype run) const
{
    for (const Placed &placed : m_placed)
        if (placed.run == run)
            return placed.starts;
    if (m_placed.size() >= PlacedKept)
        m_placed.erase(m_placed.begin());
    Placed &placed = m_placed.emplace_back();
    placed.run = run;
    const Run &lines = m_runs[std::size_t(run)];
    for (qsizetype line = lines.firstLine; line < lines.endLine; ++line)
        if (accepts(m_store.look(line)))
            m_matcher->find(m_store.utf8(line), m_store.lineStart(line), placed.starts);
    return placed.starts;
}

qint64 LogSearch::matchStart(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    const auto after =
        std::upper_bound(m_runs.begin(), m_runs.end(), index,
                         [](qsizetype i, const Run &run) { return i < run.matchesBefore; });
    const qsizetype run = (after - m_runs.begin()) - 1;
    return startsOf(run).at(std::size_t(index - m_runs[std::size_t(run)].matchesBefore));
}

qint64 LogSearch::matchEnd(qsizetype index) const
{
    const qint64 start = matchStart(index);
    if (!m_pattern.isEmpty())
        return start + m_pattern.size();
    return start + m_store.length(m_store.lineAt(start));
}

qsizetype LogSearch::matchesBefore(qint64 position) const
{
    const qsizetype line = m_store.lineAt(position);
    const auto after =
        std::upper_bound(m_runs.begin(), m_runs.end(), line,
                         [](qsizetype l, const Run &run) { return l < run.firstLine; });
    if (after == m_runs.begin())
        return 0;
    const qsizetype run = (after - m_runs.begin()) - 1;
    const Run &found = m_runs[std::size_t(run)];
    if (line >= found.endLine)
        return found.matchesBefore + runCount(run);
    const std::vector<qint64> &starts = startsOf(run);
    return found.matchesBefore +
           (std::lower_bound(starts.begin(), starts.end(), position) - starts.begin());
}

bool LogSearch::searchedBefore(qint64 position) const
{
    return m_searchedLines >= m_choosingUntil || m_store.lineStart(m_searchedLines) >= position;
}

void LogSearch::choose()
{
    const bool complete = m_searchedLines >= m_choosingUntil;
    const auto chosen = [this](qsizetype index) {
        m_choosing = false;
        setCurrent(index);
    };
    switch (m_start.choice) {
    case Choice::Nearest:
        if (searchedBefore(m_start.from)) {
            const qsizetype inSight = matchesBefore(m_start.from);
            if (inSight < m_count && matchStart(inSight) < m_start.to)
                return chosen(inSight);
            if (searchedBefore(m_start.to)) {
                if (inSight > 0)
                    return chosen(inSight - 1); // the nearest above
                if (m_count > 0)
                    return chosen(0); // the first below
            }
        }
        break;
    case Choice::Forward:
        if (searchedBefore(m_start.from)) {
            const qsizetype after = matchesBefore(m_start.from);
            if (after < m_count)
                return chosen(after);
            if (complete && m_count > 0)
                return chosen(0);
        }
        break;
    case Choice::Backward:
        if (searchedBefore(m_start.to)) {
            const qsizetype before = matchesBefore(m_start.to);
            if (before > 0)
                return chosen(before - 1);
            if (complete && m_count > 0)
                return chosen(m_count - 1);
        }
        break;
    }
    if (complete)
        m_choosing = false; // nothing to find in the log as it was
}

void LogSearch::next()
{
    if (m_count == 0)
        return;
    m_choosing = false;
    setCurrent(m_current < 0 ? 0 : (m_current + 1) % m_count);
}

void LogSearch::previous()
{
    if (m_count == 0)
        return;
    m_choosing = false;
    setCurrent(m_current <= 0 ? m_count - 1 : m_current - 1);
}

void LogSearch::setCurrent(qsizetype index)
{
    m_current = index;
    Q_EMIT currentChanged();
}

std::vector<std::pair<qint64, qint64>> LogSearch::matchesWithin(qint64 from, qint64 to) const
{
    std::vector<std::pair<qint64, qint64>> within;
    if (m_count == 0)
        return within;
    // Matches never cross a line: the first that can reach into the range starts on its line.
    for (qsizetype i = matchesBefore(m_store.lineStart(m_store.lineAt(from))); i < m_count; ++i) {
        const qint64 start = matchStart(i);
        if (start >= to)
            break;
        const qint64 end = matchEnd(i);
        if (end > from || start >= from)
            within.emplace_back(start, end);
    }
    return within;
}
