// The reading typeface's files are registered at the start only when the
// look draws with it; otherwise the first font that asks for it registers
// them.
#include "SharedDefaults.h"
#include "SharedLook.h"
#include "platform/Defaults.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Typography.h"

#include <QFontDatabase>
#include <QTest>

namespace testreadingfontregistration {

namespace {
// The application fonts registered so far (the reading files are the
// process's only ones).
bool anyRegistered()
{
    return !QFontDatabase::applicationFontFamilies(0).isEmpty();
}
} // namespace

class TestReadingFontRegistration : public QObject
{
    Q_OBJECT

private slots:
    void registeredWhenTheLookDrawsWithIt()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        SharedLook look;
        QCOMPARE(Look::shared().typeface(), ReadingTypeface::system);
        fonts::preloadIfChosen();
        QVERIFY(!anyRegistered());
        // A system font asks nothing of the reading files.
        (void)fonts::styledFont(TextStyle::body);
        QVERIFY(!anyRegistered());

        defaults->set(readingtypeface::storageKey, readingtypeface::rawValue(ReadingTypeface::googleSans));
        QCOMPARE(Look::shared().typeface(), ReadingTypeface::googleSans);
        // The first font drawn with the reading typeface registers it.
        const QFont body = fonts::styledFont(TextStyle::body);
        QVERIFY(anyRegistered());
        QVERIFY(fonts::registered());
        QCOMPARE(body.families().value(0), fonts::readingFamily());
        fonts::preloadIfChosen();
    }
};

} // namespace testreadingfontregistration

QTEST_MAIN(testreadingfontregistration::TestReadingFontRegistration)
#include "TestReadingFontRegistration.moc"
