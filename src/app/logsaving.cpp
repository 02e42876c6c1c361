/*
 * Runs one save of the log at a time, from the file dialog to the result. saveAs() opens the
 * dialog, whose choice goes to saveTo(), which starts the export and a single-shot timer; if the
 * timer fires before the export ends, the progress dialog appears. The export's finished signal
 * leads to end(), which stops the timer, closes the progress dialog and then reports the outcome.
 * While isSaving() is true, new requests are dropped.
 */
#include "app/logsaving.h"

#include "app/filenameiconprovider.h"
#include "logview/messagelog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

#include <utility>

namespace {

// A save quicker than this shows no dialog at all.
constexpr int ProgressDelayMs = 500;

} // namespace

LogSaving::LogSaving(MessageLog &log, std::shared_ptr<Clock> clock, QWidget *window)
    : QObject(window), m_log(log), m_clock(std::move(clock)), m_window(window),
      m_folder(QDir::homePath())
{
    m_slowSave.setSingleShot(true);
    m_slowSave.setInterval(ProgressDelayMs);
    connect(&m_slowSave, &QTimer::timeout, this, &LogSaving::showProgress);
    connect(&m_export, &LogExport::progress, this, [this](qsizetype written, qsizetype) {
        // The dialog's scale runs to 1000: 2500 of 10000 lines give 250. The lower bound of 1
        // keeps an empty log from dividing by zero.
        if (m_progress)
            m_progress->setValue(int(written * 1000 / std::max<qsizetype>(m_lines, 1)));
    });
    connect(&m_export, &LogExport::finished, this, &LogSaving::end);
}

LogSaving::~LogSaving() = default;

QString LogSaving::proposedName(const QDateTime &now)
{
    // The minute is the finest part, so two saves within one minute get the same proposal.
    return QStringLiteral("mirelox-log-%1.txt")
        .arg(now.toString(QStringLiteral("yyyy-MM-dd-HHmm")));
}

QFileDialog *LogSaving::dialog()
{
    if (!m_dialog) {
        m_dialog = new QFileDialog(m_window, QStringLiteral("Save Log As"));
        m_dialog->setObjectName(QStringLiteral("SaveDialog"));
        m_dialog->setAcceptMode(QFileDialog::AcceptSave);
        m_dialog->setFileMode(QFileDialog::AnyFile);
        m_dialog->setNameFilters({QStringLiteral("Text (*.txt)"), QStringLiteral("All files (*)")});
        m_dialog->setDefaultSuffix(QStringLiteral("txt"));
        FileNameIconProvider::install(*m_dialog);
        connect(m_dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
            m_folder = QFileInfo(path).absolutePath();
            saveTo(path);
        });
    }
    return m_dialog;
}

void LogSaving::saveAs()
{
    if (isSaving())
        return;
    QFileDialog *files = dialog();
    // The dialog is kept between saves, so folder and name are set anew at each opening.
    files->setDirectory(m_folder);
    files->selectFile(proposedName(m_clock->localNow()));
    files->open();
}

void LogSaving::saveTo(const QString &path)
{
    if (isSaving())
        return;
    // Taken at the start, as the log goes on growing and the progress is measured against the
    // lines there were.
    m_lines = m_log.lineCount();
    m_path = path;
    m_export.start(m_log.store(), path);
    m_slowSave.start();
}

void LogSaving::cancel()
{
    m_export.cancel();
    m_slowSave.stop();
    closeProgress();
}

void LogSaving::cancelAndWait()
{
    cancel();
    m_export.cancelAndWait();
}

void LogSaving::showProgress()
{
    m_progress = new QProgressDialog(QStringLiteral("Saving the log\u2026"),
                                     QStringLiteral("Cancel"), 0, 1000, m_window);
    m_progress->setObjectName(QStringLiteral("SaveProgress"));
    m_progress->setWindowTitle(QStringLiteral("Save Log As"));
    // Not modal: the window's close button must still reach the window, whose close cancels
    // the save; a modal dialog would have the close request dropped.
    m_progress->setMinimumDuration(0);
    // Otherwise the dialog would hide itself on reaching 1000; it stays until closeProgress()
    // takes it away.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, &m_export, &LogExport::cancel);
    m_progress->show();
}

void LogSaving::closeProgress()
{
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
}

void LogSaving::end(bool saved, const QString &error)
{
    m_slowSave.stop();
    closeProgress();
    // Emptied before the signals go out, so a receiver that starts the next save does not have its
    // path wiped here.
    const QString path = std::exchange(m_path, QString());
    if (saved) {
        Q_EMIT this->saved(path);
    } else if (!error.isEmpty()) {
        showFailure(error, path);
        Q_EMIT failed(error, path);
    }
    // An end that is no success and brings no error text is told by this signal alone.
    Q_EMIT finished();
}

// As desktop programs report a failed Save As: a log line scrolls away while lines arrive.
void LogSaving::showFailure(const QString &reason, const QString &path)
{
    // A window already closed has no user looking at it.
    if (!m_window->isVisible())
        return;
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Save Log As"),
        QStringLiteral("The log was not saved to \"%1\".").arg(QDir::toNativeSeparators(path)),
        QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("SaveFailureBox"));
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
