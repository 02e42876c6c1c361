#pragma once

#include "alert/soundoutput.h"

#include <QStringList>

// A sound output that plays nothing and remembers what it was asked to play, oldest first:
// a file by its path, the desktop's notification sound as SystemSound.
class RecordingSound final : public SoundOutput
{
public:
    static inline const QString SystemSound = QStringLiteral("<system sound>");

    void playFile(const QString &path) override { m_plays.append(path); }
    void playSystemSound() override { m_plays.append(SystemSound); }

    const QStringList &plays() const { return m_plays; }
    qsizetype count() const { return m_plays.size(); }
    void clear() { m_plays.clear(); }

private:
    QStringList m_plays;
};
