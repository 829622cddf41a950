#pragma once

// What a person looks for in a picture of a view, as checks: a control shown
// whole inside the picture, the colour at a place, an ink drawn inside an
// area (the strokes of a text). Each check answers an empty string when it
// holds and otherwise says what it found, for PICTURE_CHECK to report.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdlib>

#define PICTURE_CHECK(check)                                                                                 \
    do {                                                                                                     \
        const QString pictureCheckFailure = (check);                                                         \
        QVERIFY2(pictureCheckFailure.isEmpty(), qPrintable(pictureCheckFailure));                            \
    } while (false)

namespace picturechecks {

// The picture at one pixel per logical pixel, so that a place in a widget's
// coordinates is the same place in the image.
inline QImage logical(const QPixmap &pixmap)
{
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    if (pixmap.devicePixelRatio() != 1.0)
        image = image.scaled(pixmap.deviceIndependentSize().toSize(), Qt::IgnoreAspectRatio,
                             Qt::FastTransformation);
    return image;
}

inline bool near(const QColor &found, const QColor &expected, int tolerance)
{
    return std::abs(found.red() - expected.red()) <= tolerance &&
           std::abs(found.green() - expected.green()) <= tolerance &&
           std::abs(found.blue() - expected.blue()) <= tolerance;
}

// `over` (with its alpha) laid on the opaque `under`: what a translucent ink
// shows on its background.
inline QColor laidOn(const QColor &over, const QColor &under)
{
    const double alpha = over.alphaF();
    const auto mix = [alpha](int top, int bottom) { return int(top * alpha + bottom * (1 - alpha) + 0.5); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                  mix(over.blue(), under.blue()));
}

inline QString size(const QImage &image, const QSize &expected)
{
    if (image.size() == expected)
        return {};
    return QStringLiteral("the picture is %1x%2, not %3x%4")
        .arg(image.width())
        .arg(image.height())
        .arg(expected.width())
        .arg(expected.height());
}

// The colour at `point` is `expected`, give or take `tolerance` in each channel.
inline QString colourAt(const QImage &image, const QPoint &point, const QColor &expected, int tolerance = 6)
{
    if (!image.rect().contains(point))
        return QStringLiteral("(%1, %2) is outside the picture").arg(point.x()).arg(point.y());
    const QColor found = image.pixelColor(point);
    if (near(found, expected, tolerance))
        return {};
    return QStringLiteral("at (%1, %2) the picture shows %3, not %4")
        .arg(point.x())
        .arg(point.y())
        .arg(found.name(), expected.name());
}

// `area` shows `ink` in at least `pixels` places: a text drawn in that ink
// there hits it exactly in the middle of its strokes, more often than a
// caret or a one-pixel edge would.
inline QString inkWithin(const QImage &image, const QRect &area, const QColor &ink, int pixels = 60,
                         int tolerance = 24)
{
    const QRect inside = area & image.rect();
    int found = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(image.pixelColor(x, y), ink, tolerance) && ++found >= pixels)
                return {};
    return QStringLiteral("(%1, %2, %3x%4) shows %5 in %6 places, fewer than %7")
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height())
        .arg(ink.name())
        .arg(found)
        .arg(pixels);
}

// Where `child` is in `root`'s coordinates.
inline QRect placeIn(const QWidget &root, const QWidget &child)
{
    return QRect(child.mapTo(&root, QPoint()), child.size());
}

// `child` is shown in a picture of `root`: visible, not empty, and whole
// inside root and every widget between them (a row scrolled out of its
// list is not in the picture).
inline QString shownInside(const QWidget &root, const QWidget *child, const QString &what)
{
    if (!child)
        return what + QStringLiteral(" is missing");
    if (!child->isVisibleTo(&root) || child->size().isEmpty())
        return what + QStringLiteral(" is not shown");
    const QRect place = placeIn(root, *child);
    for (const QWidget *holder = child->parentWidget(); holder; holder = holder->parentWidget()) {
        const QRect clip = holder == &root ? root.rect() : placeIn(root, *holder);
        if (!clip.contains(place))
            return QStringLiteral("%1 at (%2, %3, %4x%5) is cut off by %6")
                .arg(what)
                .arg(place.x())
                .arg(place.y())
                .arg(place.width())
                .arg(place.height())
                .arg(holder->objectName().isEmpty() ? QString::fromLatin1(holder->metaObject()->className())
                                                    : holder->objectName());
        if (holder == &root)
            return {};
    }
    return what + QStringLiteral(" is not inside the picture's widget");
}

// `child` is drawn, somewhere in its place, in `ink`.
inline QString inkOf(const QImage &image, const QWidget &root, const QWidget *child, const QColor &ink,
                     const QString &what)
{
    if (!child)
        return what + QStringLiteral(" is missing");
    const QString found = inkWithin(image, placeIn(root, *child), ink);
    return found.isEmpty() ? found : what + QStringLiteral(": ") + found;
}

// The visible child of that type and name under `root`, if any.
template <class T = QWidget> T *shownChild(const QWidget &root, const QString &name)
{
    for (T *candidate : root.findChildren<T *>(name))
        if (candidate->isVisibleTo(&root))
            return candidate;
    return nullptr;
}

} // namespace picturechecks
