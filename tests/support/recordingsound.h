#pragma once

#include "alert/soundoutput.h"

#include <QStringList>

// A sound output that plays nothing and remembers what it was asked to play, oldest first:
// a file by its path, the desktop's notification sound as SystemSound; and how often it was
// told to stop, and which files it was asked to check.
class RecordingSound final : public SoundOutput
{
public:
    static inline const QString SystemSound = QStringLiteral("<system sound>");

    void playFile(const QString &path) override { m_plays.append(path); }
    void playSystemSound() override { m_plays.append(SystemSound); }
    void stop() override { ++m_stops; }
    void checkFile(const QString &path) override { m_checks.append(path); }

    const QStringList &plays() const { return m_plays; }
    qsizetype count() const { return m_plays.size(); }
    int stops() const { return m_stops; }
    const QStringList &checks() const { return m_checks; }
    void clear()
    {
        m_plays.clear();
        m_stops = 0;
        m_checks.clear();
    }

private:
    QStringList m_plays;
    int m_stops = 0;
    QStringList m_checks;
};
