#pragma once

#include "ui-kit/Look.h"

#include <QColor>

// Small pieces every part of the main window uses.
namespace desktop {
} // namespace desktop
