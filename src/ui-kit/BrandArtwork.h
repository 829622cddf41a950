#pragma once

#include "ui-kit/Appearance.h"
#include "ui-kit/KitImages.h"

#include <QIcon>
#include <QPixmap>

// The images of the brands: marks, window icons and menu icons. A brand
// whose image is missing shows the application's own icon.
class BrandArtwork final
{
public:
    BrandArtwork() = delete;
    // The brand's mark when `images` holds it, else the application's icon.
    static QPixmap image(Brand brand, int side = 64, const KitImages &images = KitImages::resources());
    // The same mark as an image, which any thread may draw.
    static QImage picture(Brand brand, int side = 64, const KitImages &images = KitImages::resources());
    static QIcon menuIcon(Brand brand);
    // Sets the application's window icon to the brand's icon; without one,
    // restores the application's own icon.
    static void applyApplicationIcon(Brand brand);
    static QIcon applicationIcon();
    static bool hasMark(Brand brand, const KitImages &images = KitImages::resources());
};
