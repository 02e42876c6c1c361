// Prints the text another program put on the X clipboard (or, with "primary", in the primary
// selection) as UTF-8, byte for byte; the test of find and save compares it with a saved file.
//     read-clipboard [clipboard|primary]
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const bool primary = argc > 1 && qstrcmp(argv[1], "primary") == 0;
    const QString text =
        QGuiApplication::clipboard()->text(primary ? QClipboard::Selection : QClipboard::Clipboard);
    const QByteArray bytes = text.toUtf8();
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) ==
                   std::size_t(bytes.size())
               ? 0
               : 1;
}
