#include "logview/messagelog.h"

#include "logview/loglayout.h"
#include "logview/logscrollbar.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A full frame at 60 Hz: lines arriving faster than this are shown together.
constexpr int RefreshMs = 16;
// While lines keep coming, the view catches up with them at most this often: each catching up
// costs a frame (a scroll, a paint and a flush to the display) whatever the number of new lines,
// which beside a decoder on a small computer is most of what a line costs. The first line after
// a pause still shows at the next frame.
constexpr int StreamRefreshMs = 200;
// Most characters one event tells a screen reader of, so that a flood or a clear of a long log
// costs it no more than a screenful; of a flood it hears the last lines.
constexpr qint64 MostAnnounced = 4096;
// The store's look index has room for this many; later new looks share the last one.
constexpr std::size_t MaxLooks = 65535;

// A text layout would start a new row at these (or, for the line separator, force a break
// inside one), which would show one message as several lines. Each stands in the log as a
// visible picture of itself, one character for one, so the line keeps its length and its
// colour range.
QChar visibleBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // line tabulation
    case 0x000C: // form feed
    case 0x000D: // carriage return
        return QChar(0x2400 + c.unicode());
    case 0x0085: // next line
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
        return QChar(0x2424); // symbol for newline
    case 0xFDD0:              // a text document's own frame marks, shown as before
    case 0xFDD1:
        return QChar(QChar::ReplacementCharacter);
    default:
        return c;
    }
}

// A line without such characters, nearly every line, is passed on without a copy.
QString oneRow(const QString &line)
{
    const auto breaks = [](QChar c) { return visibleBreak(c) != c; };
    const auto first = std::find_if(line.cbegin(), line.cend(), breaks);
    if (first == line.cend())
        return line;
    QString shown = line;
    for (auto c = shown.begin() + (first - line.cbegin()); c != shown.end(); ++c)
        *c = visibleBreak(*c);
    return shown;
}

} // namespace

