#include "log/logstore.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Large enough that compressing a block finds the repeats of a busy band's lines, small enough
// that decompressing one for a screenful of lines takes about a millisecond.
constexpr std::size_t TextBlockBytes = std::size_t(1) << 20;

} // namespace

LogStore::LogStore()
    : m_sealer([this] {
          QMetaObject::invokeMethod(
              &m_owner, [this] { takeSealed(); }, Qt::QueuedConnection);
      })
{
}

LogStore::~LogStore() = default;

void LogStore::append(QStringView line, Look look)
{
    if (m_sealer.hasSealed())
        takeSealed();
    const QByteArray bytes = line.toUtf8();
    LogBlock &block = blockFor(std::size_t(bytes.size()));
    const auto position = static_cast<quint32>(m_characterCount - m_blocks.back().characterStart);
    block.append(bytes);

    const auto slot = std::size_t(m_lineCount) % LinesPerIndexPiece;
    if (slot == 0)
        m_index.push_back(std::make_shared<PageMapping>(IndexPieceBytes));
    std::byte *piece = m_index.back()->data();
    std::memcpy(piece + slot * sizeof position, &position, sizeof position);
    std::memcpy(piece + LinesPerIndexPiece * sizeof position + slot * sizeof look, &look,
                sizeof look);
    ++m_lineCount;
    m_characterCount += line.size() + 1;
}

LogBlock &LogStore::blockFor(std::size_t utf8Bytes)
{
    if (!m_blocks.empty() && m_filling) {
        if (m_blocks.back().block->fits(utf8Bytes))
            return *m_blocks.back().block;
        sealFilling();
    }
    // A line larger than a block gets a block of its size, which later lines fill up.
    auto block = std::make_shared<LogBlock>(std::max(TextBlockBytes, LogBlock::cost(utf8Bytes)));
    m_blocks.push_back({m_lineCount, m_characterCount, std::move(block)});
    m_filling = true;
    return *m_blocks.back().block;
}

void LogStore::sealFilling()
{
    m_filling = false;
    std::shared_ptr<LogBlock> &filled = m_blocks.back().block;
    // Counted with the blocks compressed but not yet taken in: until then their raw copies are
    // held too, and one that finishes while this thread looks must not let a further one by.
    if (m_sealer.unfinished() < MostBlocksBehind) {
        m_sealer.seal(m_blocks.size() - 1, filled);
        return;
    }
    // The compressing thread is far behind, as in a flood of long lines on a busy machine:
    // a quick copy here keeps the memory the log holds raw bounded.
    if (std::shared_ptr<LogBlock> copy = filled->compressed(LogBlock::Effort::Quick)) {
        m_releaser.release([raw = std::exchange(filled, std::move(copy))] {});
    }
}

void LogStore::takeSealed()
{
    std::vector<LogSealer::Sealed> sealed = m_sealer.takeSealed();
    if (sealed.empty())
        return;
    for (LogSealer::Sealed &block : sealed) {
        if (block.index < m_blocks.size() && m_blocks[block.index].block == block.raw)
            m_blocks[block.index].block = std::move(block.compressed);
    }
    // The raw blocks, unless a snapshot still reads them, are unmapped on the releasing thread.
    m_releaser.release([sealed = std::move(sealed)] {});
}

void LogStore::settle()
{
    m_sealer.wait();
    takeSealed();
    m_releaser.wait();
}

std::size_t LogStore::heldBytes() const
{
    std::size_t bytes = std::size_t(m_lineCount) * (sizeof(quint32) + sizeof(Look));
    for (const BlockEntry &entry : m_blocks)
        bytes += entry.block->heldBytes();
    return bytes;
}

void LogStore::clear()
{
    ++m_clears;
    // Thousands of blocks take the system a fraction of a second to unmap: that is done on the
    // releasing thread, and here the lines only change hands.
    m_releaser.release([forgotten = m_sealer.forget(), blocks = std::exchange(m_blocks, {}),
                        index = std::exchange(m_index, {}), cache = std::exchange(m_cache, {}),
                        released = m_clearReleased]() mutable {
        forgotten = {};
        blocks = {};
        index = {};
        cache = {};
#if defined(__GLIBC__)
        // The texts that passed through on their way in may have grown the heap; give back
        // what the heap now holds free, so that a cleared log costs what an empty one does.
        malloc_trim(0);
#endif
        if (released)
            released();
    });
    m_filling = false;
    m_lastBlock = 0;
    m_lineCount = 0;
    m_characterCount = 0;
}

std::size_t LogLines::blockOf(qsizetype line) const
{
    Q_ASSERT(line >= 0 && line < m_lineCount);
    const std::size_t last = m_lastBlock;
    if (last < m_blocks.size() && m_blocks[last].firstLine <= line &&
        (last + 1 == m_blocks.size() || line < m_blocks[last + 1].firstLine))
        return last;
    const auto after =
        std::upper_bound(m_blocks.begin(), m_blocks.end(), line,
                         [](qsizetype l, const BlockEntry &entry) { return l < entry.firstLine; });
    m_lastBlock = std::size_t(after - m_blocks.begin()) - 1;
    return m_lastBlock;
}

quint32 LogLines::positionInBlock(qsizetype line) const
{
    const auto at = std::size_t(line);
    quint32 position = 0;
    std::memcpy(&position,
                m_index[at / LinesPerIndexPiece]->data() +
                    at % LinesPerIndexPiece * sizeof position,
                sizeof position);
    return position;
}

QByteArrayView LogLines::utf8(qsizetype line) const
{
    const BlockEntry &entry = m_blocks[blockOf(line)];
    const QByteArrayView bytes = m_cache.line(entry.block, line - entry.firstLine);
    m_bytesRead += bytes.size();
    return bytes;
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
    Q_ASSERT(line >= 0 && line < m_lineCount);
    const auto at = std::size_t(line);
    Look look = 0;
    std::memcpy(&look,
                m_index[at / LinesPerIndexPiece]->data() + LinesPerIndexPiece * sizeof(quint32) +
                    at % LinesPerIndexPiece * sizeof look,
                sizeof look);
    return look;
}

qint64 LogLines::lineStart(qsizetype line) const
{
    if (line >= m_lineCount)
        return m_characterCount;
    return m_blocks[blockOf(line)].characterStart + positionInBlock(line);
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
    const auto after = std::upper_bound(
        m_blocks.begin(), m_blocks.end(), position,
        [](qint64 p, const BlockEntry &entry) { return p < entry.characterStart; });
    const auto block = std::size_t(after - m_blocks.begin()) - 1;
    const qint64 inBlock = position - m_blocks[block].characterStart;
    qsizetype low = m_blocks[block].firstLine;
    qsizetype high =
        (block + 1 < m_blocks.size() ? m_blocks[block + 1].firstLine : m_lineCount) - 1;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (positionInBlock(middle) <= inBlock)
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
