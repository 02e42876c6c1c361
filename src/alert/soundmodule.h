#pragma once

#include "alert/soundoutput.h"

#include <QString>

#include <memory>

// The desktop sound output lives in a module of its own, loaded when it is first needed: the
// sound libraries it pulls in would otherwise be loaded, with all their codecs, before the
// program's window can show.

// The module's file name without its suffix, as QLibrary takes it.
inline constexpr char SoundModuleName[] = "mirelox-sound";
// The module's one entry: a new sound output, which the caller owns.
inline constexpr char SoundModuleEntry[] = "mirelox_open_sound_output";

// Opens the sound output from the module in folder; nullptr, with the reason in error, when the
// module cannot be loaded.
std::unique_ptr<SoundOutput> openSoundModule(const QString &folder, QString *error = nullptr);

// The folder the running program finds its module in: its own library folder once installed,
// else the program's own folder, as in the build tree.
QString SoundModuleFolder();