MessageLog::MessageLog(QWidget *parent) : QAbstractScrollArea(parent)
{
    m_looks.push_back({});
    setVerticalScrollBar(new LogScrollBar(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The log paints every pixel itself, white whatever the desktop's colour scheme.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &MessageLog::refresh);
}

MessageLog::~MessageLog() = default;

void MessageLog::addColoredLine(const QString &line, const QColor &text, const QColor &background,
                                qint16 pointSize)
{
    appendLine(line, lookOf({text, background, pointSize > 0 ? pointSize : qint16(0)}));
}

void MessageLog::addPlainLine(const QString &line)
{
    appendLine(line, 0);
}

void MessageLog::appendLine(const QString &line, LogStore::Look look)
{
    m_store.append(oneRow(line), look);
    if (const std::optional<LogReadingWindow::Move> move = m_reading.trim(m_store))
        tellReadingMove(*move, false);
    m_follow = true;
    if (!m_refreshTimer.isActive()) {
        const qint64 sinceRefresh = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed()
                                                             : StreamRefreshMs;
        m_refreshTimer.start(int(std::max<qint64>(RefreshMs, StreamRefreshMs - sinceRefresh)));
    }
    Q_EMIT linesChanged();
}

LogStore::Look MessageLog::lookOf(const Look &look)
{
    const auto known = std::find(m_looks.begin(), m_looks.end(), look);
    if (known != m_looks.end())
        return LogStore::Look(known - m_looks.begin());
    if (m_looks.size() < MaxLooks)
        m_looks.push_back(look);
    return LogStore::Look(m_looks.size() - 1);
}

void MessageLog::clear()
{
    // A screen reader drops from its copy of the text what the event says was removed; like the
    // insertions, the event names the last characters it was told of, not the whole log.
    const bool announceRemoval = m_announced > 0 && QAccessible::isActive();
    const qint64 start = m_reading.start(m_store);
    const qint64 told = std::clamp(m_announced, start, m_reading.end(m_store));
    const qint64 removedFrom = std::max(start, told - MostAnnounced);
    const int removedAt = m_reading.offsetOf(m_store, removedFrom);
    const QString removed = announceRemoval ? m_store.text(removedFrom, told) : QString();
    LogSelection::keepSmallCopiesOnClear();
    m_store.clear();
    m_reading.reset();
    m_looks.resize(1);
    dropLayouts();
    m_selection.reset();
    m_topRow = 0;
    m_follow = false;
    if (announceRemoval && !removed.isEmpty()) {
        QAccessibleTextRemoveEvent removal(this, removedAt, removed);
        QAccessible::updateAccessibility(&removal);
    }
    m_announced = 0;
    m_refreshedLines = 0;
    m_refreshTimer.stop();
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    Q_EMIT linesChanged();
}

QString MessageLog::text() const
{
    return m_store.text(0, m_store.characterCount());
}

QString MessageLog::text(qint64 from, qint64 to) const
{
    return m_store.text(from, to);
}

LogCharAttributes MessageLog::attributesAt(qint64 position) const
{
    const qsizetype line = m_store.lineAt(position);
    if (position < 0 || line >= m_store.lineCount())
        return {};
    LogCharAttributes attributes{font().family(), 0, {}, {}};
    if (position - m_store.lineStart(line) >= m_store.length(line))
        return attributes; // the line break keeps the defaults
    const Look &look = m_looks.at(m_store.look(line));
    attributes.pointSize = look.pointSize;
    attributes.textColour = look.text;
    attributes.background = look.background;
    return attributes;
}

QFont MessageLog::fontOf(const Look &look) const
{
    QFont shown = font();
    if (look.pointSize > 0)
        shown.setPointSize(look.pointSize);
    return shown;
}

qreal MessageLog::textWidth() const
{
    return qreal(viewport()->width() - 2 * LogLayout::Margin);
}

const QTextLayout &MessageLog::layoutOf(qsizetype line) const
{
    std::unique_ptr<QTextLayout> &layout = m_layouts[line];
    if (!layout) {
        const Look &look = m_looks.at(m_store.look(line));
        layout = LogLayout::layOut(m_store.text(line), fontOf(look), textWidth(), look.text,
                                   look.background);
    }
    return *layout;
}

void MessageLog::dropLayouts()
{
    m_layouts.clear();
}

qsizetype MessageLog::laidOutCharacters() const
{
    qsizetype characters = 0;
    for (const auto &[line, layout] : m_layouts)
        characters += layout ? layout->text().size() : 0;
    return characters;
}

// Painting is not what bounds the layouts: a minimized window, one on another desktop or one
// whose frames the compositor holds back paints nothing, while every frame lays out its newest
// lines for the scroll range.
void MessageLog::keepLayouts(qsizetype from, qsizetype to) const
{
    if (laidOutLines() <= LayoutsKept + (to - from) && laidOutCharacters() <= CharactersKept)
        return;
    // Whatever else was laid out is cheap to lay out again.
    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> kept;
    for (qsizetype line = from; line < to; ++line) {
        const auto found = m_layouts.find(line);
        if (found != m_layouts.end())
            kept[line] = std::move(found->second);
    }
    m_layouts = std::move(kept);
}

std::vector<PlacedLine> MessageLog::placedLines() const
{
    std::vector<PlacedLine> placed;
    const qreal bottom = viewport()->height();
    // The margin above the text scrolls away with the first line, as in a text document.
    const qsizetype topLine = verticalScrollBar()->value();
    qreal top = topLine == 0 ? LogLayout::Margin : 0;
    if (m_topRow > 0 && topLine < m_store.lineCount()) {
        const QTextLayout &first = layoutOf(topLine);
        if (first.lineCount() > 0)
            top = -first.lineAt(std::min(m_topRow, first.lineCount() - 1)).y();
    }
    for (qsizetype line = topLine; line < m_store.lineCount() && top < bottom; ++line) {
        const QTextLayout &layout = layoutOf(line);
        placed.push_back({line, top, &layout});
        top += LogLayout::height(layout);
    }
    if (!placed.empty())
        keepLayouts(placed.front().line, placed.back().line + 1);
    return placed;
}

QList<LogRow> MessageLog::rowsOf(qsizetype line) const
{
    QList<LogRow> rows;
    if (line < 0 || line >= m_store.lineCount())
        return rows;
    const QTextLayout &layout = layoutOf(line);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine row = layout.lineAt(i);
        rows.append({row.textStart(), row.textLength(), row.naturalTextWidth()});
    }
    return rows;
}

QRect MessageLog::characterRect(qint64 position) const
{
    const qsizetype line = m_store.lineAt(position);
    for (const PlacedLine &p : placedLines()) {
        if (p.line != line)
            continue;
        const int offset = int(position - m_store.lineStart(line));
        const QTextLine row = p.layout->lineForTextPosition(offset);
        if (!row.isValid())
            return {};
        const qreal x = LogLayout::Margin + row.cursorToX(offset);
        return QRectF(x, p.top + row.y(), 1, row.height()).toAlignedRect();
    }
    return {};
}

qint64 MessageLog::positionAt(QPoint point) const
{
    const std::vector<PlacedLine> placed = placedLines();
    if (placed.empty())
        return m_store.characterCount();
    if (point.y() < placed.front().top)
        return m_store.lineStart(placed.front().line);
    for (const PlacedLine &p : placed) {
        const qreal y = point.y() - p.top;
        if (y >= LogLayout::height(*p.layout))
            continue;
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            const QTextLine row = p.layout->lineAt(i);
            if (y < row.y() + row.height() || i == p.layout->lineCount() - 1)
                return m_store.lineStart(p.line) +
                       row.xToCursor(point.x() - LogLayout::Margin,
                                     QTextLine::CursorBetweenCharacters);
        }
    }
    const qsizetype last = placed.back().line;
    return m_store.lineStart(last) + m_store.length(last);
}

