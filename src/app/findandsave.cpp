/*
 * Connects the find and save shortcuts and the log's context menu to the find bar and to
 * LogSaving, so both ways in share the same code. Finding goes through findBar(), which builds the
 * bar on the first call; saving reports back through signals that become an announcement or an
 * error line.
 */
#include "app/findandsave.h"

#include "a11y/announcer.h"
#include "app/logsaving.h"
#include "logview/findbar.h"
#include "logview/messagelog.h"

#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QWidget>

FindAndSave::FindAndSave(QWidget &window, MessageLog &log, Announcer &announcer,
                         std::shared_ptr<Clock> clock)
    : QObject(&window), m_window(window), m_log(log), m_announcer(announcer),
      m_saving(new LogSaving(log, std::move(clock), &window))
{
    // Window shortcuts: they work wherever the focus rests, the focus sink included.
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &window);
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &window);
    const auto openFindBar = [this] { findBar()->open(); };
    connect(find, &QShortcut::activated, this, openFindBar);
    // The next and the previous match, opening the bar with the last text when it is closed.
    auto *findNext = new QShortcut(QKeySequence(Qt::Key_F3), &window);
    auto *findPrevious = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &window);
    connect(findNext, &QShortcut::activated, this, [this] { findBar()->findNext(); });
    connect(findPrevious, &QShortcut::activated, this, [this] { findBar()->findPrevious(); });
    connect(save, &QShortcut::activated, m_saving, &LogSaving::saveAs);
    connect(&log, &MessageLog::findRequested, this, openFindBar);
    connect(&log, &MessageLog::saveRequested, m_saving, &LogSaving::saveAs);
    connect(m_saving, &LogSaving::saved, this, [this](const QString &path) {
        m_announcer.announce(QStringLiteral("Log saved to ") + QFileInfo(path).fileName());
    });
    connect(m_saving, &LogSaving::failed, this, [this](const QString &reason, const QString &path) {
        // Both values go into one arg() call, which fills the places in a single pass: a path that
        // itself contains "%2" stays as it is.
        m_log.addPlainLine(QStringLiteral("Error: log not saved: \"%1\": %2")
                               .arg(QDir::toNativeSeparators(path), reason));
    });
}

FindBar *FindAndSave::findBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(m_log, &m_window);
        // Passed on as a signal of this object, so a receiver can connect before the bar exists.
        connect(m_findBar, &FindBar::closed, this, &FindAndSave::findBarClosed);
        connect(m_findBar, &FindBar::announcement, &m_announcer, &Announcer::announce);
    }
    return m_findBar;
}

bool FindAndSave::isFindBarOpen() const
{
    // Asks without building the bar: before the first find the answer is false.
    return m_findBar && m_findBar->isOpen();
}
