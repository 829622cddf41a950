/*
 * Checks the colour palettes that Ink::palette builds for each warm flag and brand, the colours
 * derived from them, the usage tint's interpolation, tone pairs and backup indicator colours. It
 * also checks that Look resolves colours again when preferences, the system theme or the language
 * change. Colours are compared as 24-bit RGB through hex, so alpha is checked on its own where it
 * matters. The last test drives Look through a KitFixture, whose defaults, theme and localization
 * it changes while a QSignalSpy counts Look::changed.
 */
#include "KitFixture.h"
#include "platform/Defaults.h"
#include "ui-kit/Ink.h"
#include "ui-kit/Look.h"

#include <QLinearGradient>
#include <QSignalSpy>
#include <QTest>

namespace testink {

namespace {
// Masks QColor::rgb() to its low 24 bits so comparisons ignore alpha. For example, a colour at
// alpha 0.12 with RGB 0x1A1A1A still compares equal to 0x1A1A1Au, which derivedColours relies on
// before it checks alphaF separately.
quint32 hex(const QColor &color)
{
    return quint32(color.rgb() & 0xFFFFFF);
}
} // namespace

class TestInk : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the paper, text, success and soft warning values for one warm and dark pair.
    // The last row shows that the warm flag stops mattering once the colour is resolved for dark.
    void commonColours_data()
    {
        QTest::addColumn<bool>("warm");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<quint32>("paper");
        QTest::addColumn<quint32>("text");
        QTest::addColumn<quint32>("success");
        QTest::addColumn<quint32>("warningSoft");
        QTest::newRow("plain light") << false << false << 0xFFFFFFu << 0x1A1A1Au << 0x1F7A4Du << 0xFDF3E2u;
        QTest::newRow("warm light") << true << false << 0xFAF9F5u << 0x1F1E1Bu << 0x2F7D4Fu << 0xFBF0DEu;
        QTest::newRow("plain dark") << false << true << 0x191919u << 0xDADADAu << 0x80C598u << 0x33281Au;
        QTest::newRow("warm dark equals plain dark")
            << true << true << 0x191919u << 0xDADADAu << 0x80C598u << 0x33281Au;
    }
    void commonColours()
    {
        QFETCH(bool, warm);
        QFETCH(bool, dark);
        QFETCH(quint32, paper);
        QFETCH(quint32, text);
        QFETCH(quint32, success);
        QFETCH(quint32, warningSoft);
        // Loops over every brand because these colours must not vary with it: accent equals text,
        // border equals line, and orange resolves to the same value in all four rows.
        for (Brand brand : brand::allCases) {
            const Ink ink = Ink::palette(warm, brand);
            QCOMPARE(hex(ink.paper.resolve(dark)), paper);
            QCOMPARE(hex(ink.text.resolve(dark)), text);
            QCOMPARE(ink.accent, ink.text);
            QCOMPARE(hex(ink.success.resolve(dark)), success);
            QCOMPARE(hex(ink.warningSoft.resolve(dark)), warningSoft);
            QCOMPARE(hex(ink.orange.resolve(dark)), 0xF16139u);
            QCOMPARE(ink.border, ink.line);
        }
    }

