#include "log/logblock.h"

#include <QtGlobal>

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// LZ4's high-compression mode at a middle level: compressing a block takes some tens of
// milliseconds, on a thread of its own and once every few hours of a busy band (the default
// level takes twice as long to come out 2 % smaller), while decompressing, which every find, save
// and jump far back pays, runs at gigabytes a second.
constexpr int CompressionLevel = 6;
constexpr std::size_t SlotBytes = sizeof(quint32);

std::size_t pageRounded(std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// A line's byte length goes in front of it in seven-bit groups, so a decoder line pays one byte.
std::size_t headerBytes(std::size_t length)
{
    std::size_t bytes = 1;
    for (; length >= 0x80; length >>= 7)
        ++bytes;
    return bytes;
}

std::byte *writeHeader(std::byte *at, std::size_t length)
{
    for (; length >= 0x80; length >>= 7)
        *at++ = std::byte((length & 0x7F) | 0x80);
    *at++ = std::byte(length);
    return at;
}

// The record at `at`: its bytes, and where the next record begins.
QByteArrayView readRecord(const std::byte *at, const std::byte **next = nullptr)
{
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = std::to_integer<std::size_t>(*at++);
        length |= (b & 0x7F) << shift;
        if (b < 0x80)
            break;
    }
    if (next)
        *next = at + length;
    return QByteArrayView(reinterpret_cast<const char *>(at), qsizetype(length));
}

} // namespace

PageMapping::PageMapping(std::size_t bytes) : m_size(pageRounded(std::max<std::size_t>(bytes, 1)))
{
    void *memory =
        ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<std::byte *>(memory);
}

PageMapping::~PageMapping()
{
    ::munmap(m_data, m_size);
}

LogBlock::LogBlock(std::size_t bytes) : m_memory(bytes) {}

LogBlock::LogBlock(std::size_t bytes, const LogBlock &raw)
    : m_memory(bytes), m_textBytes(bytes), m_rawBytes(raw.m_textBytes), m_lines(raw.m_lines),
      m_compressed(true)
{
}

LogBlock::~LogBlock() = default;

std::size_t LogBlock::cost(std::size_t utf8Bytes)
{
    return headerBytes(utf8Bytes) + utf8Bytes + SlotBytes;
}

bool LogBlock::fits(std::size_t utf8Bytes) const
{
    return !m_compressed &&
           m_textBytes + SlotBytes * std::size_t(m_lines) + cost(utf8Bytes) <= m_memory.size();
}

void LogBlock::append(QByteArrayView utf8)
{
    Q_ASSERT(fits(std::size_t(utf8.size())));
    const auto offset = static_cast<quint32>(m_textBytes);
    std::byte *at = writeHeader(m_memory.data() + m_textBytes, std::size_t(utf8.size()));
    if (!utf8.isEmpty())
        std::memcpy(at, utf8.data(), std::size_t(utf8.size()));
    m_textBytes = std::size_t(at - m_memory.data()) + std::size_t(utf8.size());
    ++m_lines;
    std::memcpy(m_memory.data() + m_memory.size() - SlotBytes * std::size_t(m_lines), &offset,
                SlotBytes);
}

QByteArrayView LogBlock::line(qsizetype index) const
{
    Q_ASSERT(!m_compressed && index >= 0);
    quint32 offset = 0;
    std::memcpy(&offset, m_memory.data() + m_memory.size() - SlotBytes * std::size_t(index + 1),
                SlotBytes);
    return readRecord(m_memory.data() + offset);
}

