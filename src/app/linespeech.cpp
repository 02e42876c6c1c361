/*
 * Tells a log line's kind from its background colour and has it announced as the caret reaches the
 * line.
 */
#include "app/linespeech.h"

#include "a11y/announcer.h"
#include "logview/linecolours.h"
#include "logview/logfocusrest.h"
#include "logview/messagelog.h"

QString LineKindWord(const MessageLog &log, qsizetype line)
{
    if (line < 0 || line >= log.lineCount())
        return {};
    const QColor background = log.lookBackground(log.store().look(line));
    if (background == LineBackground(LineClass::Alert))
        return QStringLiteral("alert");
    if (background == LineBackground(LineClass::Cq))
        return QStringLiteral("call");
    return {};
}

// The announcer is the connection's context and rest its sender, so the connection ends with
// whichever goes first and the captured references are not used after that.
void SpeakLineKinds(LogFocusRest &rest, Announcer &announcer)
{
    // Orca says the line as the caret reaches it, then the notification that follows it.
    QObject::connect(&rest, &LogFocusRest::lineReached, &announcer,
                     [&rest, &announcer](qsizetype line) {
                         announcer.announce(LineKindWord(rest.log(), line));
                     });
}
