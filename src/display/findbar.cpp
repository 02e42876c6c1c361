/*
 * Lays a find bar over the log's bottom rows and turns typing, buttons and shortcuts into calls on
 * one LogSearch. Results come back through its signals: a new current match is scrolled to and
 * selected in the log, and a changed match list refreshes the count and repaints the frames.
 * Opening sets the log's bottom cover, held view and mark source, and closing undoes all three.
 * The typed text outlives a close, but a hidden bar starts no search for new lines, so opening it
 * searches afresh.
 */
#include "display/findbar.h"

#include "display/messagelog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

namespace {

// The symbol on the button means little when read aloud, so the accessible name carries the
// meaning. Without focus of its own, a click leaves the keyboard in the find field.
QToolButton *makeButton(QWidget *parent, const char *name, const QString &text,
                        const QString &accessibleName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FindBar::FindBar(MessageLog &log, QWidget *window)
    : QFrame(window), m_log(log), m_search(log.store())
{
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("find in the log"));

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("FindEdit"));
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setAccessibleName(QStringLiteral("Find"));
    m_field->setClearButtonEnabled(false);
    // Lets eventFilter() take Return and Enter before the field handles them.
    m_field->installEventFilter(this);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    m_count->setAccessibleDescription(QStringLiteral("matches"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for a week's count, so the field does not jump as the count grows.
    m_count->setMinimumWidth(
        m_count->fontMetrics().horizontalAdvance(QStringLiteral("000000 of 000000")));

    m_matchCase = new QCheckBox(QStringLiteral("Match case"), this);
    m_matchCase->setObjectName(QStringLiteral("MatchCaseBox"));
    m_matchCase->setAccessibleName(m_matchCase->text());
    m_matchCase->setFocusPolicy(Qt::NoFocus);

    QToolButton *previous = makeButton(this, "FindPrevious", QStringLiteral("\u25B2"),
                                       QStringLiteral("previous match"));
    QToolButton *next =
        makeButton(this, "FindNext", QStringLiteral("\u25BC"), QStringLiteral("next match"));
    QToolButton *closer =
        makeButton(this, "FindClose", QStringLiteral("\u2715"), QStringLiteral("close find"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    grid->addWidget(m_field, 0, 0, 1, 4);
    grid->addWidget(m_count, 0, 4);
    grid->addWidget(m_matchCase, 1, 0);
    grid->addWidget(previous, 1, 2);
    grid->addWidget(next, 1, 3);
    grid->addWidget(closer, 1, 4, Qt::AlignRight);
    // The empty column 1 takes the spare width, which keeps the check box left and the buttons
    // right.
    grid->setColumnStretch(1, 1);

    // Active while the bar shows, wherever the keyboard focus rests in the window.
    auto *f3 = new QShortcut(QKeySequence(Qt::Key_F3), this, this, &FindBar::findNext);
    auto *shiftF3 =
        new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this, this, &FindBar::findPrevious);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &FindBar::close);
    for (QShortcut *shortcut : {f3, shiftF3, escape})
        shortcut->setContext(Qt::WindowShortcut);

    connect(m_field, &QLineEdit::textChanged, this, &FindBar::searchAgain);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::searchAgain);
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(closer, &QToolButton::clicked, this, &FindBar::close);
    connect(&m_search, &LogSearch::currentChanged, this, &FindBar::showCurrent);
    // Repainting the viewport makes the log ask its mark source again, so the frames follow the
    // new matches.
    connect(&m_search, &LogSearch::matchesChanged, this, [this] {
        showCount();
        m_log.viewport()->update();
    });
    connect(&m_log, &MessageLog::linesChanged, this, [this] {
        if (isOpen())
            m_search.update();
    });
    // Without an explicit hide, a child widget appears together with its window, and the bar would
    // show without the set-up that open() does.
    hide();
    showCount();
}

FindBar::~FindBar() = default;

void FindBar::open()
{
    // On a bar already open only the focus and the selected text are renewed; the search keeps its
    // current match.
    if (!isOpen()) {
        const int height = sizeHint().height();
        // The cover is set first because the rectangle read next depends on it. That rectangle is
        // in the log's coordinates, while the bar is a child of the window, hence the mapping.
        m_log.setBottomCover(height);
        QRect place = m_log.bottomCoverRect();
        place.moveTopLeft(m_log.mapTo(parentWidget(), place.topLeft()));
        setGeometry(place);
        m_log.setHoldView(true);
        // The function captures this bar and reads m_search at each call, so it follows later
        // searches without being set again. If the current match lies outside the range asked for,
        // the erase finds nothing to remove.
        m_log.setMarkSource([this](qint64 from, qint64 to) {
            std::vector<std::pair<qint64, qint64>> marks = m_search.matchesWithin(from, to);
            // The current match wears the selection instead.
            if (m_search.current() >= 0)
                std::erase(marks, std::pair(m_search.matchStart(m_search.current()),
                                            m_search.matchStart(m_search.current()) +
                                                m_search.matchLength()));
            return marks;
        });
        // This must come before searchAgain(), which returns at once while the bar is not visible.
        show();
        raise();
        // What was found before the bar closed may be gone or grown since.
        searchAgain();
    }
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::close()
{
    if (!isOpen())
        return;
    // From here on isOpen() is false, so a linesChanged signal no longer updates the search.
    hide();
    m_log.setMarkSource({});
    m_log.setBottomCover(0);
    m_log.setHoldView(false);
    Q_EMIT closed();
}

void FindBar::findNext()
{
    m_search.next();
}

void FindBar::findPrevious()
{
    m_search.previous();
}

void FindBar::searchAgain()
{
    if (!isOpen())
        return;
    // The scroll bar's value serves as a line number, and lineStart() turns it into a character
    // position. With matches at 120 and 900 and a top line starting at 500, the one at 900 is
    // chosen and the count reads "2 of 2"; with a top line starting at 950 the search wraps to
    // 120, "1 of 2".
    const qsizetype topLine = m_log.verticalScrollBar()->value();
    m_search.setPattern(m_field->text(),
                        m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive,
                        m_log.lineStart(topLine));
}

void FindBar::showCurrent()
{
    showCount();
    const qsizetype current = m_search.current();
    // LogSearch reports -1 when a pattern is set and when it finds that the log was cleared. If
    // the selection still equals m_shown, say 40 to 45, it is collapsed to 40; any other range is
    // left alone.
    if (current < 0) {
        // A match shown before is no longer one; a selection of the user's own stays.
        if (m_shown && m_log.selectionRange() == *m_shown)
            m_log.setSelection(m_shown->first, m_shown->first);
        m_shown.reset();
        return;
    }
    const qint64 start = m_search.matchStart(current);
    const qint64 end = start + m_search.matchLength();
    m_log.showPosition(start);
    // Announced to a screen reader as the log's selection.
    m_log.setSelection(start, end);
    // Kept so that a later call can tell the bar's own selection from one the user has made since.
    m_shown = std::pair(start, end);
}

QString FindBar::countText() const
{
    // The index counts from 0 and is -1 without a current match: index 2 of 7 matches gives "3 of
    // 7", and a pattern without matches gives "0 of 0".
    if (m_search.pattern().isEmpty())
        return {};
    return QStringLiteral("%1 of %2").arg(m_search.current() + 1).arg(m_search.count());
}

void FindBar::showCount()
{
    const QString text = countText();
    // One batch of matches can signal both a new current match and a changed list, which brings
    // two calls with the same text; the second stops here.
    if (text == m_count->text())
        return;
    m_count->setText(text);
    m_count->setAccessibleName(text);
    // The field holds the focus: its description carries the count to a screen reader.
    m_field->setAccessibleDescription(text);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Returning true consumes the key, so the line edit never acts on it.
            key->modifiers() & Qt::ShiftModifier ? findPrevious() : findNext();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
