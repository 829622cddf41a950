#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>

// The application's named images (avatars, engine and vendor logos, brand
// marks) live as resources under ":/images/<name>.svg" or ".png". Every
// lookup asks again.
class KitImages final
{
public:
    using Lookup = std::function<bool(const QString &name)>;

    // The images the application's resources hold.
    static const KitImages &resources();
    // A set that holds exactly the images `exists` names; their pixels still
    // come from the resources.
    explicit KitImages(Lookup exists);

    bool exists(const QString &name) const;
    // The resource path of a named image, or the empty text.
    static QString path(const QString &name);
    // The named image fitted into a square of `side` points (transparent
    // where it does not reach, empty when there is no such image).
    static QPixmap pixmap(const QString &name, int side, qreal devicePixelRatio);
    // The same picture as an image, which any thread may draw.
    static QImage image(const QString &name, int side, qreal devicePixelRatio);

private:
    Lookup m_exists;
};