QString MessageLog::selectedText() const
{
    return m_selection.text();
}

void MessageLog::setSelection(qint64 anchor, qint64 cursor, bool tellReaders)
{
    m_selection.set(anchor, cursor);
    viewport()->update();
    if (tellReaders && QAccessible::isActive()) {
        // In the reader's offsets; a selection outside its text shows as the nearer end.
        const auto reported = [this](qint64 position) {
            return m_reading.offsetOf(m_store, position);
        };
        QAccessibleTextSelectionEvent changed(this, reported(m_selection.from()),
                                              reported(m_selection.to()));
        QAccessible::updateAccessibility(&changed);
    }
}

void MessageLog::selectAll()
{
    setSelection(0, m_store.characterCount());
    m_selection.copy(QClipboard::Selection);
}

void MessageLog::copy() const
{
    m_selection.copy(QClipboard::Clipboard);
}

void MessageLog::setMarkSource(MarkSource source)
{
    m_marks = std::move(source);
    viewport()->update();
}

void MessageLog::setHoldView(bool hold)
{
    const bool released = m_holdView && !hold;
    m_holdView = hold;
    if (released) {
        m_refreshTimer.stop();
        m_follow = true;
        refresh();
    }
}

std::pair<qint64, qint64> MessageLog::positionsInSight() const
{
    const qint64 end = m_store.characterCount();
    const std::vector<PlacedLine> placed = placedLines();
    const qreal room = viewport()->height();
    std::optional<qint64> from;
    qint64 to = end;
    for (const PlacedLine &p : placed) {
        const qint64 start = m_store.lineStart(p.line);
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            const QTextLine row = p.layout->lineAt(i);
            const qreal top = p.top + row.y();
            if (top + row.height() <= 0)
                continue; // scrolled past, inside a line taller than the view
            if (top >= room)
                return {from.value_or(to), to};
            if (!from)
                from = start + row.textStart();
            // A line's last row takes its line break with it.
            to = i + 1 == p.layout->lineCount() ? m_store.lineStart(p.line + 1)
                                                : start + row.textStart() + row.textLength();
        }
        if (p.layout->lineCount() == 0) {
            from = from.value_or(start);
            to = m_store.lineStart(p.line + 1);
        }
    }
    return {from.value_or(end), to};
}

