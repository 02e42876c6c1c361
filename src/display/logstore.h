#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

// The lines of a log as they stand at one moment, to read. A copy costs a few pointers, not the
// lines: it shares the blocks they are kept in, and stays readable after the log has taken more
// lines or has been cleared, for as long as the copy lives.
class LogLines
{
public:
    // Which of the log's looks a line wears; its meaning belongs to the owner of the store.
    using Look = quint16;

    qsizetype lineCount() const { return m_lineCount; }
    // Characters of the whole text as UTF-16 counts them, with one for each line's break.
    qint64 characterCount() const { return m_characterCount; }

    QString text(qsizetype line) const;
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

protected:
    class Block;
    struct Entry
    {
        qint64 characterStart;
        quint32 block;
        quint32 offset;
    };
    static constexpr std::size_t EntriesPerIndexBlock = std::size_t(1) << 15;

    const Entry &entry(qsizetype line) const;
    const std::byte *record(qsizetype line) const;

    std::vector<std::shared_ptr<Block>> m_blocks;
    std::vector<std::shared_ptr<Block>> m_index;
    qsizetype m_lineCount = 0;
    qint64 m_characterCount = 0;
};

// The lines of the log, kept as compactly as their own bytes allow. A week of a busy band is
// millions of lines, so a line costs its UTF-8 bytes, a few bytes of header and one index entry;
// nothing is allocated per line. Lines are packed into large blocks taken straight from the
// system, so that clearing hands the memory back instead of leaving it in the heap (once no
// snapshot holds them any more). Lines are only ever added at the end until a clear, so what a
// snapshot reads never changes under it.
class LogStore : public LogLines
{
public:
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

private:
    std::byte *reserve(std::size_t bytes, quint32 *block, quint32 *offset);
    Entry &newEntry();

    static constexpr std::size_t NoBlock = std::size_t(-1);
    std::size_t m_filling = NoBlock; // the text block that short lines go into
    std::size_t m_used = 0;          // bytes taken in it
    quint64 m_clears = 0;
};
