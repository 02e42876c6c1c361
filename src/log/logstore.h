#pragma once

#include "log/logblock.h"
#include "log/logreleaser.h"
#include "log/logsealer.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The lines of a log as they stand at one moment, to read. A copy costs a few pointers for each
// block of lines, not the lines: it shares the blocks they are kept in, and stays readable after
// the log has taken more lines, has compressed its blocks or has been cleared, for as long as the
// copy lives.
//
// Reading a compressed block decompresses it into a few blocks kept by this object, so one
// object is read by one thread at a time; a copy for another thread reads on its own.
class LogLines
{
public:
    // Which of the log's looks a line wears; its meaning belongs to the owner of the store.
    using Look = quint16;

    qsizetype lineCount() const { return m_lineCount; }
    // Characters of the whole text as UTF-16 counts them, with one for each line's break.
    qint64 characterCount() const { return m_characterCount; }

    QString text(qsizetype line) const;
    // The line's bytes, valid until this object is read again for text, changed or destroyed:
    // take what is needed from one line before reading the next. A store also changes when it
    // takes compressed blocks in, which it does from its thread's event loop: do not keep the
    // bytes while events are processed.
    QByteArrayView utf8(qsizetype line) const;
    Look look(qsizetype line) const;
    // Length of the line in UTF-16 characters, its break not counted.
    qsizetype length(qsizetype line) const;
    // Position of the line's first character in the whole text.
    qint64 lineStart(qsizetype line) const;
    // The line that holds a position (its break included); lineCount() past the end.
    qsizetype lineAt(qint64 position) const;

    // The whole text's characters from one position up to another, each line followed by '\n';
    // only the lines the range touches are read.
    QString text(qint64 from, qint64 to) const;
    // The same characters in UTF-8.
    QByteArray utf8(qint64 from, qint64 to) const;

    // Bytes of the lines' text read through this object so far, whatever for: what a reader
    // costs, for measuring and testing that a step reads no more than it needs.
    qint64 bytesRead() const { return m_bytesRead; }

protected:
    // Lines [firstLine, next block's firstLine) are in the block; their positions are counted
    // from characterStart.
    struct BlockEntry
    {
        qsizetype firstLine;
        qint64 characterStart;
        std::shared_ptr<LogBlock> block;
    };
    // For each line its position from its block's start and its look, a few bytes a line in
    // large shared pieces.
    static constexpr std::size_t LinesPerIndexPiece = std::size_t(1) << 15;
    static constexpr std::size_t IndexPieceBytes =
        LinesPerIndexPiece * (sizeof(quint32) + sizeof(Look));

    std::size_t blockOf(qsizetype line) const;
    quint32 positionInBlock(qsizetype line) const;

    std::vector<BlockEntry> m_blocks;
    std::vector<std::shared_ptr<PageMapping>> m_index;
    qsizetype m_lineCount = 0;
    qint64 m_characterCount = 0;
    // Lines are read mostly one after the other, and mostly in the block read last.
    mutable std::size_t m_lastBlock = 0;
    mutable LogBlockCache m_cache;
    mutable qint64 m_bytesRead = 0;
};

// The lines of the log, kept compressed. A month of a busy band is millions of lines, so lines
// are packed as UTF-8 into large blocks taken straight from the system, and each block that is
// full is compressed on a thread of its own; the index keeps a few bytes a line for what is
// asked of every line (its position and its look) without decompressing anything. Nothing is
// allocated per line, and clearing hands the memory back instead of leaving it in the heap (once
// no snapshot holds it any more). Lines are only ever added at the end until a clear, so what a
// snapshot reads never changes under it.
//
// The store belongs to the thread that made it. Compressed blocks are taken in there as soon
// as they are ready, through that thread's event loop (or at the next append, whichever comes
// first), so an idle log shrinks too; what the store lets go of, at that and at a clear, is
// given back to the system on a thread of its own, so the owner's thread never waits for it.
class LogStore : public LogLines
{
public:
    // Full blocks that may wait to be compressed: past these, the appending thread compresses a
    // block itself, quickly, so a flood of long lines cannot leave the log's memory raw.
    static constexpr std::size_t MostBlocksBehind = 16;

    LogStore();
    ~LogStore();
    LogStore(const LogStore &) = delete;
    LogStore &operator=(const LogStore &) = delete;

    void append(QStringView line, Look look);
    void clear();

    // The lines as they are now, to read later whatever happens to the store meanwhile.
    LogLines snapshot() const { return *this; }
    // Counts the clears, so that whoever keeps positions of the store can tell they are gone.
    quint64 clears() const { return m_clears; }

    // Waits until every full block is compressed, takes the compressed copies in, as the store
    // does once they are ready, and waits until what the store let go of is given back; for
    // measuring and testing the store as it settles.
    void settle();
    // Memory the lines' text and index hold, the cache of decompressed blocks not counted.
    std::size_t heldBytes() const;
    // Full blocks kept as they were filled until their compressed copies are taken in.
    std::size_t blocksNotTakenIn() const { return m_sealer.unfinished(); }
    // Called on the thread that gives memory back, each time it has given back what the store
    // let go of at a clear; for measuring and testing.
    void setClearReleased(std::function<void()> released) { m_clearReleased = std::move(released); }

private:
    LogBlock &blockFor(std::size_t utf8Bytes);
    void sealFilling();
    void takeSealed();

    LogReleaser m_releaser;
    std::function<void()> m_clearReleased;
    // Lives on the owner's thread: the compressing thread's cue to take blocks in comes here.
    QObject m_owner;
    LogSealer m_sealer;     // last, so its thread ends before what it calls goes
    bool m_filling = false; // the last block takes more lines
    quint64 m_clears = 0;
};
