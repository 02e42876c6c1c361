// Renders the program's SVG icon to a square PNG for the icon theme's fixed-size folders:
//     render-icon <in.svg> <size> <out.png>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exit status 2 means bad arguments, 1 an SVG that cannot be read or a PNG that cannot be written.
int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: render-icon <in.svg> <size> <out.png>\n", stderr);
        return 2;
    }
    // toInt() gives 0 for text that is not a number, which the range check then refuses.
    const int size = QByteArray(argv[2]).toInt();
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "render-icon: not a size from 1 to 1024: %s\n", argv[2]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&image);
        renderer.render(&painter);
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "render-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