    // Aurora's spectrum has three stops with the brand in the middle, so its brand fill is a
    // gradient brush. Prompt's spectrum is its single orange, so its fill is a solid colour. The
    // Prompt case also shows that palette(true, ...) takes the warm paper.
    void brandColours()
    {
        const Ink aurora = Ink::palette(false, Brand::prismAurora);
        QCOMPARE(hex(aurora.brand.light), 0x6D28D9u);
        QCOMPARE(hex(aurora.brand.dark), 0x8B5CF6u);
        QCOMPARE(aurora.spectrum.size(), 3);
        QCOMPARE(aurora.spectrum.at(1), aurora.brand);
        QCOMPARE(hex(aurora.spectrum.at(2).dark), 0xFF7847u);
        QVERIFY(aurora.brandFillIsGradient());
        QVERIFY(aurora.brandFill(false, QRectF(0, 0, 10, 10)).gradient());

        const Ink prompt = Ink::palette(true, Brand::prompt);
        QCOMPARE(prompt.brand, prompt.orange);
        QCOMPARE(prompt.spectrum, QList<InkColor>{prompt.orange});
        QVERIFY(!prompt.brandFill(false, QRectF(0, 0, 10, 10)).gradient());
        QCOMPARE(hex(prompt.brandFill(false, QRectF(0, 0, 10, 10)).color()), 0xF16139u);
        QCOMPARE(hex(prompt.onBrand.dark), 0x1A1A1Au);
        QCOMPARE(hex(prompt.paper.light), 0xFAF9F5u); // the warm palette

        const Ink glass = Ink::palette(false, Brand::liquidGlass);
        QCOMPARE(glass.spectrum.size(), 3);
        QCOMPARE(hex(glass.onBrand.dark), 0x070D19u);
    }

    // Expects 24 cached palettes, one per warm flag and brand pair, keyed as the flag, a dash and
    // the brand's raw value. Appearance::warm maps to warm=true and Appearance::dark to
    // warm=false, so dark mode shares the plain palette.
    void cacheHoldsEveryPair()
    {
        const QStringList keys = Ink::cacheKeys();
        QCOMPARE(keys.size(), 24);
        QVERIFY(keys.contains(u"true-prompt"_qs));
        QVERIFY(keys.contains(u"false-prismAurora"_qs));
        QCOMPARE(Ink::standard().brand, Ink::palette(false, Brand::prismAurora).brand);
        QCOMPARE(Ink::palette(Appearance::warm, Brand::prism).paper,
                 Ink::palette(true, Brand::prism).paper);
        QCOMPARE(Ink::palette(Appearance::dark, Brand::prism).paper,
                 Ink::palette(false, Brand::prism).paper);
    }

    // Derived colours reuse a base colour at a lower alpha. sendIdle is the plain light text RGB
    // at 12% opacity, onSendIdle's dark colour is at 38%, and the link underline's light colour is
    // at 50%.
    void derivedColours()
    {
        const Ink &ink = Ink::standard();
        QVERIFY(std::abs(ink.sendIdle().light.alphaF() - 0.12) < 0.001);
        QCOMPARE(hex(ink.sendIdle().light), 0x1A1A1Au);
        QVERIFY(std::abs(ink.onSendIdle().dark.alphaF() - 0.38) < 0.001);
        QVERIFY(std::abs(ink.linkUnderline().light.alphaF() - 0.5) < 0.001);
        QCOMPARE(ink.onSend(), ink.paper);
    }

    // Fractions are clamped to 0..1 and mapped to green at 0, amber at 0.7 and red at 1,
    // interpolating each channel between neighbours. For example, 0.35 is halfway from 0 to 0.7,
    // so the light red channel is (0x31 + 0xAC) / 2 = (49 + 172) / 2 = 110.5.
    void usageTint_data()
    {
        // Expected channels as byte values (r, g, b), light then dark.
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QList<double>>("light");
        QTest::addColumn<QList<double>>("dark");
        QTest::newRow("zero: green") << 0.0 << QList<double>{0x31, 0x74, 0x4D}
                                     << QList<double>{0x80, 0xC5, 0x98};
        QTest::newRow("negative clamps")
            << -3.0 << QList<double>{0x31, 0x74, 0x4D} << QList<double>{0x80, 0xC5, 0x98};
        QTest::newRow("0.7: amber") << 0.7 << QList<double>{0xAC, 0x6B, 0x14}
                                    << QList<double>{0xEF, 0xB7, 0x63};
        QTest::newRow("one: red") << 1.0 << QList<double>{0xB9, 0x32, 0x38}
                                  << QList<double>{0xFF, 0x81, 0x7B};
        QTest::newRow("above one clamps")
            << 4.0 << QList<double>{0xB9, 0x32, 0x38} << QList<double>{0xFF, 0x81, 0x7B};
        QTest::newRow("0.35: halfway green to amber")
            << 0.35 << QList<double>{110.5, 111.5, 48.5} << QList<double>{183.5, 190, 125.5};
        QTest::newRow("0.85: halfway amber to red")
            << 0.85 << QList<double>{178.5, 78.5, 38} << QList<double>{247, 156, 111};
    }
    void usageTint()
    {
        QFETCH(double, fraction);
        QFETCH(QList<double>, light);
        QFETCH(QList<double>, dark);
        const InkColor tint = Ink::usageTint(fraction);
        // Compares channels as fractional bytes within 0.01, because interpolated values land on
        // half bytes that integer QColor::red() would round away.
        auto near = [](const QColor &color, const QList<double> &bytes) {
            const double channels[] = {color.redF(), color.greenF(), color.blueF()};
            for (int i = 0; i < 3; ++i)
                if (std::abs(channels[i] * 255.0 - bytes[i]) > 0.01)
                    return false;
            return true;
        };
        QVERIFY(near(tint.light, light));
        QVERIFY(near(tint.dark, dark));
        // The tint must be fully opaque. alphaF() returns float, hence the 1.0f literal.
        QCOMPARE(tint.light.alphaF(), 1.0f);
    }

