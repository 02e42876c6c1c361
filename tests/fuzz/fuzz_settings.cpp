// libFuzzer target: the settings-file reader over arbitrary bytes, as a pure parser.
// Besides "no crash", it checks the reader against a plain reference reading of the same bytes,
// that no value reaches past its own line, and that whatever the reader restores, once written
// by the writer, reads back to the same values.
#include "app/settingsfile.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Reference number reading, written from the rules rather than from the reader: the digits are
// checked against the base first, then converted by Qt's own conversion.
qint32 referenceNumber(QByteArray text)
{
    if (text.size() >= 256)
        return 0;
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    text = text.mid(i);
    bool negative = false;
    if (text.startsWith('+') || text.startsWith('-')) {
        negative = text.startsWith('-');
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith("0x")) {
        base = 16;
        text = text.mid(2);
    } else if (text.startsWith('$') || text.startsWith('x') || text.startsWith('X')) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith('%')) {
        base = 2;
        text = text.mid(1);
    } else if (text.startsWith('&')) {
        base = 8;
        text = text.mid(1);
    }
    if (text.isEmpty())
        return 0;
    const QByteArray allowed = QByteArray("0123456789abcdefABCDEF");
    for (const char c : text) {
        const qsizetype at = allowed.indexOf(c);
        if (at < 0 || (at < 16 ? at : at - 6) >= base)
            return 0;
    }
    // Leading zeros never change the value but can overflow the conversion.
    while (text.size() > 1 && text.startsWith('0'))
        text = text.mid(1);
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return 0;
    const qulonglong limit = negative ? qulonglong(1) << 31 : (qulonglong(1) << 31) - 1;
    if (magnitude > limit)
        return 0;
    return static_cast<qint32>(negative ? -qint64(magnitude) : qint64(magnitude));
}

// Reference reading of a whole file: cut at 0x1A, every line end turned into LF, then one
// line at a time.
RestoredSettings referenceParse(QByteArray bytes, const SettingsListSizes &lists)
{
    if (const qsizetype end = bytes.indexOf('\x1A'); end >= 0)
        bytes.truncate(end);
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    QByteArrayList lines = bytes.split('\n');
    if (bytes.endsWith('\n') || bytes.isEmpty())
        lines.removeLast(); // the empty text behind the last line end is no line
    RestoredSettings restored;
    for (const QByteArray &line : lines) {
        if (line.size() <= 6)
            continue;
        const QByteArray value = line.mid(6);
        const auto index = [&](int items) -> std::optional<int> {
            const qint32 n = referenceNumber(value);
            return n >= -1 && n < items ? std::optional<int>(n) : std::nullopt;
        };
        if (line.startsWith("PORT: "))
            restored.portText = QString::fromUtf8(value);
        else if (line.startsWith("INTV: ")) {
            if (const auto n = index(lists.intervalItems))
                restored.intervalIndex = n;
        } else if (line.startsWith("DURN: ")) {
            if (const auto n = index(lists.durationItems))
                restored.durationIndex = n;
        } else if (line.startsWith("ALRT: Y"))
            restored.checkAlert = true;
        else if (line.startsWith("AMSG: Y"))
            restored.checkAlertOnly = true;
        else if (line.startsWith("SOUN: "))
            restored.soundFile = QString::fromUtf8(value);
    }
    return restored;
}

// No restored text holds a line end or the end-of-data byte, and none is longer than the
// longest line of the file less its key (one UTF-16 unit per byte at most).
void requireWithinLine(const std::optional<QString> &value, qsizetype longestLine)
{
    if (!value)
        return;
    require(!value->isEmpty());
    require(value->size() <= longestLine - 6);
    for (const QChar c : *value)
        require(c != u'\r' && c != u'\n' && c != u'\x1A');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // The window's own lists: four intervals, seven durations.
    const SettingsListSizes lists{4, 7};

    const RestoredSettings restored = ParseSettings(bytes, lists);
    require(restored == referenceParse(bytes, lists));

    qsizetype longestLine = 0;
    qsizetype current = 0;
    for (const char c : bytes) {
        if (c == '\x1A')
            break;
        current = (c == '\r' || c == '\n') ? 0 : current + 1;
        longestLine = std::max(longestLine, current);
    }
    requireWithinLine(restored.portText, longestLine);
    requireWithinLine(restored.soundFile, longestLine);
    if (restored.intervalIndex)
        require(*restored.intervalIndex >= -1 && *restored.intervalIndex < lists.intervalItems);
    if (restored.durationIndex)
        require(*restored.durationIndex >= -1 && *restored.durationIndex < lists.durationItems);

    // Write what was restored as the window would store it (the controls' start values where
    // nothing was restored), read it back: the same values come out.
    const StoredSettings stored{.portText = restored.portText.value_or(QStringLiteral("2238")),
                                .intervalIndex = restored.intervalIndex.value_or(-1),
                                .durationIndex = restored.durationIndex.value_or(-1),
                                .alertAllowed = restored.checkAlert,
                                .alertOnly = restored.checkAlertOnly,
                                .soundFile = restored.soundFile.value_or(QString())};
    const QByteArray written = SettingsFileBytes(stored);
    require(written.endsWith("\r\n"));
    const RestoredSettings reread = ParseSettings(written, lists);
    require(reread.portText == stored.portText);
    require(reread.intervalIndex == stored.intervalIndex);
    require(reread.durationIndex == stored.durationIndex);
    require(reread.checkAlert == stored.alertAllowed);
    require(reread.checkAlertOnly == stored.alertOnly);
    require(reread.soundFile == restored.soundFile);

    // Number reading on the bytes as a whole as well, not only behind a key.
    require(SettingsNumber(bytes) == referenceNumber(bytes));
    return 0;
}
