#include "log/logexport.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// Bytes gathered before each write: large enough that writing costs little per line, small
// beside the log itself.
constexpr qsizetype PieceBytes = 1 << 20;
// A piece goes to the file in slices with a look at the stop flag between them: on a slow
// network or FUSE mount a whole piece can take seconds, and a cancel, or the program's end,
// waits for one slice at most.
constexpr qsizetype SliceBytes = 64 << 10;

// Syncs the file and closes a copy of its descriptor, as the end of the save would close the
// file itself: what the disk or a network share could not keep shows in one of the two. The
// file itself stays open, since it may have no name until it is committed. Returns the
// system's reason for a failure; empty when both went well.
QString syncAndClose(int descriptor)
{
    // A file system that cannot sync at all says EINVAL; its writes were all it could do.
    if (::fdatasync(descriptor) != 0 && errno != EINVAL)
        return qt_error_string(errno);
    const int copy = ::dup(descriptor);
    if (copy < 0 || ::close(copy) != 0)
        return qt_error_string(errno);
    return QString();
}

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
        // Unbuffered: the pieces are large already, and a write the disk refuses fails here,
        // with its reason, instead of in a flush that the commit would not look back at.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            report(false, file.errorString());
            return;
        }
        // The first failure's reason. QSaveFile keeps a failed write from being published, but
        // not a short write (a disk that fills up in the middle of one), a failed sync or a
        // failed close, and its own message for a failed write is lost by the time its commit
        // fails; so nothing is committed after a failure, and the reason is the system's own.
        QString failure;
        QByteArray piece;
        piece.reserve(PieceBytes);
        const auto writePiece = [&file, &piece, &stopped, &failure] {
            for (qsizetype at = 0; at < piece.size() && !stopped();) {
                const qint64 written =
                    file.write(piece.constData() + at, std::min(SliceBytes, piece.size() - at));
                if (written <= 0) {
                    failure = file.errorString();
                    break;
                }
                at += qsizetype(written);
            }
            piece.clear();
            return failure.isEmpty();
        };
        const qsizetype count = lines.lineCount();
        for (qsizetype line = 0; line < count; ++line) {
            const QByteArrayView bytes = lines.utf8(line);
            if (piece.size() + bytes.size() + 1 > PieceBytes && !piece.isEmpty()) {
                if (stopped() || !writePiece())
                    break;
                QMetaObject::invokeMethod(
                    this, [this, line, count] { Q_EMIT progress(line, count); },
                    Qt::QueuedConnection);
            }
            piece.append(bytes);
            piece.append('\n');
        }
        if (failure.isEmpty() && !piece.isEmpty() && !stopped())
            writePiece();
        if (failure.isEmpty() && !stopped()) {
            QMetaObject::invokeMethod(
                this, [this, count] { Q_EMIT progress(count, count); }, Qt::QueuedConnection);
            // The commit syncs too, but then renames without a look back; synced here first, it
            // finds nothing left to write, and a cancel during this sync still counts.
            failure = syncAndClose(file.handle());
        }
        if (stopped() || !failure.isEmpty()) {
            file.cancelWriting();
            report(false, stopped() ? QString() : failure);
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
