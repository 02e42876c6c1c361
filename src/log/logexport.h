#pragma once

#include "log/logstore.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Writes the log to a file as Select All and Copy give its text: every line followed by "\n",
// in UTF-8. The lines are those of the log when the save starts; it goes on logging meanwhile.
// The bytes go from the store to the file in pieces on a worker thread, never as one text, and
// through a QSaveFile: a failure or a cancel leaves no partial file and an existing one as it
// was. Any write, sync or close the system refuses (a full disk, a failing one) fails the save,
// with the system's reason for it. A cancel that comes before the file is renamed into place
// keeps the old file, even during the final sync, which on slow media is the longest part of a
// save.
class LogExport : public QObject
{
    Q_OBJECT

public:
    explicit LogExport(QObject *parent = nullptr);
    // A save still running is cancelled.
    ~LogExport() override;

    // Starts saving the store's present lines to the path; one save at a time.
    bool start(const LogStore &store, const QString &path);
    // Ends the running save without touching the file; finished() follows.
    void cancel();
    // Cancels the running save and returns once its temporary file is gone (or, when the cancel
    // came too late, the file is in place), with finished() emitted. Whatever may end the
    // process soon after must call this first, or the temporary file stays beside the target
    // where the file system cannot keep it unnamed.
    void cancelAndWait();
    bool isRunning() const { return m_worker.joinable(); }

Q_SIGNALS:
    void progress(qsizetype linesWritten, qsizetype lines);
    // Every start ends here: saved, or cancelled (no error), or failed with the reason, as the
    // system gives it ("No space left on device").
    void finished(bool saved, const QString &error);

private:
    struct Outcome
    {
        bool saved = false;
        QString error;
    };
    void collect(const std::shared_ptr<const Outcome> &outcome);

    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::shared_ptr<Outcome> m_outcome;
};
