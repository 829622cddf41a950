// The window icon in the application as main builds it (Application): it is
// drawn once the window's first frame is on screen, not while the window is
// being made, and it follows a change of brand after that.
#include "../app/ApplicationWorld.h"
#include "TemporaryHome.h"
#include "ui-kit/Appearance.h"
#include "ui-kit/KitImages.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

namespace testwindowicon {

namespace {
QImage artwork(Brand brand)
{
    return KitImages::pixmap(brand::applicationIconResource(brand), 64, 1.0).toImage();
}
} // namespace

class TestWindowIcon : public QObject
{
    Q_OBJECT

private slots:
    void theIconComesAfterTheFirstFrameAndFollowsTheBrand()
    {
        TemporaryHome home;
        ApplicationWorld world;
        // Made, restored and shown with its first content: no icon was drawn
        // on the way there.
        QVERIFY(QApplication::windowIcon().isNull());
        QVERIFY(world.start());
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::windowIcon().isNull(), 10000);
        QCOMPARE(QApplication::windowIcon().pixmap(64).toImage(), artwork(world.look.brand()));

        const Brand other = world.look.brand() == Brand::cobaltSeal ? Brand::starEmerald : Brand::cobaltSeal;
        world.environment.defaults().set(QStringLiteral("app.brand"), brand::rawValue(other));
        QCOMPARE(world.look.brand(), other);
        QCOMPARE(QApplication::windowIcon().pixmap(64).toImage(), artwork(other));
    }
};

} // namespace testwindowicon

QTEST_MAIN(testwindowicon::TestWindowIcon)
#include "TestWindowIcon.moc"