void MessageLog::keepReadable(qint64 position)
{
    // The reader hears of the lines that came before its text moves.
    announceNewText();
    if (const std::optional<LogReadingWindow::Move> move = m_reading.hold(m_store, position))
        tellReadingMove(*move, true);
}

void MessageLog::showPosition(qint64 position)
{
    keepReadable(position);
    const qsizetype line = m_store.lineAt(position);
    if (line >= m_store.lineCount())
        return;
    updateScrollRange();
    // Values only: finding the lines in sight may drop the layouts of others.
    qreal rowY = 0;
    qreal rowHeight = 0;
    int rowNumber = 0;
    qreal height = 0;
    {
        const QTextLayout &layout = layoutOf(line);
        const QTextLine row = layout.lineForTextPosition(int(position - m_store.lineStart(line)));
        if (!row.isValid())
            return;
        rowY = row.y();
        rowHeight = row.height();
        rowNumber = row.lineNumber();
        height = LogLayout::height(layout);
    }
    const qreal room = viewport()->height();
    for (const PlacedLine &p : placedLines()) {
        const qreal top = p.top + rowY;
        if (p.line == line && top >= 0 && top + rowHeight <= room &&
            (height > room || (p.top >= 0 && p.top + height <= room)))
            return;
    }
    QScrollBar *bar = verticalScrollBar();
    if (height > room) {
        // The position's row comes to the top of the view.
        bar->setValue(int(std::min<qsizetype>(line, INT_MAX)));
        m_topRow = rowNumber;
    } else {
        // The line a third down the view, under the lines that lead up to it.
        qsizetype top = line;
        qreal above = 0;
        while (top > 0) {
            const qreal h = LogLayout::height(layoutOf(top - 1));
            if (above + h > (room - height) / 3)
                break;
            above += h;
            --top;
        }
        bar->setValue(int(std::min<qsizetype>(top, INT_MAX)));
        m_topRow = 0;
    }
    viewport()->update();
}

void MessageLog::setBottomCover(int height)
{
    setViewportMargins(0, 0, 0, height);
}

QRect MessageLog::bottomCoverRect() const
{
    const QRect shown = viewport()->geometry();
    return {shown.left(), shown.bottom() + 1, shown.width(), viewportMargins().bottom()};
}

void MessageLog::catchUp()
{
    if (!m_refreshTimer.isActive())
        return;
    m_refreshTimer.stop();
    refresh();
}

void MessageLog::refresh()
{
    m_sinceRefresh.start();
    const qsizetype firstNew = std::min(m_refreshedLines, m_store.lineCount());
    m_refreshedLines = m_store.lineCount();
    updateScrollRange();
    if (m_follow && !m_holdView) {
        QScrollBar *bar = verticalScrollBar();
        if (m_topRow > 0 && bar->value() == bar->maximum())
            viewport()->update(); // only the rows of a tall top line move
        bar->setValue(bar->maximum());
        m_topRow = 0;
    }
    if (!m_holdView)
        m_follow = false;
    updateLinesFrom(firstNew);
    announceNewText();
}

