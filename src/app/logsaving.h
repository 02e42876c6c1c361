#pragma once

#include "base/clock.h"
#include "log/logexport.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class MessageLog;
class QFileDialog;
class QProgressDialog;
class QWidget;

// "Save Log As…": asks for a file, proposing a name with the date and time in the home folder
// or the folder chosen last in this run, and saves the log's lines of that moment to it. A save
// that takes longer than about half a second shows its progress with Cancel; the window goes
// on logging all the while, and stays free to be closed, which cancels the save. A failure is
// shown in a warning box over the window, naming the file and the reason.
class LogSaving : public QObject
{
    Q_OBJECT

public:
    LogSaving(MessageLog &log, std::shared_ptr<Clock> clock, QWidget *window);
    ~LogSaving() override;

    // Opens the file dialog; a choice there starts the save. Ignored while a save runs.
    void saveAs();
    // Saves to the path at once, without asking.
    void saveTo(const QString &path);
    // Ends a running save, leaving no file and an existing one as it was; finished() follows.
    void cancel();
    // The same, returning once the save's temporary file is gone (see LogExport).
    void cancelAndWait();

    // Built on first use, as the sound file's dialog is.
    QFileDialog *dialog();
    // Shown while a save goes on for longer than the delay; null otherwise.
    QProgressDialog *progressDialog() const { return m_progress; }
    bool isSaving() const { return m_export.isRunning(); }
    void setProgressDelay(int ms) { m_slowSave.setInterval(ms); }

    static QString proposedName(const QDateTime &now);

Q_SIGNALS:
    void saved(const QString &path);
    // The reason comes first: it is what a one-argument receiver wants.
    void failed(const QString &reason, const QString &path);
    // After every save, whatever its end; after saved() or failed() where there is one.
    void finished();

private:
    void showProgress();
    void closeProgress();
    void end(bool saved, const QString &error);
    void showFailure(const QString &reason, const QString &path);

    MessageLog &m_log;
    std::shared_ptr<Clock> m_clock;
    QWidget *m_window;
    QFileDialog *m_dialog = nullptr;
    QString m_folder; // the folder chosen last in this run; the home folder at first
    LogExport m_export;
    QTimer m_slowSave;
    QProgressDialog *m_progress = nullptr;
    qsizetype m_lines = 0;
    QString m_path; // of the save under way
};
