#include "display/logsearch.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A search on the UI thread at once, below this many characters: it takes well under a
// millisecond and spares a thread.
constexpr qint64 InlineCharacters = 1 << 20;
// Lines searched between two looks at the stop flag, and between two batches handed back.
constexpr qsizetype StopCheckLines = 1024;
constexpr qsizetype BatchLines = 1 << 16;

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
    void find(QByteArrayView line, qint64 lineStart, std::vector<qint64> &out)
    {
        if (m_needle.empty())
            return;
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
}

void LogSearch::setPattern(const QString &pattern, Qt::CaseSensitivity sensitivity, qint64 from)
{
    stopSearch();
    ++m_generation;
    m_pattern = pattern;
    m_sensitivity = sensitivity;
    m_matcher.reset();
    m_matches.clear();
    m_matches.shrink_to_fit();
    m_searchedLines = 0;
    m_clears = m_store.clears();
    m_from = from;
    m_choosing = !pattern.isEmpty();
    m_choosingUntil = m_store.lineCount();
    setCurrent(-1);
    Q_EMIT matchesChanged();
    startSearch();
}

void LogSearch::update()
{
    if (m_clears != m_store.clears()) {
        stopSearch();
        ++m_generation;
        m_clears = m_store.clears();
        m_matches.clear();
        m_matches.shrink_to_fit();
        m_searchedLines = 0;
        m_choosing = false;
        setCurrent(-1);
        Q_EMIT matchesChanged();
    }
    if (!m_worker.joinable())
        startSearch();
}

void LogSearch::startSearch()
{
    const qsizetype to = m_store.lineCount();
    if (m_pattern.isEmpty() || m_searchedLines >= to) {
        m_searchedLines = to;
        return;
    }
    if (!m_matcher)
        m_matcher = std::make_shared<Matcher>(m_pattern, m_sensitivity);
    if (m_store.lineStart(to) - m_store.lineStart(m_searchedLines) <= InlineCharacters) {
        // A few lines, such as each new one: read where they are, on this thread.
        std::vector<qint64> found;
        for (qsizetype line = m_searchedLines; line < to; ++line)
            m_matcher->find(m_store.utf8(line), m_store.lineStart(line), found);
        takeBatch(m_generation, std::move(found), to, true);
        return;
    }
    LogLines lines = m_store.snapshot();
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_worker = std::thread([this, lines = std::move(lines), from = m_searchedLines, to,
                            matcher = *m_matcher, stop = m_stop,
                            generation = m_generation]() mutable {
        std::vector<qint64> found;
        for (qsizetype line = from; line < to; ++line) {
            if ((line - from) % StopCheckLines == 0 && stop->load(std::memory_order_relaxed))
                return;
            matcher.find(lines.utf8(line), lines.lineStart(line), found);
            const bool last = line + 1 == to;
            if (last || (line + 1 - from) % BatchLines == 0) {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, batch = std::move(found), searchedTo = line + 1,
                     last]() mutable { takeBatch(generation, std::move(batch), searchedTo, last); },
                    Qt::QueuedConnection);
                found = {};
            }
        }
    });
}

void LogSearch::stopSearch()
{
    if (!m_worker.joinable())
        return;
    m_stop->store(true, std::memory_order_relaxed);
    m_worker.join();
}

void LogSearch::takeBatch(quint64 generation, std::vector<qint64> batch, qsizetype searchedTo,
                          bool last)
{
    if (generation != m_generation)
        return; // an abandoned search's, or one from before a clear
    m_matches.insert(m_matches.end(), batch.begin(), batch.end());
    m_searchedLines = searchedTo;
    if (m_choosing)
        chooseFirst();
    if (!batch.empty())
        Q_EMIT matchesChanged();
    if (last) {
        if (m_worker.joinable())
            m_worker.join(); // its last act was to hand this batch over
        // Lines that came while the worker ran.
        startSearch();
    }
}

void LogSearch::chooseFirst()
{
    const auto after = std::lower_bound(m_matches.begin(), m_matches.end(), m_from);
    if (after != m_matches.end()) {
        m_choosing = false;
        setCurrent(after - m_matches.begin());
    } else if (m_searchedLines >= m_choosingUntil) {
        // Nothing after the place: the search wraps to the start of the log.
        m_choosing = false;
        if (!m_matches.empty())
            setCurrent(0);
    }
}

void LogSearch::next()
{
    if (m_matches.empty())
        return;
    m_choosing = false;
    setCurrent(m_current < 0 ? 0 : (m_current + 1) % count());
}

void LogSearch::previous()
{
    if (m_matches.empty())
        return;
    m_choosing = false;
    setCurrent(m_current <= 0 ? count() - 1 : m_current - 1);
}

void LogSearch::setCurrent(qsizetype index)
{
    m_current = index;
    Q_EMIT currentChanged();
}

std::vector<std::pair<qint64, qint64>> LogSearch::matchesWithin(qint64 from, qint64 to) const
{
    std::vector<std::pair<qint64, qint64>> within;
    const qint64 length = matchLength();
    auto at = std::lower_bound(m_matches.begin(), m_matches.end(), from - length + 1);
    for (; at != m_matches.end() && *at < to; ++at)
        within.emplace_back(*at, *at + length);
    return within;
}
