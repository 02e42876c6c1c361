#pragma once

#include <QClipboard>
#include <QString>

#include <algorithm>
#include <utility>

class LogStore;

// The log's selection, from and to any character of it, and the copies it puts on the clipboard
// or the primary selection. A mouse drag extends it until the button is let go.
class LogSelection
{
public:
    explicit LogSelection(const LogStore &store) : m_store(store) {}

    qint64 anchor() const { return m_anchor; }
    qint64 cursor() const { return m_cursor; }
    // The selected positions [from, to) whichever way it was made.
    qint64 from() const { return std::min(m_anchor, m_cursor); }
    qint64 to() const { return std::max(m_anchor, m_cursor); }
    bool isEmpty() const { return m_anchor == m_cursor; }
    std::pair<qint64, qint64> range() const { return {m_anchor, m_cursor}; }
    QString text() const;

    // Both ends are kept inside the log.
    void set(qint64 anchor, qint64 cursor);
    // Nothing selected and no drag, as after a clear.
    void reset();

    void startDrag() { m_dragging = true; }
    bool isDragging() const { return m_dragging; }
    // True when a drag ended.
    bool endDrag() { return std::exchange(m_dragging, false); }

    // A copy of the selected range on the clipboard or the primary selection; nothing when
    // nothing is selected or the desktop has no primary selection.
    void copy(QClipboard::Mode mode) const;
    // Before the log is cleared: a copy of a few lines this log left on the clipboard or the
    // selection would otherwise keep every block of the log it shares from being given back;
    // a copy of most of the log keeps its blocks, which cost less than its text would.
    static void keepSmallCopiesOnClear();

private:
    const LogStore &m_store;
    qint64 m_anchor = 0;
    qint64 m_cursor = 0;
    bool m_dragging = false;
};
