/*
 * Decodes a datagram once and builds a log line only for message records; other kinds carry just
 * the version.
 */
#include "intake/reception.h"

std::optional<ReceivedRecord> InterpretDatagram(QByteArrayView datagram)
{
    std::optional<BroadcastRecord> record = DecodeBroadcast(datagram);
    if (!record)
        return std::nullopt;
    ReceivedRecord received{record->Version, std::nullopt};
    if (record->Kind == MessageKind) {
        QByteArray line = BuildLogLine(*record);
        // Classified first, since the move below gives `line` away.
        const LineClass lineClass = ClassifyLine(*record, line);
        received.message = MessageLine{std::move(line), lineClass, record->Message};
    }
    return received;
}
