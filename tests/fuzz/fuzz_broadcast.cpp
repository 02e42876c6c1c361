// libFuzzer target: datagram decoding and display-line building over arbitrary bytes.
// Besides "no crash", it checks that the display line and the class are exactly what the record's
// fields say they must be.
#include "intake/broadcast.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto record = DecodeBroadcast(text);
    require(record.has_value() ==
            (text.size() >= MinDatagramLength && ExtractField(text, 1) == BroadcastTag));
    if (!record)
        return 0;

    const QByteArray fields[] = {record->Tag,       record->Version, record->Kind,
                                 record->AlertFlags, record->Utc,     record->Db,
                                 record->Frequency,  record->Mark,    record->Message};
    for (int n = 0; n < 9; ++n) {
        require(!fields[n].contains('|'));
        require(fields[n] == ExtractField(text, n + 1));
    }

    const QByteArray frequency = NormaliseFrequency(record->Frequency);
    require(frequency.size() >= FrequencyWidth);
    QByteArray digits = record->Frequency;
    while (digits.startsWith('0'))
        digits.remove(0, 1);
    require(frequency.endsWith(digits));
    require(frequency.size() == qMax<qsizetype>(FrequencyWidth, digits.size()));
    for (qsizetype i = 0; i < frequency.size() - digits.size(); ++i)
        require(frequency[i] == ' ');

    const QByteArray line = BuildLogLine(*record);
    const QByteArray expected = record->Utc + ' ' + record->Db + ' ' + frequency + ' ' +
                                record->Mark + ' ' + record->Message;
    require(line == expected);

    const LineClass lineClass = ClassifyLine(*record, line);
    if (record->AlertFlags != NoAlertFlags)
        require(lineClass == LineClass::Alert);
    else if (line.size() >= 24 && line.mid(20, 4) == " CQ ")
        require(lineClass == LineClass::Cq);
    else
        require(lineClass == LineClass::Plain);

    // What the log shows: the bytes as UTF-8, every byte accounted for.
    const QString shown = QString::fromUtf8(line);
    require(line.isEmpty() || !shown.isEmpty());
    return 0;
}
