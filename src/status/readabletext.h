#pragma once

#include <QPalette>

class QColor;

// How far apart two colours stand in brightness, from 1 (the same) to 21 (black on white), as
// the web's accessibility guidelines measure it.
double ContrastRatio(const QColor &a, const QColor &b);

// Text on a background the program fixes (the banner's colours, the tooltip colour of the input
// fields, the header strip) is drawn in the desktop scheme's text colour, which a dark scheme
// makes light. Where that colour does not read on the background, black or white takes its
// place, whichever reads better, and disabled text and placeholders follow it half-way to the
// background. Where it reads, the palette is left as it is.
void KeepTextReadable(QPalette &palette, QPalette::ColorRole textRole, const QColor &background);
