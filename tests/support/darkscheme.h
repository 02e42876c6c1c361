#pragma once

#include "status/readabletext.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>

#include <algorithm>

// A dark desktop colour scheme as Qt applies it by itself: dark window and fields, light text.
// The tooltip and border colours keep their light defaults, as some schemes leave them.
inline QPalette DarkScheme(QPalette palette)
{
    palette.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    palette.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::PlaceholderText, QColor(0xF0, 0xF0, 0xF0, 0x80));
    return palette;
}

// The strongest contrast of any pixel in the area against the background: that of the text's
// own colour wherever text is drawn, close to 1 where it cannot be told from the background.
inline double StrongestContrast(const QImage &image, const QRect &area, const QColor &background)
{
    double strongest = 1.0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), background));
    return strongest;
}
