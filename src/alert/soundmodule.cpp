#include "alert/soundmodule.h"

#include <QDir>
#include <QLibrary>

std::unique_ptr<SoundOutput> openSoundModule(const QString &folder, QString *error)
{
    // Never unloaded: the output's code lives in the module for as long as the output does.
    QLibrary module(QDir(folder).filePath(QLatin1String(SoundModuleName)));
    using Entry = SoundOutput *(*)();
    const auto open = reinterpret_cast<Entry>(module.resolve(SoundModuleEntry));
    if (!open) {
        if (error)
            *error = module.errorString();
        return nullptr;
    }
    return std::unique_ptr<SoundOutput>(open());
}
