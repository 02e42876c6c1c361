/*
 * Cuts one datagram into nine '|'-separated fields, joins five of them into a log line and sorts
 * that line into a class. The fields are copied out, so a record outlives the datagram's buffer.
 * ClassifyLine takes the record together with the line BuildLogLine made from it, because it looks
 * for CQ at a fixed byte column.
 */
#include "intake/broadcast.h"

namespace {
constexpr char Separator = '|';
constexpr qsizetype CqPosition = 20; // byte 21 counted from 1
constexpr QByteArrayView CqMarker = " CQ ";
} // namespace

QByteArray ExtractField(QByteArrayView text, int n)
{
    if (n < 1)
        return {};
    qsizetype begin = 0;
    for (int field = 1; field < n; ++field) {
        const qsizetype separator = text.indexOf(Separator, begin);
        if (separator < 0)
            return {};
        begin = separator + 1;
    }
    // The last field has no closing separator and runs to the end; after a trailing '|' begin
    // equals the size and the slice is empty.
    const qsizetype end = text.indexOf(Separator, begin);
    return text.sliced(begin, (end < 0 ? text.size() : end) - begin).toByteArray();
}

std::optional<BroadcastRecord> DecodeBroadcast(QByteArrayView text)
{
    if (text.size() < MinDatagramLength)
        return std::nullopt;
    BroadcastRecord record{ExtractField(text, 1), ExtractField(text, 2), ExtractField(text, 3),
                           ExtractField(text, 4), ExtractField(text, 5), ExtractField(text, 6),
                           ExtractField(text, 7), ExtractField(text, 8), ExtractField(text, 9)};
    if (record.Tag != BroadcastTag)
        return std::nullopt;
    return record;
}

QByteArray NormaliseFrequency(QByteArrayView text)
{
    qsizetype zeros = 0;
    while (zeros < text.size() && text[zeros] == '0')
        ++zeros;
    const QByteArrayView digits = text.sliced(zeros);
    // "014074000" leaves eight digits and gets one space; nine or more digits get none.
    const qsizetype padding = qMax<qsizetype>(0, FrequencyWidth - digits.size());
    QByteArray normalised(padding, ' ');
    normalised.append(digits);
    return normalised;
}

QByteArray BuildLogLine(const BroadcastRecord &record)
{
    QByteArray line;
    line.reserve(record.Utc.size() + record.Db.size() + FrequencyWidth + record.Mark.size() +
                 record.Message.size() + 4);
    line += record.Utc;
    line += ' ';
    line += record.Db;
    line += ' ';
    line += NormaliseFrequency(record.Frequency);
    line += ' ';
    line += record.Mark;
    line += ' ';
    line += record.Message;
    return line;
}

LineClass ClassifyLine(const BroadcastRecord &record, QByteArrayView line)
{
    // Tested first, so an alert outranks CQ; an empty flags field counts as an alert too.
    if (record.AlertFlags != NoAlertFlags)
        return LineClass::Alert;
    // sliced() needs its whole range present, hence at least 24 bytes.
    if (line.size() >= CqPosition + CqMarker.size() &&
        line.sliced(CqPosition, CqMarker.size()) == CqMarker)
        return LineClass::Cq;
    return LineClass::Plain;
}
