#pragma once

#include "intake/broadcast.h"

#include <QColor>

inline const QColor LineTextColour(0x00, 0x00, 0x00);

// Background of a logged message line by its class: orange alerts, light green calls, white rest.
inline QColor LineBackground(LineClass lineClass)
{
    switch (lineClass) {
    case LineClass::Alert:
        return QColor(0xFF, 0xAF, 0x00);
    case LineClass::Cq:
        return QColor(0x66, 0xFF, 0x66);
    case LineClass::Plain:
        break;
    }
    return QColor(0xFF, 0xFF, 0xFF);
}
