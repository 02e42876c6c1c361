#pragma once

#include "log/logreadingwindow.h"
#include "log/logstore.h"
#include "logview/logcontextmenu.h"
#include "logview/logpainter.h"
#include "logview/logselection.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QAction;
class QTextLayout;

// What one character of the log carries, read back independently of the widget behind the log.
struct LogCharAttributes
{
    QString fontFamily;  // face the character is drawn in
    qreal pointSize = 0; // 0: the log's own font size
    QColor textColour;   // invalid: the log's own text colour
    QColor background;   // invalid: no background of its own, the log's white shows through

    friend bool operator==(const LogCharAttributes &, const LogCharAttributes &) = default;
};

// One row of a line as the view wraps it: where it starts in the line, how many characters it
// shows and how wide they are drawn.
struct LogRow
{
    int start = 0;
    int length = 0;
    qreal width = 0;
};

// The scrolling message log: read-only, wraps long lines, and grows without limit until cleared.
// Lines go in as plain text, never as markup, so whatever the decoder sends shows verbatim;
// characters that would break a line show as pictures of themselves, so one line stays one row.
// Every append returns the view to the newest line; between appends the user may scroll back.
//
// The lines live in a compact store; the view lays out and paints only the lines in sight and
// scrolls by whole lines, so its cost does not grow with the log. However fast lines come, the
// view catches up at most once a frame.
class MessageLog : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit MessageLog(QWidget *parent = nullptr);
    ~MessageLog() override;

    // Appends the line followed by a line break; text and background colour and the point size
    // (when above 0) apply to exactly the line's own characters, not to the line break.
    void addColoredLine(const QString &line, const QColor &text, const QColor &background,
                        qint16 pointSize);
    // Appends the line, followed by a line break, in the log's default attributes.
    void addPlainLine(const QString &line);
    // Removes every line.
    void clear();

    bool isReadOnly() const { return true; }

    // Read-back: the whole text (every line followed by '\n'), and the attributes of the
    // character at a position counted from 0 with one position per line break.
    QString text() const;
    // The characters from one position up to another, read from only the lines they are on.
    QString text(qint64 from, qint64 to) const;
    LogCharAttributes attributesAt(qint64 position) const;

    qsizetype lineCount() const { return m_store.lineCount(); }
    qint64 characterCount() const { return m_store.characterCount(); }
    QString lineText(qsizetype line) const { return m_store.text(line); }
    // The font the line's characters are drawn in.
    QFont shownFont(qsizetype line) const { return fontOf(m_looks.at(m_store.look(line))); }
    // The looks the store's lines wear are 0 up to this, counted anew after a clear.
    qsizetype lookCount() const { return qsizetype(m_looks.size()); }
    qint64 lineStart(qsizetype line) const { return m_store.lineStart(line); }
    qsizetype lineAt(qint64 position) const { return m_store.lineAt(position); }

    // The line's rows at the view's present width.
    QList<LogRow> rowsOf(qsizetype line) const;
    // Where a character stands in the viewport, as a caret in front of it; empty when out of sight.
    QRect characterRect(qint64 position) const;
    // The text position nearest to a point of the viewport.
    qint64 positionAt(QPoint point) const;

    // Layouts kept for lines out of sight before they are dropped; a line of a whole datagram
    // holds megabytes of glyphs while laid out.
    static constexpr qsizetype LayoutsKept = 32;
    static constexpr qsizetype CharactersKept = 200'000;
    // Lines laid out and kept at present, and their characters: those in sight or at the end of
    // the scroll range, and up to the bounds above of others.
    qsizetype laidOutLines() const { return qsizetype(m_layouts.size()); }
    qsizetype laidOutCharacters() const;
    // True from an append until the view has caught up with it at the next frame: the scroll
    // range, the view's position and the screen reader's news follow then.
    bool isCatchingUp() const { return m_refreshTimer.isActive(); }
    // Catches up now instead of at the next frame of the view's own: for a window about to
    // repaint anyway (its clock each second), so that the new lines share that frame.
    void catchUp();

    // The mouse selection, from and to any character of the log.
    bool hasSelection() const { return !m_selection.isEmpty(); }
    QString selectedText() const;
    // A selection made for a reader who hears of it otherwise (a step to an alert line, a find)
    // is not told to screen readers: they would say the old selection unselected first.
    void setSelection(qint64 anchor, qint64 cursor, bool tellReaders = true);
    std::pair<qint64, qint64> selectionRange() const { return m_selection.range(); }
    void selectAll();
    void copy() const;

    // The lines, for what reads them without the view (a search, a save).
    const LogStore &store() const { return m_store; }
    // The run of lines a screen reader is given as its text.
    const LogReadingWindow &readingWindow() const { return m_reading; }
    // Makes the line of the position the screen reader's place; a screen reader is told of any
    // change this makes to its text. Showing a position does this too.
    void keepReadable(qint64 position);
    // Ranges [start, end) to mark among the lines in sight, asked for at each paint with the
    // range of positions in sight; no source, no marks.
    using MarkSource = LogMarkSource;
    void setMarkSource(MarkSource source);
    // While held, new lines do not move the view; once let go, the view returns to the newest
    // line at once and follows it again.
    void setHoldView(bool hold);
    // Scrolls the row of the character at the position into sight unless it is, also inside
    // a line taller than the view.
    void showPosition(qint64 position);
    // The context menu, as a right click opens it; the actions added here come at its end.
    // Opened from the keyboard, its first entry that can be chosen is active at once, so that a
    // screen reader says where the menu starts.
    void showContextMenu(QPoint globalPos, bool fromKeyboard = false);
    void addContextAction(QAction *action);
    // The positions [from, to) of the rows in sight, a row cut by an edge included.
    std::pair<qint64, qint64> positionsInSight() const;
    // The background that lines of a look wear; invalid for the log's own and unknown looks.
    QColor lookBackground(LogStore::Look look) const
    {
        return look < m_looks.size() ? m_looks[look].background : QColor();
    }
    // Leaves the bottom of the log to a bar laid over it: the rows end above it.
    void setBottomCover(int height);
    // Where that bar goes, in the log's coordinates.
    QRect bottomCoverRect() const;

