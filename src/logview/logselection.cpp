/*
 * Keeps the selection as two log positions and offers it to the clipboard as a range of a store
 * snapshot. Before a clear, small copies still held there are detached from the log's blocks.
 */
#include "logview/logselection.h"

#include "log/logselectiondata.h"
#include "log/logstore.h"

#include <QGuiApplication>

#include <memory>

QString LogSelection::text() const
{
    return m_store.text(from(), to());
}

void LogSelection::set(qint64 anchor, qint64 cursor)
{
    // The direction survives the clamping: in a log of 50 characters, set(60, -3) gives anchor 50
    // and cursor 0.
    const qint64 end = m_store.characterCount();
    m_anchor = std::clamp<qint64>(anchor, 0, end);
    m_cursor = std::clamp<qint64>(cursor, 0, end);
}

void LogSelection::reset()
{
    m_anchor = m_cursor = 0;
    m_dragging = false;
}

void LogSelection::copy(QClipboard::Mode mode) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty selection leaves the clipboard's earlier content in place.
    if (isEmpty() || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return;
    auto selection = std::make_unique<LogSelectionData>(m_store.snapshot(), from(), to());
    clipboard->setMimeData(selection.release(), mode); // the clipboard owns it from here
}

void LogSelection::keepSmallCopiesOnClear()
{
    constexpr qint64 MostBuiltOnClear = 1'000'000;
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        // Only a copy this log made and the clipboard still holds is ours to change.
        const auto *copy = qobject_cast<const LogSelectionData *>(clipboard->mimeData(mode));
        // The clipboard hands out its data as const, but copy() created this object non-const, so
        // the cast may change it.
        if (copy && copy->size() <= MostBuiltOnClear)
            const_cast<LogSelectionData *>(copy)->keepOwnCopy();
    }
}
