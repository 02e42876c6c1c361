#pragma once

#include <QFont>
#include <QString>

// The log's font as the window sets it, for tests and benchmarks that build a log of their own.
inline QFont WindowLogFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}
