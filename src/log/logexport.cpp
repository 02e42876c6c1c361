#include "log/logexport.h"

#include <QSaveFile>

#include <algorithm>
#include <unistd.h>

namespace {

// Bytes gathered before each write: large enough that writing costs little per line, small
// beside the log itself.
constexpr qsizetype PieceBytes = 1 << 20;
// A piece goes to the file in slices with a look at the stop flag between them: on a slow
// network or FUSE mount a whole piece can take seconds, and a cancel, or the program's end,
// waits for one slice at most.
constexpr qsizetype SliceBytes = 64 << 10;

} // namespace

LogExport::LogExport(QObject *parent) : QObject(parent) {}

LogExport::~LogExport()
{
    if (!m_worker.joinable())
        return;
    m_stop->store(true);
    m_worker.join();
}

bool LogExport::start(const LogStore &store, const QString &path)
{
    if (m_worker.joinable())
        return false;
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_outcome = std::make_shared<Outcome>();
    m_worker = std::thread([this, lines = store.snapshot(), path, stop = m_stop,
                            outcome = m_outcome] {
        const auto report = [this, &outcome](bool saved, const QString &error) {
            outcome->saved = saved;
            outcome->error = error;
            QMetaObject::invokeMethod(
                this, [this, outcome] { collect(outcome); }, Qt::QueuedConnection);
        };
        const auto stopped = [&stop] { return stop->load(std::memory_order_relaxed); };
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            report(false, file.errorString());
            return;
        }
        QByteArray piece;
        piece.reserve(PieceBytes);
        const auto writePiece = [&file, &piece, &stopped] {
            bool written = true;
            for (qsizetype at = 0; written && at < piece.size() && !stopped(); at += SliceBytes) {
                const qsizetype size = std::min(SliceBytes, piece.size() - at);
                written = file.write(piece.constData() + at, size) == size;
            }
            piece.clear();
            return written;
        };
        const qsizetype count = lines.lineCount();
        for (qsizetype line = 0; line < count; ++line) {
            const QByteArrayView bytes = lines.utf8(line);
            if (piece.size() + bytes.size() + 1 > PieceBytes && !piece.isEmpty()) {
                if (stopped())
                    break;
                if (!writePiece())
                    break; // the reason is the file's error, reported after the commit fails
                QMetaObject::invokeMethod(
                    this, [this, line, count] { Q_EMIT progress(line, count); },
                    Qt::QueuedConnection);
            }
            piece.append(bytes);
            piece.append('\n');
        }
        if (!piece.isEmpty() && !stopped())
            writePiece();
        if (!stopped() && file.error() == QFileDevice::NoError) {
            QMetaObject::invokeMethod(
                this, [this, count] { Q_EMIT progress(count, count); }, Qt::QueuedConnection);
            // The commit syncs too, but then renames without a look back; synced here first, it
            // finds nothing left to write, and a cancel during this sync still counts.
            if (file.flush())
                ::fdatasync(file.handle());
        }
        if (stopped()) {
            file.cancelWriting();
            report(false, QString());
            return;
        }
        if (file.commit())
            report(true, QString());
        else
            report(false, file.errorString());
    });
    return true;
}

void LogExport::cancel()
{
    if (m_stop)
        m_stop->store(true, std::memory_order_relaxed);
}

void LogExport::cancelAndWait()
{
    if (!m_worker.joinable())
        return;
    cancel();
    m_worker.join();
    Q_EMIT finished(m_outcome->saved, m_outcome->error);
}

void LogExport::collect(const std::shared_ptr<const Outcome> &outcome)
{
    // Late news of a save that cancelAndWait() has already ended, or of one before it.
    if (outcome != m_outcome || !m_worker.joinable())
        return;
    // The worker's last act was to hand this over.
    m_worker.join();
    Q_EMIT finished(outcome->saved, outcome->error);
}
