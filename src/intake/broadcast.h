#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The decoder's broadcast: one line of '|'-separated fields per datagram. Everything here works
// on the datagram's bytes as they came: no character-set conversion, no trimming, and lengths and
// positions count bytes.

inline constexpr qsizetype MinDatagramLength = 20;
inline constexpr qsizetype FrequencyWidth = 9;
inline constexpr QByteArrayView BroadcastTag = "Mirelox";
inline constexpr QByteArrayView MessageKind = "M";
inline constexpr QByteArrayView NoAlertFlags = "ooooooo";

struct BroadcastRecord
{
    QByteArray Tag;
    QByteArray Version;
    QByteArray Kind;
    QByteArray AlertFlags;
    QByteArray Utc;
    QByteArray Db;
    QByteArray Frequency;
    QByteArray Mark;
    QByteArray Message;

    friend bool operator==(const BroadcastRecord &, const BroadcastRecord &) = default;
};

enum class LineClass { Alert, Cq, Plain };

// Field n (from 1) lies between the (n-1)-th and the n-th '|'; missing fields are empty.
QByteArray ExtractField(QByteArrayView text, int n);

// A record when the text has at least MinDatagramLength bytes and its first field is the tag.
std::optional<BroadcastRecord> DecodeBroadcast(QByteArrayView text);

// Leading '0' characters stripped, then padded with spaces in front to FrequencyWidth; never cut.
QByteArray NormaliseFrequency(QByteArrayView text);

// Utc, Db, normalised Frequency, Mark and Message joined by single spaces.
QByteArray BuildLogLine(const BroadcastRecord &record);

// Alert unless the flags are exactly "ooooooo"; otherwise Cq when bytes 21..24 of the line are
// " CQ " (the message's first letters when the columns line up under the log header).
LineClass ClassifyLine(const BroadcastRecord &record, QByteArrayView line);
