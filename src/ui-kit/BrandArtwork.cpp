/*
 * Looks up brand images in KitImages and falls back to the "AppIcon" image when a brand's mark or
 * window icon is missing. Window icons get one pixmap for each side from 16 to 256 at scale 1.0.
 * Marks and menu icons are drawn at scale 2.0.
 */
#include "ui-kit/BrandArtwork.h"

#include "ui-kit/KitImages.h"

#include <QApplication>

QIcon BrandArtwork::applicationIcon()
{
    QIcon icon;
    for (int side : {16, 32, 64, 128, 256})
        icon.addPixmap(KitImages::pixmap(QStringLiteral("AppIcon"), side, 1.0));
    return icon;
}

bool BrandArtwork::hasMark(Brand brand, const KitImages &images)
{
    return images.exists(brand::markImage(brand));
}

QPixmap BrandArtwork::image(Brand brand, int side, const KitImages &images)
{
    return QPixmap::fromImage(picture(brand, side, images));
}

QImage BrandArtwork::picture(Brand brand, int side, const KitImages &images)
{
    // A brand without a mark gets the application's icon, so image and picture still have
    // something to draw.
    const QString name = hasMark(brand, images) ? brand::markImage(brand) : QStringLiteral("AppIcon");
    return KitImages::image(name, side, 2.0);
}

QIcon BrandArtwork::menuIcon(Brand brand)
{
    const QString name = brand::menuIcon(brand);
    // A missing menu icon gives an empty QIcon, not the application icon.
    if (!KitImages::resources().exists(name))
        return QIcon();
    QIcon icon;
    icon.addPixmap(KitImages::pixmap(name, 16, 2.0));
    return icon;
}

void BrandArtwork::applyApplicationIcon(Brand brand)
{
    const QString name = brand::applicationIconResource(brand);
    // Without the brand's icon resource, the default multi-size AppIcon becomes the window icon.
    if (!KitImages::resources().exists(name)) {
        QApplication::setWindowIcon(applicationIcon());
        return;
    }
    QIcon icon;
    for (int side : {16, 32, 64, 128, 256})
        icon.addPixmap(KitImages::pixmap(name, side, 1.0));
    QApplication::setWindowIcon(icon);
}
