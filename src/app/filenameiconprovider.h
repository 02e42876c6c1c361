#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

class QFileDialog;

// Names a file's type and picks its icon from the file's name alone. Qt's own provider reads
// the first bytes of every listed file to tell its type, on the window's thread: a file whose
// read never returns (/proc/kmsg, a file on a hung network share) would freeze the window for
// as long as a file dialog shows its folder.
class FileNameIconProvider : public QFileIconProvider
{
public:
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
    using QFileIconProvider::icon;

    // Gives the dialog a provider that lives exactly as long as the dialog.
    static void install(QFileDialog &dialog);

private:
    QMimeDatabase m_mimeTypes;
};
