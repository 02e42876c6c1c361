#pragma once

#include <QString>

class Announcer;
class LogFocusRest;
class MessageLog;

// What sets a line of the log apart, as a screen reader says it after the line: "alert" for an
// alert line, "call" for a CQ line, nothing for a plain one (their colours, to the eye).
QString LineKindWord(const MessageLog &log, qsizetype line);

// Each line the focus sink's caret reaches is followed by its kind, when it has one.
void SpeakLineKinds(LogFocusRest &rest, Announcer &announcer);
