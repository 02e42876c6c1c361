/*
 * Measures the contrast of two colours by their relative luminance and, where a palette's text
 * colour falls short of the minimum on a background, puts black or white in its place.
 */
#include "status/readabletext.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

// Below this, small text is hard to read (the guidelines' minimum for body text).
constexpr double ReadableContrast = 4.5;

// Undoes the sRGB gamma of one channel, given as 0 to 1: a straight line near black, a power curve
// above it.
double channelLuminance(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channelLuminance(rgb.redF()) + 0.7152 * channelLuminance(rgb.greenF()) +
           0.0722 * channelLuminance(rgb.blueF());
}

QColor halfWay(const QColor &from, const QColor &to)
{
    // Whole-number division rounds down: 0 and 255 give 127.
    return QColor((from.red() + to.red()) / 2, (from.green() + to.green()) / 2,
                  (from.blue() + to.blue()) / 2);
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero; white on black gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

void KeepTextReadable(QPalette &palette, QPalette::ColorRole textRole, const QColor &background)
{
    // Only the Active colour is tested, but a replacement goes to all three groups.
    if (ContrastRatio(palette.color(QPalette::Active, textRole), background) >= ReadableContrast)
        return;
    const QColor black(0x00, 0x00, 0x00);
    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor text =
        ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
    const QColor dimmed = halfWay(text, background);
    palette.setColor(QPalette::Active, textRole, text);
    palette.setColor(QPalette::Inactive, textRole, text);
    palette.setColor(QPalette::Disabled, textRole, dimmed);
    if (textRole == QPalette::Text)
        palette.setColor(QPalette::PlaceholderText, dimmed);
}
