#include "app/filenameiconprovider.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The dialog's child, so that it goes with the dialog, after the dialog's model and the thread
// that fetches icons, which were built before it.
class ProviderHolder : public QObject
{
public:
    using QObject::QObject;
    FileNameIconProvider provider;
};

} // namespace

QIcon FileNameIconProvider::icon(const QFileInfo &info) const
{
    // Folders, drives and anything that is no regular file are known from the entry itself.
    if (!info.isFile())
        return info.isRoot() ? icon(Drive) : info.isDir() ? icon(Folder) : icon(File);
    const QList<QMimeType> types = m_mimeTypes.mimeTypesForFileName(info.fileName());
    if (!types.isEmpty()) {
        const QMimeType &type = types.constFirst();
        QIcon themed = QIcon::fromTheme(type.iconName());
        if (themed.isNull())
            themed = QIcon::fromTheme(type.genericIconName());
        if (!themed.isNull())
            return themed;
    }
    return icon(File);
}

QString FileNameIconProvider::type(const QFileInfo &info) const
{
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QList<QMimeType> types = m_mimeTypes.mimeTypesForFileName(info.fileName());
    if (types.isEmpty())
        return m_mimeTypes.mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
    const QMimeType &type = types.constFirst();
    return type.comment().isEmpty() ? type.name() : type.comment();
}

void FileNameIconProvider::install(QFileDialog &dialog)
{
    dialog.setIconProvider(&(new ProviderHolder(&dialog))->provider);
}
