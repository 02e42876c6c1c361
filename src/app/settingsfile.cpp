#include "app/settingsfile.h"

#include "base/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr qsizetype KeyLength = 6;
constexpr char EndOfData = '\x1A';
constexpr qsizetype LongestNumberText = 255;
constexpr qsizetype ReadChunk = 4096;

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<int> listIndex(QByteArrayView value, int items)
{
    const qint32 index = SettingsNumber(value);
    if (index < -1 || index >= items)
        return std::nullopt;
    return index;
}

QByteArray line(const char *key, const QString &value)
{
    return QByteArray(key) + value.toUtf8() + "\r\n";
}

} // namespace

QByteArray SettingsFileBytes(const StoredSettings &settings)
{
    QByteArray bytes = line("PORT: ", settings.portText) +
                       line("INTV: ", QString::number(settings.intervalIndex)) +
                       line("DURN: ", QString::number(settings.durationIndex)) +
                       (settings.alertAllowed ? "ALRT: Y\r\n" : "ALRT: N\r\n") +
                       (settings.alertOnly ? "AMSG: Y\r\n" : "AMSG: N\r\n");
    // A path holding a line end or the end-of-data byte cannot be read back as one value; the
    // rest of it would come back as lines of its own, ports and choices included. Such a file
    // is not remembered: the next run starts with the system sound.
    const bool storable = !settings.soundFile.contains(QLatin1Char('\n')) &&
                          !settings.soundFile.contains(QLatin1Char('\r')) &&
                          !settings.soundFile.contains(QChar(EndOfData));
    if (!settings.soundFile.isEmpty() && storable)
        bytes += line("SOUN: ", settings.soundFile);
    return bytes;
}

RestoredSettings ParseSettings(QByteArrayView bytes, const SettingsListSizes &lists)
{
    if (const qsizetype end = bytes.indexOf(EndOfData); end >= 0)
        bytes = bytes.first(end);

    RestoredSettings restored;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArrayView text = bytes.sliced(pos, end - pos);
        pos = end;
        if (pos < bytes.size())
            pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;

        // Short lines carry no value; "PORT: " alone must not empty the port field.
        if (text.size() <= KeyLength)
            continue;
        const QByteArrayView key = text.first(KeyLength);
        const QByteArrayView value = text.sliced(KeyLength);
        if (key == "PORT: ")
            restored.portText = QString::fromUtf8(value);
        if (key == "INTV: ")
            if (const auto index = listIndex(value, lists.intervalItems))
                restored.intervalIndex = index;
        if (key == "DURN: ")
            if (const auto index = listIndex(value, lists.durationItems))
                restored.durationIndex = index;
        if (text.startsWith("ALRT: Y"))
            restored.checkAlert = true;
        if (text.startsWith("AMSG: Y"))
            restored.checkAlertOnly = true;
        if (key == "SOUN: ")
            restored.soundFile = QString::fromUtf8(value);
    }
    return restored;
}

qint32 SettingsNumber(QByteArrayView text)
{
    if (text.size() > LongestNumberText)
        return 0;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < size) {
        switch (text[i]) {
        case '$':
        case 'x':
        case 'X':
            base = 16;
            ++i;
            break;
        case '%':
            base = 2;
            ++i;
            break;
        case '&':
            base = 8;
            ++i;
            break;
        case '0':
            if (i + 1 < size && text[i + 1] == 'x') {
                base = 16;
                i += 2;
            }
            break;
        default:
            break;
        }
    }
    if (i == size)
        return 0;

    const qint64 limit = negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    qint64 magnitude = 0;
    for (; i < size; ++i) {
        const int digit = digitValue(text[i]);
        if (digit < 0 || digit >= base)
            return 0;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return 0;
    }
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

bool OpenSettingsForReading(QFile &file, const QString &path, QString &error)
{
    FileDescriptor descriptor = OpenRegularFileForReading(path, error);
    if (!descriptor.isValid())
        return false;
    if (!file.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        return false;
    }
    descriptor.release();
    return true;
}

SettingsFileContents ReadSettingsData(QIODevice &device)
{
    SettingsFileContents contents;
    char chunk[ReadChunk];
    for (;;) {
        const qint64 got = device.read(chunk, ReadChunk);
        if (got < 0) {
            contents.error = device.errorString();
            // The line being read when the data broke off never took effect.
            const qsizetype lastEnd =
                std::max(contents.bytes.lastIndexOf('\n'), contents.bytes.lastIndexOf('\r'));
            contents.bytes.truncate(lastEnd + 1);
            break;
        }
        if (got == 0)
            break;
        const QByteArrayView piece(chunk, got);
        if (const qsizetype end = piece.indexOf(EndOfData); end >= 0) {
            contents.bytes += piece.first(end);
            break;
        }
        contents.bytes += piece;
    }
    return contents;
}

bool WriteSettingsFile(const QString &path, const QByteArray &bytes)
{
    // The new file takes the old one's place by a rename, which only needs a writable
    // directory; an existing entry that could not be written in place must stay as it is.
    const QFileInfo target(path);
    if (target.exists()) {
        if (!target.isFile())
            return false;
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
            return false;
    }

    QSaveFile file(path);
    // A folder that forbids new entries still lets a writable file in it be rewritten; only
    // then is the file written in place, where a failure part-way leaves it cut short.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
