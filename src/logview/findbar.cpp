#include "logview/findbar.h"

#include "logview/linecolours.h"
#include "logview/messagelog.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

QToolButton *makeButton(QWidget *parent, const char *name, const QString &text,
                        const QString &accessibleName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(true);
    // Reached by Tab; a click leaves the focus in the field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The part of the range [from, to) on one line, that line's break left out; nothing where the
// range reaches into the next line or holds the break alone. Told from the positions only, so
// that it costs the same for any range.
std::optional<std::pair<qint64, qint64>> withinOneLine(const LogLines &lines, qint64 from,
                                                       qint64 to)
{
    const qsizetype line = lines.lineAt(from);
    const qint64 lineBreak = lines.lineStart(line) + lines.length(line);
    if (to > lineBreak + 1)
        return std::nullopt;
    to = std::min(to, lineBreak);
    if (from >= to)
        return std::nullopt;
    return std::pair(from, to);
}

// The field's base tinted towards red when nothing matches, as find bars do; mixed with the
// scheme's own base so that its text keeps reading, light or dark.
QColor noMatchTint(const QColor &base)
{
    const QColor red(0xFF, 0x00, 0x00);
    constexpr qreal Red = 0.3;
    return QColor::fromRgbF(float(base.redF() * (1 - Red) + red.redF() * Red),
                            float(base.greenF() * (1 - Red) + red.greenF() * Red),
                            float(base.blueF() * (1 - Red) + red.blueF() * Red));
}

QCheckBox *makeBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(QString(text).remove(u'&'));
    // Reached by Tab or its Alt key; a click leaves the focus in the field.
    box->setFocusPolicy(Qt::TabFocus);
    return box;
}

// A plain frame is a window of its own to a screen reader, which then ignores the focus inside
// it; the bar is a group of controls inside the log's window.
QAccessibleInterface *findBarInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("FindBar") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

FindBar::FindBar(MessageLog &log, QWidget *window)
    : QFrame(window), m_log(log), m_search(log.store())
{
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(findBarInterface); });
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("find in the log"));

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("FindEdit"));
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setAccessibleName(QStringLiteral("Find"));
    m_field->setClearButtonEnabled(false);
    m_field->installEventFilter(this);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    m_count->setAccessibleDescription(QStringLiteral("matches"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for counts of a busy month and their matches, so the field never yields to it.
    m_count->setFixedWidth(
        m_count->fontMetrics().horizontalAdvance(QStringLiteral("00000000 of 00000000")));

    m_matchCase = makeBox(this, "MatchCaseBox", QStringLiteral("Match &case"));
    m_alertsOnly = makeBox(this, "AlertsOnlyBox", QStringLiteral("&Alerts only"));

    QToolButton *previous = makeButton(this, "FindPrevious", QStringLiteral("\u25B2"),
                                       QStringLiteral("previous match"));
    QToolButton *next =
        makeButton(this, "FindNext", QStringLiteral("\u25BC"), QStringLiteral("next match"));
    QToolButton *closer =
        makeButton(this, "FindClose", QStringLiteral("\u2715"), QStringLiteral("close find"));
    m_tabChain = {m_field, m_matchCase, m_alertsOnly, previous, next, closer};

    // Two rows of their own, so that the width of neither constrains the other.
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    auto *findRow = new QHBoxLayout;
    findRow->setSpacing(2);
    findRow->addWidget(m_field, 1);
    findRow->addWidget(m_count);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->setSpacing(2);
    for (QWidget *control : std::initializer_list<QWidget *>{m_matchCase, m_alertsOnly})
        choiceRow->addWidget(control);
    choiceRow->addStretch(1);
    for (QWidget *control : std::initializer_list<QWidget *>{previous, next, closer})
        choiceRow->addWidget(control);
    rows->addLayout(findRow);
    rows->addLayout(choiceRow);

    // Active while the bar shows, wherever the keyboard focus rests in the window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &FindBar::close);
    escape->setContext(Qt::WindowShortcut);

    connect(m_field, &QLineEdit::textChanged, this, [this] { searchAgain(); });
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { searchAgain(); });
    connect(m_alertsOnly, &QCheckBox::toggled, this, [this] { searchAgain(); });
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(closer, &QToolButton::clicked, this, &FindBar::close);
    connect(&m_search, &LogSearch::currentChanged, this, &FindBar::showCurrent);
    connect(&m_search, &LogSearch::matchesChanged, this, [this] {
        showCount();
        m_log.viewport()->update();
    });
    connect(&m_search, &LogSearch::finished, this, &FindBar::showCount);
    connect(&m_log, &MessageLog::linesChanged, this, [this] {
        if (isOpen())
            m_search.update();
    });
    hide();
    showCount();
}

FindBar::~FindBar() = default;

void FindBar::open()
{
    // A word picked in the log is what the user means to find; a longer selection is not. The
    // selection's range tells which before any text is read: a selection of the whole log
    // would otherwise be built as one text, only to be found too long.
    if (m_log.hasSelection() && (!m_shown || m_log.selectionRange() != *m_shown)) {
        const auto [anchor, cursor] = m_log.selectionRange();
        if (const auto picked = withinOneLine(m_log.store(), std::min(anchor, cursor),
                                              std::max(anchor, cursor))) {
            const QSignalBlocker quiet(m_field); // searched once, when the bar opens
            m_field->setText(m_log.text(picked->first, picked->second));
            if (isOpen())
                searchAgain();
        }
    }
    openFor(LogSearch::Choice::Nearest);
}

