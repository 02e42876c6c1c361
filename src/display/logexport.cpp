/*
 * Saves a snapshot of the log on a worker thread that touches this object only through queued
 * calls. Those run in the object's own thread, where progress() and finished() are emitted and
 * end() joins the worker. A thread still joinable therefore marks a running save, and a shared
 * stop flag asks it to give up.
 */
#include "display/logexport.h"

#include <QSaveFile>

namespace {

// Bytes gathered before each write: large enough that writing costs little per line, small
// beside the log itself.
constexpr qsizetype PieceBytes = 1 << 20;

} // namespace

LogExport::LogExport(QObject *parent) : QObject(parent) {}

LogExport::~LogExport()
{
    if (!m_worker.joinable())
        return;
    // The join must come before the members go, since the worker still posts calls to this object.
    m_stop->store(true);
    m_worker.join();
}

bool LogExport::start(const LogStore &store, const QString &path)
{
    if (m_worker.joinable())
        return false;
    // A fresh flag for each save, so an earlier cancel cannot stop this one. The snapshot is taken
    // in the capture below, still on the caller's thread.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_worker = std::thread([this, lines = store.snapshot(), path, stop = m_stop] {
        const auto report = [this](bool saved, const QString &error) {
            QMetaObject::invokeMethod(
                this, [this, saved, error] { end(saved, error); }, Qt::QueuedConnection);
        };
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            report(false, file.errorString());
            return;
        }
        QByteArray piece;
        piece.reserve(PieceBytes);
        const auto writePiece = [&file, &piece] {
            const bool written = file.write(piece) == piece.size();
            piece.clear();
            return written;
        };
        const qsizetype count = lines.lineCount();
        for (qsizetype line = 0; line < count; ++line) {
            const QByteArrayView bytes = lines.utf8(line);
            // With 1,048,570 bytes gathered, a 10-byte line and its newline would pass 1,048,576,
            // so the piece is written first. A line longer than a piece is appended whole.
            if (piece.size() + bytes.size() + 1 > PieceBytes && !piece.isEmpty()) {
                if (stop->load(std::memory_order_relaxed)) {
                    file.cancelWriting();
                    report(false, QString());
                    return;
                }
                if (!writePiece())
                    break; // the reason is the file's error, reported after the commit fails
                QMetaObject::invokeMethod(
                    this, [this, line, count] { Q_EMIT progress(line, count); },
                    Qt::QueuedConnection);
            }
            piece.append(bytes);
            piece.append('\n');
        }
        if (!piece.isEmpty())
            writePiece();
        if (stop->load(std::memory_order_relaxed)) {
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
    // The flag is null before the first start.
    if (m_stop)
        m_stop->store(true, std::memory_order_relaxed);
}

void LogExport::end(bool saved, const QString &error)
{
    // The worker's last act was to hand this over.
    m_worker.join();
    Q_EMIT finished(saved, error);
}
