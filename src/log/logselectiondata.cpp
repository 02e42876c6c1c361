/*
 * Serves one range of log lines as plain text or UTF-8 bytes, read from the snapshot on each
 * request until keepOwnCopy() swaps the snapshot for a finished string.
 */
#include "log/logselectiondata.h"

#include <utility>

namespace {

constexpr QLatin1String PlainText("text/plain");
constexpr QLatin1String Utf8Text("text/plain;charset=utf-8");

} // namespace

LogSelectionData::LogSelectionData(LogLines lines, qint64 from, qint64 to)
    : m_lines(std::move(lines)), m_from(from), m_to(to)
{
}

void LogSelectionData::keepOwnCopy()
{
    m_text = m_lines.text(m_from, m_to);
    m_lines = LogLines();
    // The range now counts from the copy's start: 100 to 130 becomes 0 to 30, so size() still
    // gives 30.
    m_from = 0;
    m_to = m_text.size();
}

QStringList LogSelectionData::formats() const
{
    return {QString(PlainText), QString(Utf8Text)};
}

bool LogSelectionData::hasFormat(const QString &mimeType) const
{
    return mimeType == PlainText || mimeType == Utf8Text;
}

QVariant LogSelectionData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return {};
    const bool bytes = type.id() == QMetaType::QByteArray;
    // Also true of a snapshot that was empty from the start; m_text is then empty too.
    if (m_lines.lineCount() == 0)
        return bytes ? QVariant(m_text.toUtf8()) : QVariant(m_text);
    // The lines are kept in UTF-8, so bytes are asked for without a detour through UTF-16.
    return bytes ? QVariant(m_lines.utf8(m_from, m_to)) : QVariant(m_lines.text(m_from, m_to));
}
