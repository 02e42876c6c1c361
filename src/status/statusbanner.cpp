#include "status/statusbanner.h"

#include "status/readabletext.h"

#include <QLabel>

void ShowBanner(QLabel &banner, BannerState state, const QString &version)
{
    QColor colour;
    QString text;
    switch (state) {
    case BannerState::BannerInactive:
        colour = QColor(0xFF, 0x7F, 0x00);
        text = QStringLiteral("Mirelox monitor not active");
        break;
    case BannerState::BannerNoBroadcast:
        colour = QColor(0xFF, 0x00, 0x00);
        text = QStringLiteral("No Mirelox UDP broadcast detected");
        break;
    case BannerState::BannerListenFailed:
        colour = QColor(0xFF, 0x00, 0x00);
        text = QStringLiteral("UDP conntection failed");
        break;
    case BannerState::BannerDetected:
        colour = QColor(0x00, 0xFF, 0x00);
        text = QStringLiteral("Mirelox v") + version + QStringLiteral(" UDP broadcast detected");
        break;
    }
    QPalette palette = banner.palette();
    palette.setColor(QPalette::Window, colour);
    // A dark scheme's light text vanishes on these bright colours.
    KeepTextReadable(palette, QPalette::WindowText, colour);
    banner.setPalette(palette);
    // The version comes from the network: it is shown as it came, never read as markup.
    banner.setTextFormat(Qt::PlainText);
    banner.setText(text);
    banner.setAccessibleName(text);
}
