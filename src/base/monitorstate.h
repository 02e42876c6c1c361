#pragma once

#include <QString>
#include <QtGlobal>

// The values the window's parts share. One instance lives in TMainForm for the whole run and is
// handed by reference to the parts that read or write it; all access is on the UI thread.
struct MonitorState
{
    static constexpr quint16 DefaultUdpPort = 2238;

    bool listening = false;           // a listen succeeded and STOP has not been pressed since
    quint16 udpPort = DefaultUdpPort; // the port the next listen uses
    bool senderDetected = false;      // the banner announces the decoder
    QString senderVersion;            // version field of the decoder's latest record
    qint64 lastBroadcastMs = 0;       // Clock::elapsedMs() at the decoder's latest record
    bool testMode = false;            // the "test" duration is repeating the alert sound
    quint16 alertDuration = 0;        // seconds an alert repeats; 0 = until muted
    qint64 alertStartMs = 0;          // Clock::elapsedMs() when the running alert started
    QString soundFile;                // full path of the chosen WAV file; empty = system sound
    qint16 logFontSize = 0;           // point size of coloured log lines, set at activation
};
