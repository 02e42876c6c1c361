#pragma once

#include "display/logsearch.h"

#include <QFrame>

#include <optional>
#include <utility>

class MessageLog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Find in the log: a bar laid over the log's bottom rows, so no control of the window moves.
// It finds as the user types, from the top line in sight on; Enter or F3 goes to the next
// match, Shift+Enter or Shift+F3 to the one before, both wrapping; Escape closes it. The
// current match is the log's selection, scrolled into sight; the other matches in sight are
// framed. While it is open the log holds its view on the match; closed, it follows new lines
// again.
class FindBar : public QFrame
{
    Q_OBJECT

public:
    // The bar is a child of the window that holds the log.
    FindBar(MessageLog &log, QWidget *window);
    ~FindBar() override;

    // Shows the bar with the keyboard focus in its field; the text stays from the last time.
    void open();
    void close();
    bool isOpen() const { return isVisible(); }

    void findNext();
    void findPrevious();

    const LogSearch &search() const { return m_search; }
    // "n of m"; empty while there is nothing to find.
    QString countText() const;

    QLineEdit *field() const { return m_field; }
    QCheckBox *matchCase() const { return m_matchCase; }

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void searchAgain();
    void showCurrent();
    void showCount();

    MessageLog &m_log;
    LogSearch m_search;
    QLineEdit *m_field = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QLabel *m_count = nullptr;
    std::optional<std::pair<qint64, qint64>> m_shown; // the match last made the selection
};
