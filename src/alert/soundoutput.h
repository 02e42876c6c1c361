#pragma once

#include <QObject>
#include <QString>

// Where alert sounds go. All calls return at once; a new play cuts off a sound still playing.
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
    // Cuts off the sound that is playing, and a play asked for that has not begun, at once.
    virtual void stop() = 0;
    // Looks, away from the calling thread, whether the sound file at path can be played, and
    // sends fileUnplayable() when it cannot. A path that names nothing, or a folder, is not
    // reported: its plays give the system sound. The next failed play of a file is reported
    // again after a check.
    virtual void checkFile(const QString &path) = 0;

Q_SIGNALS:
    // Sounds cannot be heard at all, for reason (such as "no sound output: Connection refused").
    // Sent on the thread that made the output, once when plays begin to fail; sent again only
    // after a play has got through in between, so a repeating alert does not repeat it.
    void outputFailed(const QString &reason);
    // The sound file at path is there but cannot be played, for reason (such as "Format not
    // recognised"); its plays are silent. Sent on the thread that made the output, for every
    // check that finds it so, and for the first failed play of a file after a check or after a
    // file played, so a repeating alert does not repeat it.
    void fileUnplayable(const QString &path, const QString &reason);
};