std::shared_ptr<LogBlock> LogBlock::compressed(Effort effort) const
{
    Q_ASSERT(!m_compressed);
    if (m_textBytes > std::size_t(LZ4_MAX_INPUT_SIZE))
        return nullptr;
    const int bytes = int(m_textBytes);
    const auto *source = reinterpret_cast<const char *>(m_memory.data());
    // Mapped rather than taken from the heap, so that nothing of a compression stays behind.
    const PageMapping scratch(std::size_t(LZ4_compressBound(bytes)));
    auto *target = reinterpret_cast<char *>(scratch.data());
    int size = 0;
    if (effort == Effort::Thorough) {
        const PageMapping state{std::size_t(LZ4_sizeofStateHC())};
        size = LZ4_compress_HC_extStateHC(state.data(), source, target, bytes, int(scratch.size()),
                                          CompressionLevel);
    } else {
        const PageMapping state{std::size_t(LZ4_sizeofState())};
        size =
            LZ4_compress_fast_extState(state.data(), source, target, bytes, int(scratch.size()), 1);
    }
    // Only a copy that saves pages is worth a decompression at each read.
    if (size <= 0 || pageRounded(std::size_t(size)) >= pageRounded(m_textBytes))
        return nullptr;
    std::shared_ptr<LogBlock> copy(new LogBlock(std::size_t(size), *this));
    std::memcpy(copy->m_memory.data(), scratch.data(), std::size_t(size));
    return copy;
}

std::size_t LogBlock::heldBytes() const
{
    if (m_compressed)
        return m_memory.size();
    return pageRounded(m_textBytes) + pageRounded(SlotBytes * std::size_t(m_lines));
}

// A compressed block's records, with each line's offset after them.
class LogBlockCache::Decoded
{
public:
    static std::size_t bytesFor(const LogBlock &block)
    {
        return offsetsAt(block) + SlotBytes * std::size_t(block.m_lines);
    }

    explicit Decoded(std::size_t bytes) : m_memory(bytes) {}

    std::size_t capacity() const { return m_memory.size(); }

    void fill(const LogBlock &block)
    {
        Q_ASSERT(bytesFor(block) <= capacity());
        const int size = LZ4_decompress_safe(reinterpret_cast<const char *>(block.m_memory.data()),
                                             reinterpret_cast<char *>(m_memory.data()),
                                             int(block.m_textBytes), int(block.m_rawBytes));
        // The block was compressed in this process from these very bytes.
        if (size < 0 || std::size_t(size) != block.m_rawBytes)
            qFatal("A block of the log does not decompress");
        m_offsets = reinterpret_cast<quint32 *>(m_memory.data() + offsetsAt(block));
        const std::byte *at = m_memory.data();
        for (qsizetype i = 0; i < block.m_lines; ++i) {
            m_offsets[i] = quint32(at - m_memory.data());
            readRecord(at, &at);
        }
    }

    QByteArrayView line(qsizetype index) const
    {
        return readRecord(m_memory.data() + m_offsets[index]);
    }

private:
    static std::size_t offsetsAt(const LogBlock &block)
    {
        return (block.m_rawBytes + alignof(quint32) - 1) / alignof(quint32) * alignof(quint32);
    }

    PageMapping m_memory;
    quint32 *m_offsets = nullptr;
};

QByteArrayView LogBlockCache::line(const std::shared_ptr<LogBlock> &block, qsizetype index)
{
    if (!block->isCompressed())
        return block->line(index);
    ++m_reads;
    Slot *slot = nullptr;
    for (Slot &s : m_slots) {
        if (s.block == block) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        slot = &*std::min_element(m_slots.begin(), m_slots.end(),
                                  [](const Slot &a, const Slot &b) { return a.used < b.used; });
        slot->block.reset();
        const std::size_t bytes = Decoded::bytesFor(*block);
        // The evicted block's memory is used again when no copy of this cache shares it and it
        // is about the size needed: a search reads block after block without a page fault.
        const bool reuse = slot->decoded && slot->decoded.use_count() == 1 &&
                           slot->decoded->capacity() >= bytes &&
                           slot->decoded->capacity() <= 2 * bytes;
        if (reuse) {
            // Another reader's copy may have let it go just now, on its own thread: its reads
            // come before the writes here.
            std::atomic_thread_fence(std::memory_order_acquire);
        } else {
            slot->decoded.reset(); // first, so that a reader holds at most this many at once
            slot->decoded = std::make_shared<Decoded>(bytes);
        }
        slot->decoded->fill(*block);
        slot->block = block;
    }
    slot->used = m_reads;
    return slot->decoded->line(index);
}

void LogBlockCache::clear()
{
    m_slots = {};
}