// The lines before the new ones keep their pixels where they stand, or where the scroll moved
// them: only the new lines in sight are painted, and the white below them.
void MessageLog::updateLinesFrom(qsizetype line)
{
    const std::vector<PlacedLine> placed = placedLines();
    const auto first = std::find_if(placed.begin(), placed.end(),
                                    [line](const PlacedLine &p) { return p.line >= line; });
    if (first == placed.end()) {
        if (placed.empty())
            viewport()->update(); // an empty log is white
        return;
    }
    const int top = first == placed.begin() ? 0 : std::max(0, int(std::floor(first->top)));
    viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

// The range ends at the first line from which the rest of the log fits in the view, so that
// at the end of the range the newest line is in sight as a whole.
void MessageLog::updateScrollRange()
{
    const qreal room = viewport()->height();
    qsizetype first = m_store.lineCount();
    qreal used = 0;
    while (first > 0) {
        used += LogLayout::height(layoutOf(first - 1));
        const qreal above = first == 1 ? LogLayout::Margin : 0;
        if (used + above > room && first < m_store.lineCount())
            break;
        --first;
    }
    keepLayouts(first, m_store.lineCount());
    const int inSight = int(std::max<qsizetype>(1, m_store.lineCount() - first));
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int(std::min<qsizetype>(first, INT_MAX)));
    bar->setPageStep(inSight);
}

// One announcement for all the lines of a frame, so that a flood costs a screen reader no more
// than one event a frame. Only lines the reader's text takes are its news.
void MessageLog::announceNewText()
{
    const qint64 end = m_store.characterCount();
    if (end <= m_announced)
        return;
    if (!QAccessible::isActive() || !m_reading.followsNewest()) {
        m_announced = end;
        return;
    }
    const qint64 from = std::max({m_announced, end - MostAnnounced, m_reading.start(m_store)});
    QAccessibleTextInsertEvent inserted(this, m_reading.offsetOf(m_store, from),
                                        m_store.text(from, end));
    QAccessible::updateAccessibility(&inserted);
    m_announced = end;
}

// A screen reader keeps a copy of its text by the events: lines that left the window's start
// are removed from it; a window placed afresh replaces the whole text it was told of.
void MessageLog::tellReadingMove(const LogReadingWindow::Move &move, bool placedAfresh)
{
    if (!QAccessible::isActive())
        return;
    const qint64 toldEnd = std::clamp(m_announced, move.oldStart, move.oldEnd);
    if (!placedAfresh) {
        const QString removed = m_store.text(move.oldStart, std::min(move.newStart, toldEnd));
        if (removed.isEmpty())
            return;
        QAccessibleTextRemoveEvent removal(this, 0, removed);
        QAccessible::updateAccessibility(&removal);
        return;
    }
    QAccessibleTextUpdateEvent replaced(this, 0, m_store.text(move.oldStart, toldEnd),
                                        m_store.text(move.newStart, move.newEnd));
    QAccessible::updateAccessibility(&replaced);
}

void MessageLog::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    m_painter.paint(painter, event->rect(), placedLines(), m_selection, palette(), m_marks);
}

