/*
 * Loads the sound output from a shared library at run time by looking up its C entry, and works
 * out which folder holds that library.
 */
#include "alert/soundmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

std::unique_ptr<SoundOutput> openSoundModule(const QString &folder, QString *error)
{
    // Never unloaded: the output's code lives in the module for as long as the output does.
    QLibrary module(QDir(folder).filePath(QLatin1String(SoundModuleName)));
    using Entry = SoundOutput *(*)();
    // resolve() loads the module if needed, so null means either a failed load or a missing entry.
    const auto open = reinterpret_cast<Entry>(module.resolve(SoundModuleEntry));
    if (!open) {
        if (error)
            *error = module.errorString();
        return nullptr;
    }
    return std::unique_ptr<SoundOutput>(open());
}

QString SoundModuleFolder()
{
    const QDir program(QCoreApplication::applicationDirPath());
    const QDir installed(program.filePath(QStringLiteral(MIRELOX_SOUND_MODULE_FROM_PROGRAM)));
    // QDir needs the whole file name, while QLibrary adds the suffix itself.
    const QString moduleFile = QLatin1String(SoundModuleName) + QLatin1String(".so");
    return installed.exists(moduleFile) ? installed.canonicalPath() : program.path();
}