void FindBar::openFor(LogSearch::Choice choice)
{
    if (!isOpen()) {
        const int height = sizeHint().height();
        m_log.setBottomCover(height);
        QRect place = m_log.bottomCoverRect();
        place.moveTopLeft(m_log.mapTo(parentWidget(), place.topLeft()));
        setGeometry(place);
        m_log.setHoldView(true);
        m_log.setMarkSource([this](qint64 from, qint64 to) {
            std::vector<std::pair<qint64, qint64>> marks = m_search.matchesWithin(from, to);
            // The current match wears the selection instead.
            if (m_search.current() >= 0)
                std::erase(marks, std::pair(m_search.matchStart(m_search.current()),
                                            m_search.matchEnd(m_search.current())));
            return marks;
        });
        show();
        raise();
        // What was found before the bar closed may be gone or grown since.
        searchAgain(choice);
    }
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    // Orca hears of the field's caret before its focus and then says nothing of the focus.
    Q_EMIT announcement(QString(m_field->accessibleName() + u' ' + m_field->text()).trimmed());
}

void FindBar::close()
{
    if (!isOpen())
        return;
    hide();
    m_announced.clear();
    m_announcedMatch.reset();
    // Nothing of a closed bar may move the view or the selection.
    m_search.stop();
    m_log.setMarkSource({});
    m_log.setBottomCover(0);
    m_log.setHoldView(false);
    Q_EMIT closed();
}

void FindBar::findNext()
{
    m_searchAsked = true;
    if (isOpen())
        m_search.next();
    else
        openFor(LogSearch::Choice::Forward);
}

void FindBar::findPrevious()
{
    m_searchAsked = true;
    if (isOpen())
        m_search.previous();
    else
        openFor(LogSearch::Choice::Backward);
}

void FindBar::searchAgain(LogSearch::Choice choice)
{
    if (!isOpen())
        return;
    m_searchAsked = true;
    if (m_alertsOnly->isChecked()) {
        const QColor alert = LineBackground(LineClass::Alert);
        m_search.setLookFilter([log = &m_log, alert](LogLines::Look look) {
            return log->lookBackground(look) == alert;
        });
    } else {
        m_search.setLookFilter({});
    }
    const auto [from, to] = m_log.positionsInSight();
    m_search.setPattern(m_field->text(),
                        m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive,
                        LogSearch::Start{from, to, choice});
}

void FindBar::showCurrent()
{
    showCount();
    if (!isOpen())
        return;
    if (m_shownClears != m_log.store().clears()) {
        m_shown.reset(); // its positions now belong to other lines
        m_shownClears = m_log.store().clears();
    }
    const qsizetype current = m_search.current();
    if (current < 0) {
        // A match shown before is no longer one; a selection of the user's own stays, also
        // one the find came to match, such as the one Ctrl+F took into the field.
        if (m_shown && !m_shownWasSelected && m_log.selectionRange() == *m_shown)
            m_log.setSelection(m_shown->first, m_shown->first, false);
        m_shown.reset();
        return;
    }
    const std::pair<qint64, qint64> match(m_search.matchStart(current), m_search.matchEnd(current));
    m_shownWasSelected = m_log.selectionRange() == match && m_shown != match;
    m_log.showPosition(match.first);
    // Not told to screen readers as a change of the log's selection, which they say as the old
    // match unselected before the new one selected: the count's announcement says the line.
    m_log.setSelection(match.first, match.second, false);
    m_shown = match;
}

QString FindBar::countText() const
{
    if (!m_search.isActive())
        return {};
    return QStringLiteral("%1 of %2").arg(m_search.current() + 1).arg(m_search.count());
}

void FindBar::showCount()
{
    const bool noMatch = m_search.isActive() && m_search.count() == 0 && !m_search.isSearching();
    if (noMatch != m_noMatch) {
        m_noMatch = noMatch;
        QPalette tinted = palette();
        tinted.setColor(QPalette::Base, noMatchTint(tinted.color(QPalette::Base)));
        m_field->setPalette(noMatch ? tinted : QPalette());
    }
    const QString text = countText();
    // Said with the current match's line once the search has its result: after the user's
    // search or step, when that differs from what was said last, and whenever the current match
    // is another. Lines that come while the bar is open change the count alone, which is not
    // worth a sentence in a busy band; the field's description has it.
    QString spoken = text;
    std::optional<std::pair<qint64, quint64>> match;
    if (const qsizetype current = m_search.current(); current >= 0) {
        match = std::pair(m_search.matchStart(current), m_log.store().clears());
        spoken += QStringLiteral(": ") + m_log.lineText(m_log.lineAt(match->first));
    }
    if (isOpen() && !m_search.isSearching() && !spoken.isEmpty()) {
        const bool asked = std::exchange(m_searchAsked, false);
        if (match != m_announcedMatch || (asked && spoken != m_announced)) {
            m_announced = spoken;
            m_announcedMatch = match;
            Q_EMIT announcement(spoken);
        }
    }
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
            key->modifiers() & Qt::ShiftModifier ? findPrevious() : findNext();
            return true;
        }
        // The match is the log's selection: Copy takes it unless the field has its own.
        if (key->matches(QKeySequence::Copy) && !m_field->hasSelectedText()) {
            m_log.copy();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool FindBar::focusNextPrevChild(bool next)
{
    const qsizetype count = m_tabChain.size();
    qsizetype at = m_tabChain.indexOf(QApplication::focusWidget());
    if (at < 0)
        return QFrame::focusNextPrevChild(next);
    for (qsizetype step = 1; step <= count; ++step) {
        QWidget *candidate =
            m_tabChain.at(((next ? at + step : at - step) % count + count) % count);
        if (candidate->isEnabled() && candidate->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}
