#pragma once

#include <QObject>
#include <QString>

// Where alert sounds go. Both calls return at once; a new call cuts off a sound still playing.
class SoundOutput : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SoundOutput() override = default;
    // Plays the WAV file at path; a file that cannot be played gives silence. When path names
    // nothing, or a folder, the system sound plays instead. The path is looked at only away from
    // the calling thread, at every play: a stalled network mount must not hold up the caller.
    virtual void playFile(const QString &path) = 0;
    // Plays the desktop's new-mail notification sound, or a default sound when there is none.
    virtual void playSystemSound() = 0;

Q_SIGNALS:
    // Sounds cannot be heard at all, for reason (such as "no sound output: Connection refused").
    // Sent on the thread that made the output, once when plays begin to fail; sent again only
    // after a play has got through in between, so a repeating alert does not repeat it.
    void outputFailed(const QString &reason);
};