    // Each tone resolves to a pair of palette colours. The brand tone pairs text with paper rather
    // than using the brand colour.
    void toneColours()
    {
        const Ink &ink = Ink::standard();
        QCOMPARE(ink.colors(Tone::brand), std::make_pair(ink.text, ink.paper));
        QCOMPARE(ink.colors(Tone::danger), std::make_pair(ink.dangerSoft, ink.danger));
        QCOMPARE(ink.colors(Tone::quiet), std::make_pair(ink.quietSoft, ink.muted));
    }

    // Pending and unavailable backups get a red indicator, and the other four states a green one.
    // Only the deciding channel is compared.
    void backupIndicator()
    {
        for (BackupHealth red : {BackupHealth::pending, BackupHealth::unavailable})
            QCOMPARE(indicatorColor(red).red(), 0xFF);
        for (BackupHealth green :
             {BackupHealth::checking, BackupHealth::ready, BackupHealth::unconfirmed, BackupHealth::empty})
            QCOMPARE(indicatorColor(green).green(), 0xC7);
    }

    // Three relevant writes (dark, warm, then a brand) bring the spy to three, and the unrelated
    // key adds nothing. After the switch to system, the theme turning dark and the language
    // change, the count reaches six.
    void lookFollowsThePreferences()
    {
        KitFixture kit;
        QSignalSpy spy(&kit.look, &Look::changed);
        QVERIFY(!kit.look.dark());
        kit.env.defaults().set(u"app.appearance"_qs, u"dark"_qs);
        QCOMPARE(spy.count(), 1);
        QVERIFY(kit.look.dark());
        // Paper resolves to the dark value from commonColours. Switching to warm brings back the
        // light, warm paper.
        QCOMPARE(kit.look.color(&Ink::paper), QColor(0x19, 0x19, 0x19));
        kit.env.defaults().set(u"app.appearance"_qs, u"warm"_qs);
        QVERIFY(!kit.look.dark());
        QCOMPARE(kit.look.color(&Ink::paper), QColor(0xFA, 0xF9, 0xF5));
        kit.env.defaults().set(u"app.brand"_qs, u"starEmerald"_qs);
        QCOMPARE(kit.look.color(&Ink::brand), QColor(0x05, 0x96, 0x69));
        kit.env.defaults().set(u"unrelated.key"_qs, 1);
        QCOMPARE(spy.count(), 3);
        // "Follow the system" takes the system's choice.
        kit.env.defaults().set(u"app.appearance"_qs, u"system"_qs);
        kit.theme.setDark(true);
        QVERIFY(kit.look.dark());
        // A language switch redraws too.
        kit.env.localization().setLanguage(Language::japanese);
        QCOMPARE(spy.count(), 6);
    }
};

} // namespace testink

QTEST_MAIN(testink::TestInk)
#include "TestInk.moc"
