#pragma once

#include "intake/broadcast.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// A message record turned into what the log shows.
struct MessageLine
{
    QByteArray line;
    LineClass lineClass = LineClass::Plain;
    QByteArray message; // the record's message field, as it came
};

// What one datagram means to the monitor, when it comes from the decoder at all: the decoder's
// version (every record is a sign of life) and, for a message record, its line.
struct ReceivedRecord
{
    QByteArray version;
    std::optional<MessageLine> message;
};

// None for datagrams too short or of another sender; they must leave no trace.
std::optional<ReceivedRecord> InterpretDatagram(QByteArrayView datagram);

// Alert lines are always logged; the others only while the user wants more than alerts.
constexpr bool ShouldLogLine(LineClass lineClass, bool alertsOnly)
{
    return lineClass == LineClass::Alert || !alertsOnly;
}
