// The brand mark of the sidebar and the welcome and first-run screens: drawn
// ahead while the window is built, it still shows the brand in effect when
// it paints.
#include "SharedDefaults.h"
#include "SharedLook.h"
#include "platform/Defaults.h"
#include "ui-kit/Appearance.h"
#include "window/BrandIcon.h"

#include <QTest>

namespace testbrandicon {

namespace {
QImage drawn(BrandIcon &icon)
{
    return icon.grab().toImage();
}

void choose(Defaults &defaults, Brand brand)
{
    defaults.set(QStringLiteral("app.brand"), brand::rawValue(brand));
    QCOMPARE(Look::shared().brand(), brand);
}
} // namespace

class TestBrandIcon : public QObject
{
    Q_OBJECT

private slots:
    void showsTheBrandInEffectWhenItPaints()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        SharedLook look;
        choose(*defaults, Brand::starEmerald);
        BrandIcon emerald(30);
        const QImage emeraldMark = drawn(emerald);
        choose(*defaults, Brand::cobaltSeal);
        BrandIcon cobalt(30);
        const QImage cobaltMark = drawn(cobalt);
        QVERIFY(emeraldMark != cobaltMark);

        // Made under one brand, first painted under another: the mark drawn
        // ahead is not the one shown.
        choose(*defaults, Brand::starEmerald);
        BrandIcon early(30);
        choose(*defaults, Brand::cobaltSeal);
        QCOMPARE(drawn(early), cobaltMark);

        // Painted, then the brand changes: the next frame has the new mark.
        choose(*defaults, Brand::starEmerald);
        QCOMPARE(drawn(early), emeraldMark);
        QCOMPARE(drawn(cobalt), emeraldMark);

        // Another size is its own drawing.
        BrandIcon larger(42);
        QCOMPARE(drawn(larger).size(), QSize(42, 42) * larger.devicePixelRatio());
        QVERIFY(drawn(larger) != emeraldMark);
    }
};

} // namespace testbrandicon

QTEST_MAIN(testbrandicon::TestBrandIcon)
#include "TestBrandIcon.moc"