Q_SIGNALS:
    void doubleClicked();
    void focusEntered();
    // Chosen from the context menu.
    void findRequested();
    void saveRequested();
    void nextAlertRequested();
    void previousAlertRequested();
    // Each append and each clear, at once; the view itself follows a frame later.
    void linesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The looks a line can wear; look 0 is the log's own defaults.
    struct Look
    {
        QColor text;
        QColor background;
        qint16 pointSize = 0;
        friend bool operator==(const Look &, const Look &) = default;
    };

    void appendLine(const QString &line, LogStore::Look look);
    LogStore::Look lookOf(const Look &look);
    QFont fontOf(const Look &look) const;
    const QTextLayout &layoutOf(qsizetype line) const;
    void dropLayouts();
    // Drops the layouts of lines outside [from, to) once more are kept than the bounds allow.
    void keepLayouts(qsizetype from, qsizetype to) const;
    std::vector<PlacedLine> placedLines() const;
    qreal textWidth() const;
    void refresh();
    void updateLinesFrom(qsizetype line);
    std::optional<int> pixelsMoved(qsizetype from, qsizetype to) const;
    void updateScrollRange();
    void announceNewText();
    void tellReadingMove(const LogReadingWindow::Move &move, bool placedAfresh);

    LogStore m_store;
    std::vector<Look> m_looks;
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts;
    QTimer m_refreshTimer;
    QElapsedTimer m_sinceRefresh; // since the view last caught up with the lines
    bool m_follow = false;
    qsizetype m_refreshedLines = 0; // lines the view had caught up with at its last refresh
    bool m_holdView = false;
    MarkSource m_marks;
    LogPainter m_painter{m_store};
    int m_topRow = 0;      // rows of the top line scrolled past, when it is taller than the view
    qreal m_wheelRows = 0; // wheel and touchpad steps that have not yet made a whole row
    LogSelection m_selection{m_store};
    qint64 m_announced = 0; // characters a screen reader has been told of
    LogReadingWindow m_reading;
    LogContextMenu m_contextMenu{*this};
};

// The log's coloured append, as the reception calls it.
inline void AddColoredLine(MessageLog &log, const QString &line, const QColor &text,
                           const QColor &background, qint16 pointSize)
{
    log.addColoredLine(line, text, background, pointSize);
}
