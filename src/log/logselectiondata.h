#pragma once

#include "log/logstore.h"

#include <QMimeData>

// A range of the log on the clipboard or the selection, as plain text. The text is built only
// when a program asks for it: a selection of the whole log is hundreds of megabytes, and most
// selections are never pasted. It reads from a snapshot of the lines, so it gives the text that
// was selected also after the log has taken more lines or has been cleared.
class LogSelectionData : public QMimeData
{
    Q_OBJECT

public:
    LogSelectionData(LogLines lines, qint64 from, qint64 to);

    // Characters the range covers.
    qint64 size() const { return m_to - m_from; }
    // Builds the text now and lets go of the snapshot, so that the log's memory goes back when
    // it is cleared while this copy is still on the clipboard.
    void keepOwnCopy();

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    LogLines m_lines;
    qint64 m_from;
    qint64 m_to;
    QString m_text; // once keepOwnCopy() has built it
};
