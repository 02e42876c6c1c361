#pragma once

#include "log/logsearch.h"

#include <QFrame>
#include <QList>

#include <optional>
#include <utility>

class MessageLog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Find in the log: a bar laid over the log's bottom rows, so no control of the window moves.
// It finds as the user types: the first match in sight, else the nearest above it, as a user
// of a live log looks for what just happened; Enter goes to the next match, Shift+Enter to the
// one before, both wrapping; Escape closes it. The current match is the log's selection,
// scrolled into sight; the other matches in sight are framed. While it is open the log holds
// its view on the match; closed, it searches no more and the log follows new lines again.
class FindBar : public QFrame
{
    Q_OBJECT

public:
    // The bar is a child of the window that holds the log.
    FindBar(MessageLog &log, QWidget *window);
    ~FindBar() override;

    // Shows the bar with the keyboard focus in its field; the text stays from the last time,
    // unless the log's selection, of one line at most, takes its place.
    void open();
    void close();
    bool isOpen() const { return !isHidden(); }

    // The next or the previous match; a closed bar opens and searches its text from the view.
    void findNext();
    void findPrevious();

    const LogSearch &search() const { return m_search; }
    // "n of m"; empty while there is nothing to find.
    QString countText() const;

    QLineEdit *field() const { return m_field; }
    QCheckBox *matchCase() const { return m_matchCase; }
    QCheckBox *alertsOnly() const { return m_alertsOnly; }
    // Whether the field is tinted because nothing matches.
    bool showsNoMatch() const { return m_noMatch; }

Q_SIGNALS:
    void closed();
    // What a screen reader is to say without the focus moving: the field as the bar opens, the
    // count and the current match's line as they change. A screen reader does not speak a
    // change of the field's description, which says the same.
    void announcement(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab goes round the bar's own controls.
    bool focusNextPrevChild(bool next) override;

private:
    void openFor(LogSearch::Choice choice);
    void searchAgain(LogSearch::Choice choice = LogSearch::Choice::Nearest);
    void showCurrent();
    void showCount();

    MessageLog &m_log;
    LogSearch m_search;
    QLineEdit *m_field = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_alertsOnly = nullptr;
    QLabel *m_count = nullptr;
    QList<QWidget *> m_tabChain;
    bool m_noMatch = false;
    QString m_announced; // the count and line a screen reader was told last
    std::optional<std::pair<qint64, quint64>> m_announcedMatch; // its match: start, clear count
    bool m_searchAsked = false; // the user searched or stepped since the count was said
    std::optional<std::pair<qint64, qint64>> m_shown; // the match last made the selection
    bool m_shownWasSelected = false; // the user had selected the match before it was shown
    quint64 m_shownClears = 0;       // the log's clear count m_shown belongs to
};