void MessageLog::resizeEvent(QResizeEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QAbstractScrollArea::resizeEvent(event);
    dropLayouts();
    updateScrollRange();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void MessageLog::scrollContentsBy(int, int dy)
{
    const bool wholeLines = m_topRow == 0;
    m_topRow = 0;
    const qsizetype to = verticalScrollBar()->value();
    const std::optional<int> pixels = wholeLines ? pixelsMoved(to + dy, to) : std::nullopt;
    if (pixels)
        viewport()->scroll(0, *pixels);
    else
        viewport()->update();
}

// How far the lines move in the viewport when the top line changes from one to the other: the
// height of the lines scrolled over, and the margin above the first line. Nothing when the
// picture is better painted afresh: the move is as tall as the view, or not a whole number of
// pixels, so that the pixels moved would not be the ones painted.
std::optional<int> MessageLog::pixelsMoved(qsizetype from, qsizetype to) const
{
    if (from == to)
        return 0;
    const qsizetype low = std::min(from, to);
    const qsizetype high = std::max(from, to);
    if (low < 0 || high > m_store.lineCount())
        return std::nullopt;
    const qreal room = viewport()->height();
    qreal moved = low == 0 ? LogLayout::Margin : 0;
    for (qsizetype line = low; line < high; ++line) {
        moved += LogLayout::height(layoutOf(line));
        if (moved >= room)
            return std::nullopt;
    }
    if (std::abs(moved - std::round(moved)) > 1e-3)
        return std::nullopt;
    return int(std::lround(from < to ? -moved : moved));
}

// The scroll bar moves by whole lines; a line taller than the view (a whole datagram's text)
// is wheeled through row by row before the next line comes up. A touchpad's small steps, and
// steps given in pixels, add up until they make a row, so that any steps that add up to a
// wheel's notch go as far as the notch does.
void MessageLog::wheelEvent(QWheelEvent *event)
{
    const qsizetype topLine = verticalScrollBar()->value();
    const bool tallTop = topLine < m_store.lineCount() &&
                         LogLayout::height(layoutOf(topLine)) > viewport()->height();
    if ((event->modifiers() & Qt::ControlModifier) || !tallTop) {
        m_wheelRows = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const QTextLayout &top = layoutOf(topLine);
    const int notchRows = std::max(1, QApplication::wheelScrollLines());
    qreal rows = -event->angleDelta().y() * notchRows / 120.0;
    // Steps in pixels alone move by rows of that many pixels: a row's pitch in the tall line.
    if (event->angleDelta().y() == 0 && top.lineCount() > 1)
        rows = -event->pixelDelta().y() / (top.lineAt(1).y() - top.lineAt(0).y());
    if (rows * m_wheelRows < 0) // a turn of direction starts afresh
        m_wheelRows = 0;
    m_wheelRows += rows;
    // Steps that add up to whole rows in exact numbers must not lose one to rounding.
    constexpr qreal Slack = 1e-6;
    const int rowsDown = int(m_wheelRows + (m_wheelRows > 0 ? Slack : -Slack));
    m_wheelRows -= rowsDown;
    event->accept();
    if (rowsDown == 0)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int row = m_topRow + rowsDown;
    if (row < 0 && m_topRow == 0) {
        bar->setValue(bar->value() + rowsDown); // back over whole lines, as the bar scrolls
    } else if (row >= top.lineCount()) {
        bar->setValue(bar->value() + 1);
    } else {
        m_topRow = std::max(row, 0);
        viewport()->update();
    }
}

void MessageLog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 at = positionAt(event->position().toPoint());
    const qint64 anchor = event->modifiers() & Qt::ShiftModifier ? m_selection.anchor() : at;
    m_selection.startDrag();
    setSelection(anchor, at);
}

void MessageLog::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selection.isDragging())
        return;
    QPoint at = event->position().toPoint();
    // Dragging past either edge scrolls the log a line at a time.
    QScrollBar *bar = verticalScrollBar();
    if (at.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (at.y() >= viewport()->height())
        bar->setValue(bar->value() + 1);
    setSelection(m_selection.anchor(), positionAt(at));
}

void MessageLog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selection.isDragging())
        return;
    m_selection.endDrag();
    m_selection.copy(QClipboard::Selection);
}

void MessageLog::mouseDoubleClickEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void MessageLog::contextMenuEvent(QContextMenuEvent *event)
{
    showContextMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}

void MessageLog::addContextAction(QAction *action)
{
    m_contextMenu.addAction(action);
}

void MessageLog::showContextMenu(QPoint globalPos, bool fromKeyboard)
{
    m_contextMenu.exec(globalPos, fromKeyboard);
}

void MessageLog::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    Q_EMIT focusEntered();
}

void MessageLog::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Lines are laid out in the log's font, also when it comes from the window only after
    // construction.
    if (event->type() == QEvent::FontChange) {
        dropLayouts();
        updateScrollRange();
        viewport()->update();
    }
}
