#include "display/logselectiondata.h"

#include <utility>

namespace {

constexpr QLatin1String PlainText("text/plain");
constexpr QLatin1String Utf8Text("text/plain;charset=utf-8");

} // namespace

LogSelectionData::LogSelectionData(LogLines lines, qint64 from, qint64 to)
    : m_lines(std::move(lines)), m_from(from), m_to(to)
{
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
    // The lines are kept in UTF-8, so bytes are asked for without a detour through UTF-16.
    if (type.id() == QMetaType::QByteArray)
        return m_lines.utf8(m_from, m_to);
    return m_lines.text(m_from, m_to);
}
