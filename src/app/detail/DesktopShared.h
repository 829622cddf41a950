#pragma once

#include "ui-kit/Look.h"

#include <QColor>

// Small pieces every part of the main window uses.
namespace desktop {
// A colour of the current look, its opacity scaled by `alpha`.
inline QColor ink(InkColor Ink::*field, double alpha = 1.0)
{
    QColor color = Look::shared().color(field);
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}
} // namespace desktop
