#pragma once

#include "display/logstore.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Writes the log to a file as Select All and Copy give its text: every line followed by "\n",
// in UTF-8. The lines are those of the log when the save starts; it goes on logging meanwhile.
// The bytes go from the store to the file in pieces on a worker thread, never as one text, and
// through a QSaveFile: a failure or a cancel leaves no partial file and an existing one as it
// was.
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
    bool isRunning() const { return m_worker.joinable(); }

Q_SIGNALS:
    void progress(qsizetype linesWritten, qsizetype lines);
    // Every start ends here: saved, or cancelled (no error), or failed with the reason.
    void finished(bool saved, const QString &error);

private:
    void end(bool saved, const QString &error);

    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_stop;
};
