#include "display/logstore.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr std::size_t TextBlockBytes = std::size_t(1) << 20;
constexpr std::size_t IndexBlockBytes = std::size_t(1) << 19;
// In front of each line's bytes: its look and its byte length.
constexpr std::size_t HeaderBytes = sizeof(LogStore::Look) + sizeof(quint32);

std::size_t pageRounded(std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

// Memory mapped from the system directly: the heap keeps what is freed for later, a mapping
// goes back the moment it is unmapped. Pages are only made resident as they are written.
class LogLines::Block
{
public:
    explicit Block(std::size_t bytes) : m_size(pageRounded(bytes))
    {
        void *memory =
            ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<std::byte *>(memory);
    }
    ~Block() { ::munmap(m_data, m_size); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    std::byte *data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    std::byte *m_data = nullptr;
};

LogStore::LogStore() = default;
LogStore::~LogStore() = default;

void LogStore::append(QStringView line, Look look)
{
    const QByteArray bytes = line.toUtf8();
    quint32 block = 0;
    quint32 offset = 0;
    std::byte *at = reserve(HeaderBytes + std::size_t(bytes.size()), &block, &offset);
    const auto length = static_cast<quint32>(bytes.size());
    std::memcpy(at, &look, sizeof look);
    std::memcpy(at + sizeof look, &length, sizeof length);
    if (length > 0)
        std::memcpy(at + HeaderBytes, bytes.constData(), length);

    Entry &added = newEntry();
    added = {m_characterCount, block, offset};
    ++m_lineCount;
    m_characterCount += line.size() + 1;
}

void LogStore::clear()
{
    ++m_clears;
    m_blocks.clear();
    m_index.clear();
    m_blocks.shrink_to_fit();
    m_index.shrink_to_fit();
    m_used = 0;
    m_filling = NoBlock;
    m_lineCount = 0;
    m_characterCount = 0;
#if defined(__GLIBC__)
    // The texts that passed through on their way in may have grown the heap; give back what
    // the heap now holds free, so that a cleared log costs what an empty one does.
    malloc_trim(0);
#endif
}

std::byte *LogStore::reserve(std::size_t bytes, quint32 *block, quint32 *offset)
{
    if (bytes > TextBlockBytes / 4) {
        // A line too large to share a block gets one of its own; the block being filled goes
        // on filling.
        m_blocks.push_back(std::make_shared<Block>(bytes));
        *block = quint32(m_blocks.size() - 1);
        *offset = 0;
        return m_blocks.back()->data();
    }
    if (m_filling == NoBlock || m_used + bytes > m_blocks[m_filling]->size()) {
        m_blocks.push_back(std::make_shared<Block>(TextBlockBytes));
        m_filling = m_blocks.size() - 1;
        m_used = 0;
    }
    *block = quint32(m_filling);
    *offset = quint32(m_used);
    std::byte *data = m_blocks[m_filling]->data() + m_used;
    m_used += bytes;
    return data;
}

LogStore::Entry &LogStore::newEntry()
{
    const auto slot = std::size_t(m_lineCount) % EntriesPerIndexBlock;
    if (slot == 0)
        m_index.push_back(std::make_shared<Block>(IndexBlockBytes));
    return reinterpret_cast<Entry *>(m_index.back()->data())[slot];
}

const LogLines::Entry &LogLines::entry(qsizetype line) const
{
    static_assert(EntriesPerIndexBlock * sizeof(Entry) == IndexBlockBytes);
    Q_ASSERT(line >= 0 && line < m_lineCount);
    const auto at = std::size_t(line);
    return reinterpret_cast<const Entry *>(
        m_index[at / EntriesPerIndexBlock]->data())[at % EntriesPerIndexBlock];
}

const std::byte *LogLines::record(qsizetype line) const
{
    const Entry &e = entry(line);
    return m_blocks[e.block]->data() + e.offset;
}

QByteArrayView LogLines::utf8(qsizetype line) const
{
    const std::byte *at = record(line);
    quint32 length = 0;
    std::memcpy(&length, at + sizeof(Look), sizeof length);
    return QByteArrayView(reinterpret_cast<const char *>(at + HeaderBytes), qsizetype(length));
}

QString LogLines::text(qsizetype line) const
{
    // A leading U+FEFF is the line's own character, which fromUtf8() would drop as a byte order
    // mark, leaving the text one character shorter than its stored length.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(utf8(line));
}

LogLines::Look LogLines::look(qsizetype line) const
{
    Look look = 0;
    std::memcpy(&look, record(line), sizeof look);
    return look;
}

qint64 LogLines::lineStart(qsizetype line) const
{
    return line >= m_lineCount ? m_characterCount : entry(line).characterStart;
}

qsizetype LogLines::length(qsizetype line) const
{
    return qsizetype(lineStart(line + 1) - lineStart(line) - 1);
}

qsizetype LogLines::lineAt(qint64 position) const
{
    if (position < 0)
        return 0;
    if (position >= m_characterCount)
        return m_lineCount;
    qsizetype low = 0;
    qsizetype high = m_lineCount - 1;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (entry(middle).characterStart <= position)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

QString LogLines::text(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, m_characterCount);
    to = std::clamp<qint64>(to, from, m_characterCount);
    QString text(qsizetype(to - from), Qt::Uninitialized);
    QChar *out = text.data();
    const QChar *const end = out + text.size();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    for (qsizetype line = lineAt(from); line < m_lineCount && out < end; ++line) {
        const qint64 start = lineStart(line);
        const qint64 lineEnd = start + length(line) + 1; // its break included
        const QByteArrayView bytes = utf8(line);
        if (start >= from && lineEnd <= to && bytes.size() < end - out) {
            // A whole line, decoded in place: UTF-8 never takes fewer bytes than UTF-16 units.
            decoder.resetState();
            out = decoder.appendToBuffer(out, bytes);
            *out++ = u'\n';
            continue;
        }
        const QString shown = this->text(line) + u'\n';
        const qint64 begin = std::max(from, start) - start;
        const qint64 stop = std::min<qint64>(to - start, shown.size());
        const qsizetype taken = std::clamp<qsizetype>(qsizetype(stop - begin), 0, end - out);
        std::copy_n(shown.constData() + begin, taken, out);
        out += taken;
    }
    text.truncate(out - text.constData());
    return text;
}

QByteArray LogLines::utf8(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, m_characterCount);
    to = std::clamp<qint64>(to, from, m_characterCount);
    QByteArray bytes;
    bytes.reserve(qsizetype(to - from));
    for (qsizetype line = lineAt(from); line < m_lineCount; ++line) {
        const qint64 start = lineStart(line);
        if (start >= to)
            break;
        if (start >= from && start + length(line) + 1 <= to)
            bytes.append(utf8(line)).append('\n');
        else
            bytes.append(text(std::max(from, start), std::min(to, lineStart(line + 1))).toUtf8());
    }
    return bytes;
}
