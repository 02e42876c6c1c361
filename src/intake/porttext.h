#pragma once

#include <QStringView>

#include <optional>

inline constexpr int MinUdpPort = 1024;
inline constexpr int MaxUdpPort = 19151;

// The port field's text as a whole number: decimal digits only, leading zeros allowed. Empty
// text, any other character (blanks and signs included) or a value beyond 32 bits gives none.
std::optional<int> ReadPortText(QStringView text);

// A number the monitor accepts as its listening port.
constexpr bool IsValidPort(int value)
{
    return value >= MinUdpPort && value <= MaxUdpPort;
}
