#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

// The application's named images (avatars, engine and vendor logos, brand
// marks) live as resources under ":/images/<name>.svg" or ".png". Every
// lookup asks again, so tests can take images away.
class KitImages final
{
public:
    KitImages() = delete;
    static bool exists(const QString &name);
    // The resource path of a named image, or the empty text.
    static QString path(const QString &name);
    // The named image fitted into a square of `side` points (transparent
    // where it does not reach, empty when there is no such image).
    static QPixmap pixmap(const QString &name, int side, qreal devicePixelRatio);
    // Replaces the lookup (tests); an empty function restores the resources.
    static void setLookupForTesting(std::function<bool(const QString &)> lookup);
};
