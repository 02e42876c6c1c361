#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QFile;
class QIODevice;

// The user's choices as the settings file holds them: what the controls show, not the values
// in use. Indexes are -1 when a list has no selection.
struct StoredSettings
{
    QString portText;
    int intervalIndex = -1;
    int durationIndex = -1;
    bool alertAllowed = false;
    bool alertOnly = false;
    QString soundFile; // empty: no sound line is written
};

// What a settings file asks to restore. An absent value leaves its control as it is; the check
// boxes are only ever checked, never unchecked.
struct RestoredSettings
{
    std::optional<QString> portText;
    std::optional<int> intervalIndex;
    std::optional<int> durationIndex;
    bool checkAlert = false;
    bool checkAlertOnly = false;
    std::optional<QString> soundFile;

    bool operator==(const RestoredSettings &) const = default;
};

// How many items each list holds; a stored index the list does not have is ignored.
struct SettingsListSizes
{
    int intervalItems = 0;
    int durationItems = 0;
};

// The file's name; it is looked up in the working directory current at each read or write.
inline constexpr char SettingsFileName[] = "Mirelox_Monitor.set";

// The file's bytes for the given choices: one line per choice, each ended by CR LF.
QByteArray SettingsFileBytes(const StoredSettings &settings);

// Reads a file's bytes tolerantly: LF, CR or CR LF end a line, 0x1A ends the data, lines that
// match no key are ignored, and for repeated keys the last line that takes effect wins.
RestoredSettings ParseSettings(QByteArrayView bytes, const SettingsListSizes &lists);

// A stored list index read as a whole number, 0 when it is not one. Accepts leading blanks and
// tabs, a sign, and the prefixes "$", "x", "X", "0x" (hexadecimal), "%" (binary) and "&"
// (octal); anything else, or a text of 256 bytes or more, reads as 0.
qint32 SettingsNumber(QByteArrayView text);

struct SettingsFileContents
{
    QByteArray bytes; // the data up to the last complete line when reading failed part-way
    QString error;    // empty when the whole data was read
};

// Opens path for reading without ever waiting: an entry that is not a regular file (a pipe, a
// socket, a device) is refused without being read, as a pipe's reader would wait for a writer
// forever. On failure returns false with the reason in error.
bool OpenSettingsForReading(QFile &file, const QString &path, QString &error);

// Reads the data a settings file holds, stopping at the 0x1A end-of-data byte.
SettingsFileContents ReadSettingsData(QIODevice &device);

// Replaces the file at path with bytes, or leaves whatever was there untouched and returns
// false: the bytes go to a temporary file beside it that takes the file's place only once
// every byte has reached the disk. Where the folder forbids that temporary file but the file
// itself may be written, the file is rewritten in place instead.
bool WriteSettingsFile(const QString &path, const QByteArray &bytes);
