#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

// The lines of the log, kept as compactly as their own bytes allow. A week of a busy band is
// millions of lines, so a line costs its UTF-8 bytes, a few bytes of header and one index entry;
// nothing is allocated per line. Lines are packed into large blocks taken straight from the
// system, so that clearing hands the memory back instead of leaving it in the heap.
class LogStore
{
public:
    // Which of the log's looks a line wears; its meaning belongs to the owner of the store.
    using Look = quint16;

    LogStore();
    ~LogStore();
    LogStore(const LogStore &) = delete;
    LogStore &operator=(const LogStore &) = delete;

    void append(QStringView line, Look look);
    void clear();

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

private:
    class Block;
    struct Entry
    {
        qint64 characterStart;
        quint32 block;
        quint32 offset;
    };

    const Entry &entry(qsizetype line) const;
    const std::byte *record(qsizetype line) const;
    std::byte *reserve(std::size_t bytes, quint32 *block, quint32 *offset);
    Entry &newEntry();

    std::vector<std::unique_ptr<Block>> m_blocks;
    static constexpr std::size_t NoBlock = std::size_t(-1);
    std::size_t m_filling = NoBlock; // the text block that short lines go into
    std::size_t m_used = 0;          // bytes taken in it
    std::vector<std::unique_ptr<Block>> m_index;
    qsizetype m_lineCount = 0;
    qint64 m_characterCount = 0;
};
