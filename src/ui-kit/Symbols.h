#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// System symbol names ("checkmark.circle.fill") drawn as icons of this
// platform: our own bundled drawings first, the desktop's icon theme for a
// name we do not bundle.
namespace Symbols {
bool has(const QString &name);
// The symbol drawn `side` logical pixels square in `color`; filled symbols
// cut their inner marks out in `inner` (default: the palette's paper).
QPixmap pixmap(const QString &name, const QColor &color, int side, qreal devicePixelRatio = 2.0,
               const QColor &inner = QColor());
QIcon icon(const QString &name, const QColor &color, int side = 16);
// The freedesktop theme name used when no drawing of ours exists.
QString themeName(const QString &name);
} // namespace Symbols
