#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <memory>

// Memory mapped from the system directly: the heap keeps what is freed for later, a mapping goes
// back the moment it is unmapped. Pages are only made resident as they are written.
class PageMapping
{
public:
    explicit PageMapping(std::size_t bytes);
    ~PageMapping();
    PageMapping(const PageMapping &) = delete;
    PageMapping &operator=(const PageMapping &) = delete;

    std::byte *data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    std::byte *m_data = nullptr;
};

// A run of consecutive lines of the log, as UTF-8, each after its byte length. A block is open
// while lines go into it; once full it is sealed and may be replaced by a compressed copy, read
// by decompressing it whole (see LogBlockCache).
//
// An open block keeps the offset of each line's record in slots that grow down from its end, so
// a line is found at once. Only the thread that appends writes to it, and only past the records
// and slots that existed when a reader was given the block, so readers of earlier lines need no
// lock.
class LogBlock
{
public:
    // A block that holds at least `bytes` of records and slots.
    explicit LogBlock(std::size_t bytes);
    ~LogBlock();
    LogBlock(const LogBlock &) = delete;
    LogBlock &operator=(const LogBlock &) = delete;

    // Bytes a line of `utf8Bytes` takes in a block, with its header and its slot.
    static std::size_t cost(std::size_t utf8Bytes);
    bool fits(std::size_t utf8Bytes) const;
    void append(QByteArrayView utf8);

    qsizetype lineCount() const { return m_lines; }
    bool isCompressed() const { return m_compressed; }
    // The line's bytes; the block must not be compressed.
    QByteArrayView line(qsizetype index) const;

    // How hard compressing works: thoroughly on the compressing thread, quickly (a millisecond or
    // two a block, a larger copy) on the appending thread when that thread falls far behind.
    enum class Effort { Thorough, Quick };
    // A compressed copy of a sealed block, or none when compressing does not make it smaller.
    // Safe on any thread while nothing appends.
    std::shared_ptr<LogBlock> compressed(Effort effort = Effort::Thorough) const;

    // Memory the block holds for its lines.
    std::size_t heldBytes() const;

private:
    friend class LogBlockCache;
    LogBlock(std::size_t bytes, const LogBlock &raw);

    PageMapping m_memory;
    std::size_t m_textBytes = 0; // records, or for a compressed block its compressed frame
    std::size_t m_rawBytes = 0;  // records once decompressed
    qsizetype m_lines = 0;
    bool m_compressed = false;
};

// A few decompressed blocks, kept for the next reads: painting, a search or a save read line
// after line, so nearly every read finds its block already here. One cache belongs to one
// reader and is read by one thread at a time; a copy shares the decompressed blocks, whose memory
// is used again only once no copy shares it.
class LogBlockCache
{
public:
    // The line's bytes, valid until the next read through this cache or its clearing.
    QByteArrayView line(const std::shared_ptr<LogBlock> &block, qsizetype index);
    void clear();

private:
    class Decoded;
    struct Slot
    {
        std::shared_ptr<const LogBlock> block;
        std::shared_ptr<Decoded> decoded;
        quint64 used = 0;
    };
    static constexpr std::size_t Slots = 4;

    std::array<Slot, Slots> m_slots;
    quint64 m_reads = 0;
};
