/*
 * Tests the non-drawing parts of the UI kit. These cover stored brand, appearance, typeface and
 * size choices, brand image names, pending preference edits and their versions, haptic
 * de-duplication, font sizing, text roles, avatar presets and precedence, account marks, vendor
 * and engine images, picker filtering, menu build counters and live count deltas. Tests that need
 * time build a KitFixture and advance its clock by hand, so timings and version prefixes are
 * exact. Others install in-memory defaults through SharedDefaults for the test's scope, and the
 * brand and appearance helpers read those defaults.
 */
#include "KitFixture.h"
#include "SharedDefaults.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "ui-kit/Appearance.h"
#include "ui-kit/Avatars.h"
#include "ui-kit/KitImages.h"
#include "ui-kit/KitState.h"
#include "ui-kit/Typography.h"
#include "workspace/PreferenceEdits.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace testkitcore {

namespace {
// Parses JSON text into an Account through JsonReader, so rows can describe accounts as literal
// strings.
Account account(const QByteArray &json)
{
    return Account::fromJson(JsonReader::parse(json));
}

// An API account with two services, the first disabled and the second enabled. apiMarks shows that
// a model prefix still matches the disabled one, while fallbacks take the first enabled service.
const QByteArray kTwoServices =
    R"({"id":"a","label":"API","configDir":"/c","demo":false,"signedIn":true,"api":{"service":"mix","preset":"kimi","presetName":"Kimi",
        "standard":"openai","models":[],"services":[
          {"id":"moon","name":"Moon","presetName":"Kimi","standard":"openai","preset":"kimi-code","models":[],"disabled":true},
          {"id":"glm","name":"GLM","presetName":"Zhipu","standard":"openai","preset":"glm","models":[]}]}})";
} // namespace

class TestKitCore : public QObject
{
    Q_OBJECT

private slots:
    // A stored brand that is no longer offered is rewritten to prismAurora. Offered and
    // unrecognised values are left as they are, and when nothing is stored no key is written.
    void retireUnoffered_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("after");
        QTest::newRow("unoffered brand is retired") << QVariant(u"prism"_qs) << QVariant(u"prismAurora"_qs);
        QTest::newRow("unoffered prompt") << QVariant(u"prompt"_qs) << QVariant(u"prismAurora"_qs);
        QTest::newRow("offered brand stays") << QVariant(u"cobaltSeal"_qs) << QVariant(u"cobaltSeal"_qs);
        QTest::newRow("unknown text stays") << QVariant(u"neonPink"_qs) << QVariant(u"neonPink"_qs);
        QTest::newRow("nothing stored, nothing written") << QVariant() << QVariant();
    }
    void retireUnoffered()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, after);
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        if (stored.isValid())
            defaults->set(u"app.brand"_qs, stored);
        brand::retireUnoffered();
        QCOMPARE(defaults->value(u"app.brand"_qs), after);
        // Checks presence as well as value, so retiring must not create the key when nothing was
        // stored.
        QCOMPARE(defaults->contains(u"app.brand"_qs), after.isValid());
    }

    // Unknown stored values fall back per setting: brand to prismAurora, appearance and typeface
    // to system, and size to standard. retireUnoffered leaves neonPink in storage, yet stored()
    // still reads it as the default.
    void unknownStoredChoicesReadAsDefaults()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        defaults->set(u"app.brand"_qs, u"neonPink"_qs);
        defaults->set(u"app.appearance"_qs, u"sepia"_qs);
        defaults->set(u"app.typeface"_qs, u"comic"_qs);
        defaults->set(u"app.fontSize"_qs, u"huge"_qs);
        QCOMPARE(brand::stored(), Brand::prismAurora);
        QCOMPARE(appearance::stored(), Appearance::system);
        QCOMPARE(readingtypeface::stored(), ReadingTypeface::system);
        QCOMPARE(readingsize::stored(), ReadingSize::standard);
    }

    // Image names are built from the brand. The mark uses the raw value capitalised, the menu icon
    // uses the raw value unchanged, and Prompt's application icon has no suffix. The loop checks
    // that rawValue and fromRawValue invert each other for every brand.
    void brandImageNames()
    {
        QCOMPARE(brand::markImage(Brand::starEmerald), u"RelayBrand-StarEmerald"_qs);
        QCOMPARE(brand::applicationIconResource(Brand::starEmerald), u"Vezav-StarEmerald"_qs);
        QCOMPARE(brand::applicationIconResource(Brand::prompt), u"Vezav"_qs);
        QCOMPARE(brand::menuIcon(Brand::cobaltSeal), u"BrandMenu-cobaltSeal"_qs);
        for (Brand brand : brand::allCases)
            QCOMPARE(brand::fromRawValue(brand::rawValue(brand)), brand);
    }

    // Only followed keys get a pending record, stored as JSON under pending.edit plus the
    // preference key. The record's key is the backup key app.relay.appearance, not the preference
    // key. The version is the clock in milliseconds as 16 zero-padded decimal digits, then a dash
    // and a lowercase UUID.
    void preferenceEditsRecordFollowedKeys()
    {
        KitFixture kit;
        kit.clock.advance(1234.567);
        PreferenceEdits::changed(u"app.appearance"_qs, u"warm"_qs);
        const auto record = PreferenceEdits::pending(u"app.appearance"_qs);
        QVERIFY(record);
        QCOMPARE(record->key, u"app.relay.appearance"_qs);
        QCOMPARE(record->value, std::optional<QString>(u"warm"_qs));
        const qint64 millis = kit.clock.now().toMSecsSinceEpoch();
        QVERIFY(
            QRegularExpression(u"^%1-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_qs.arg(
                                   millis, 16, 10, QLatin1Char('0')))
                .match(record->version)
                .hasMatch());
        // A later edit of the same key replaces the pending one.
        kit.clock.advance(1);
        // Advancing one second first gives a larger millisecond prefix. Because every prefix has
        // the same zero-padded width, plain string comparison orders versions by time.
        PreferenceEdits::changed(u"app.appearance"_qs, u"dark"_qs);
        const auto later = PreferenceEdits::pending(u"app.appearance"_qs);
        QCOMPARE(later->value, std::optional<QString>(u"dark"_qs));
        QVERIFY(later->version > record->version);
        // Keys the backup does not follow are ignored.
        PreferenceEdits::changed(u"desktop.columns.sidebarShare"_qs, u"0.3"_qs);
        // The edit to an unfollowed key must leave no pending entry behind.
        QVERIFY(!kit.env.defaults().contains(u"pending.edit.desktop.columns.sidebarShare"_qs));
        const QJsonObject json =
            QJsonDocument::fromJson(*kit.env.defaults().data(u"pending.edit.app.appearance"_qs)).object();
        // The stored JSON holds exactly these three fields.
        QCOMPARE(json.keys(), (QStringList{u"key"_qs, u"value"_qs, u"version"_qs}));
    }

    // A new version is prefixed with the current time unless the previous version's prefix is
    // ahead of now. In that case it takes that prefix plus one, so a previous now+5000 gives
    // now+5001. An unparseable previous version counts as absent, and passing true gives an
    // all-zero prefix.
    void nextVersion()
    {
        KitFixture kit;
        // Nothing advances the fixture's clock during this test, so now is the time nextVersion
        // reads in every call.
        const qint64 now = kit.clock.now().toMSecsSinceEpoch();
        QVERIFY(
            BackupRecord::nextVersion(std::nullopt).startsWith(u"%1-"_qs.arg(now, 16, 10, QLatin1Char('0'))));
        // A previous version from the future still gets a newer one.
        const QString future = u"%1-x"_qs.arg(now + 5000, 16, 10, QLatin1Char('0'));
        QVERIFY(BackupRecord::nextVersion(future).startsWith(
            u"%1-"_qs.arg(now + 5001, 16, 10, QLatin1Char('0'))));
        QVERIFY(BackupRecord::nextVersion(u"garbage"_qs)
                    .startsWith(u"%1-"_qs.arg(now, 16, 10, QLatin1Char('0'))));
        QVERIFY(BackupRecord::nextVersion(future, true).startsWith(u"0000000000000000-"_qs));
    }

    // A second play with the same operation id is dropped, but plays without an id are not
    // de-duplicated, so both action plays count. Each play records the scope in force at the time,
    // and after leaveScope that scope is empty.
    void hapticsTakeEachOperationOnce()
    {
        KitFixture kit;
        Haptics::shared().enterScope(u"avatar-picker"_qs);
        Haptics::play(HapticKind::selection, u"op-1"_qs);
        Haptics::play(HapticKind::selection, u"op-1"_qs);
        Haptics::play(HapticKind::action);
        Haptics::play(HapticKind::action);
        QCOMPARE(kit.hapticKinds(),
                 (QList<HapticKind>{HapticKind::selection, HapticKind::action, HapticKind::action}));
        QCOMPARE(Haptics::shared().played().first().scope, u"avatar-picker"_qs);
        Haptics::shared().leaveScope(u"avatar-picker"_qs);
        Haptics::play(HapticKind::error);
        QCOMPARE(Haptics::shared().played().last().scope, QString());
    }

    // A styled size is the style's base size times the scale, plus the reading step's offset,
    // floored at 9. For example, caption at large is 11 × 1.5 = 16.5, plus 1, giving 17.5.
    // Headlines default to semibold and other styles to regular unless a weight is given.
    void fontSizesAndWeights_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("weight"); // -1: none given
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("effectiveWeight");
        const int none = -1;
        const int regular = int(FontWeight::regular), semibold = int(FontWeight::semibold);
        QTest::newRow("headline defaults to semibold")
            << int(TextStyle::headline) << none << int(ReadingSize::standard) << 1.0 << 14.0 << semibold;
        QTest::newRow("body defaults to regular")
            << int(TextStyle::body) << none << int(ReadingSize::standard) << 1.0 << 14.0 << regular;
        QTest::newRow("caption large: scaled then +1")
            << int(TextStyle::caption) << none << int(ReadingSize::large) << 1.5 << 17.5 << regular;
        QTest::newRow("headline with a weight")
            << int(TextStyle::headline) << int(FontWeight::medium) << int(ReadingSize::extraLarge) << 1.0
            << 16.0 << int(FontWeight::medium);
        QTest::newRow("large title") << int(TextStyle::largeTitle) << none << int(ReadingSize::standard)
                                     << 1.0 << 27.0 << regular;
        QTest::newRow("tiny text floors at 9")
            << int(TextStyle::caption2) << none << int(ReadingSize::standard) << 0.5 << 9.0 << regular;
    }
    void fontSizesAndWeights()
    {
        QFETCH(int, style);
        QFETCH(int, weight);
        QFETCH(int, step);
        QFETCH(double, scale);
        QFETCH(double, size);
        QFETCH(int, effectiveWeight);
        // A weight of -1 means none is passed, so the style's default weight applies.
        const std::optional<FontWeight> given = weight < 0 ? std::nullopt : std::optional(FontWeight(weight));
        const FontSpec spec =
            styledfont::styled(TextStyle(style), given, FontDesign::standard, ReadingSize(step), scale);
        QCOMPARE(spec.size, size);
        QCOMPARE(int(spec.weight), effectiveWeight);
    }

    // sized adds the reading step before flooring at 9. So 8 at standard becomes 9, 8 at
    // extraLarge becomes 10 rather than 11, and 13 at large becomes 14, with weight and design
    // kept.
    void fixedSizesKeepTheStepAndFloor()
    {
        QCOMPARE(styledfont::sized(8, FontWeight::regular, FontDesign::standard, ReadingSize::standard).size,
                 9.0);
        QCOMPARE(
            styledfont::sized(8, FontWeight::regular, FontDesign::standard, ReadingSize::extraLarge).size,
            10.0);
        QCOMPARE(styledfont::sized(13, FontWeight::bold, FontDesign::monospaced, ReadingSize::large),
                 (FontSpec{14, FontWeight::bold, FontDesign::monospaced}));
    }

    // Heading levels 1 to 3 map to title2, title3 and headline, and level 0 falls to headline as
    // well. Each role carries its own size, which need not equal its style's base size. Only code
    // uses the monospaced design.
    void textRoles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("weight");
        using K = TextRole::Kind;
        QTest::newRow("heading 1") << int(K::heading) << 1 << 18.5 << int(TextStyle::title2)
                                   << int(FontWeight::semibold);
        QTest::newRow("heading 2") << int(K::heading) << 2 << 17.0 << int(TextStyle::title3)
                                   << int(FontWeight::semibold);
        QTest::newRow("heading 3") << int(K::heading) << 3 << 16.0 << int(TextStyle::headline)
                                   << int(FontWeight::semibold);
        QTest::newRow("heading 0") << int(K::heading) << 0 << 16.0 << int(TextStyle::headline)
                                   << int(FontWeight::semibold);
        QTest::newRow("author") << int(K::author) << 0 << 12.5 << int(TextStyle::subheadline)
                                << int(FontWeight::medium);
        QTest::newRow("metadata") << int(K::metadata) << 0 << 12.0 << int(TextStyle::caption)
                                  << int(FontWeight::regular);
        QTest::newRow("reply") << int(K::reply) << 0 << 16.0 << int(TextStyle::body)
                               << int(FontWeight::regular);
        QTest::newRow("code") << int(K::code) << 0 << 13.0 << int(TextStyle::footnote)
                              << int(FontWeight::regular);
    }
    void textRoles()
    {
        QFETCH(int, kind);
        QFETCH(int, level);
        QFETCH(double, size);
        QFETCH(int, style);
        QFETCH(int, weight);
        const TextRole role{TextRole::Kind(kind), level};
        QCOMPARE(role.size(), size);
        QCOMPARE(int(role.style()), style);
        QCOMPARE(int(role.weight()), weight);
        QCOMPARE(role.design(),
                 kind == int(TextRole::Kind::code) ? FontDesign::monospaced : FontDesign::standard);
        // The larger text setting grows the base size; weight and design stay.
        const FontSpec bigger = role.font(ReadingSize::standard, 1.25);
        QCOMPARE(bigger.size, size * 1.25);
        QCOMPARE(int(bigger.weight), weight);
    }

    // A key is the size and the weight value, each printed with one decimal and joined by a dash.
    // So 12.5 at semibold gives 12.5-600.0, and weights within a bucket give equal keys.
    void readingFontCacheKeys()
    {
        QCOMPARE(readingtypeface::cacheKey(15, FontWeight::regular), u"15.0-400.0"_qs);
        QCOMPARE(readingtypeface::cacheKey(12.5, FontWeight::semibold), u"12.5-600.0"_qs);
        // Ultra light to regular share one entry; bold to black share another.
        QCOMPARE(readingtypeface::cacheKey(13, FontWeight::thin),
                 readingtypeface::cacheKey(13, FontWeight::regular));
        QCOMPARE(readingtypeface::cacheKey(13, FontWeight::black),
                 readingtypeface::cacheKey(13, FontWeight::bold));
    }

    // All 21 presets round-trip through their raw values, and unknown or empty text gives none.
    // The style lists hold 20 entries, none of them brand, and each entry is listed under its own
    // style.
    void presetsRoundTripExactly()
    {
        QCOMPARE(int(avatarpreset::allCases.size()), 21);
        for (AvatarPreset preset : avatarpreset::allCases)
            QCOMPARE(avatarpreset::fromRawValue(avatarpreset::rawValue(preset)), preset);
        QVERIFY(!avatarpreset::fromRawValue(u"Panda"_qs));
        QVERIFY(!avatarpreset::fromRawValue(QString()));
        QCOMPARE(avatarpreset::asset(AvatarPreset::tanuki), u"Avatar-tanuki"_qs);
        QCOMPARE(avatarpreset::style(AvatarPreset::brand), AvatarStyle::ukiyo);
        QList<AvatarPreset> listed;
        for (AvatarStyle style : avatarstyle::allCases)
            for (AvatarPreset preset : avatarstyle::presets(style)) {
                QCOMPARE(avatarpreset::style(preset), style);
                listed.append(preset);
            }
        QCOMPARE(listed.size(), 20);
        QVERIFY(!listed.contains(AvatarPreset::brand));
    }

    // Precedence runs from a picture preset, to the API mark (vendor or stack), to the engine, to
    // a person. The brand preset is not a picture and defers to whatever comes next.
    void avatarPrecedence_data()
    {
        QTest::addColumn<int>("preset"); // -1: none
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mark"); // -1 none, 0 vendor, 1 stack
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        using K = AvatarDrawing::Kind;
        QTest::newRow("preset wins over everything")
            << int(AvatarPreset::panda) << u"codex"_qs << 0 << int(K::picture) << u"Avatar-panda"_qs;
        QTest::newRow("brand preset falls to the vendor")
            << int(AvatarPreset::brand) << u"codex"_qs << 0 << int(K::vendor) << u"kimi"_qs;
        QTest::newRow("stack before engine") << -1 << u"codex"_qs << 1 << int(K::stack) << QString();
        QTest::newRow("brand preset, engine")
            << int(AvatarPreset::brand) << u"codex"_qs << -1 << int(K::engine) << u"codex"_qs;
        QTest::newRow("brand preset, nothing else")
            << int(AvatarPreset::brand) << QString() << -1 << int(K::person) << QString();
        QTest::newRow("no preset, nothing else") << -1 << QString() << -1 << int(K::person) << QString();
    }
    void avatarPrecedence()
    {
        QFETCH(int, preset);
        QFETCH(QString, engine);
        QFETCH(int, mark);
        QFETCH(int, kind);
        QFETCH(QString, name);
        std::optional<AvatarMark> apiMark;
        if (mark == 0)
            apiMark = AvatarMark::vendor(u"kimi"_qs, u"Kimi"_qs);
        else if (mark == 1)
            apiMark = AvatarMark::stack();
        const AvatarDrawing drawing =
            avatarDrawing(preset < 0 ? std::nullopt : std::optional(AvatarPreset(preset)),
                          engine.isEmpty() ? std::nullopt : std::optional(engine), apiMark);
        QCOMPARE(int(drawing.kind), kind);
        QCOMPARE(drawing.name, name);
    }

    // An engine-only account has no mark. With a services list, the service whose id matches the
    // model's prefix before the slash wins, even if disabled; otherwise the first enabled service
    // wins. An empty or fully disabled list gives a stack. A single preset gives its own vendor, a
    // pool gives a stack unless a provider is named, and a provider alone gives its vendor.
    void apiMarks_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("mark"); // "none", "stack" or "vendor:id:name"
        const QByteArray base = R"({"id":"a","label":"L","configDir":"/c","demo":false,"signedIn":true)";
        QTest::newRow("CLI account has no mark") << base + R"(,"engine":"codex"})" << QString() << u"none"_qs;
        QTest::newRow("empty services is a stack")
            << base +
                   R"(,"api":{"service":"x","preset":"kimi","presetName":"Kimi","standard":"openai","models":[],"services":[]}})"
            << QString() << u"stack"_qs;
        QTest::newRow("model prefix ignores disabled")
            << kTwoServices << u"moon/k2"_qs << u"vendor:kimi-code:Kimi"_qs;
        QTest::newRow("unmatched prefix: first enabled")
            << kTwoServices << u"other/x"_qs << u"vendor:glm:Zhipu"_qs;
        QTest::newRow("no model: first enabled") << kTwoServices << QString() << u"vendor:glm:Zhipu"_qs;
        QTest::newRow("all disabled: stack")
            << QByteArray(kTwoServices).replace(R"("models":[]}]})", R"("models":[],"disabled":true}]})")
            << QString() << u"stack"_qs;
        QTest::newRow("single preset")
            << base +
                   R"(,"api":{"service":"x","preset":"minimax","presetName":"MiniMax","standard":"openai","models":[]}})"
            << QString() << u"vendor:minimax:MiniMax"_qs;
        QTest::newRow("pool without provider")
            << base +
                   R"(,"api":{"service":"pool","preset":"pool","presetName":"Pool","standard":"openai","models":[]}})"
            << QString() << u"stack"_qs;
        QTest::newRow("pool with provider")
            << base +
                   R"(,"api":{"service":"pool","preset":"pool","presetName":"Pool","standard":"openai","models":[]},"provider":{"id":"zai","name":"Z.ai"}})"
            << QString() << u"vendor:zai:Z.ai"_qs;
        QTest::newRow("provider only") << base + R"(,"provider":{"id":"gemini","name":"Gemini"}})"
                                       << QString() << u"vendor:gemini:Gemini"_qs;
    }
    void apiMarks()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, model);
        QFETCH(QString, mark);
        const std::optional<AvatarMark> found =
            accountmarks::apiMark(account(json), model.isEmpty() ? std::nullopt : std::optional(model));
        // Flattens the result into the same text form the rows use, so one QCOMPARE covers none,
        // stack and vendor.
        QString shown = u"none"_qs;
        if (found)
            shown = found->isStack() ? u"stack"_qs
                                     : u"vendor:%1:%2"_qs.arg(found->asVendor()->id, found->asVendor()->name);
        QCOMPARE(shown, mark);
    }

    // KitImages asks the lambda whether each name exists, so filling existing later changes which
    // assets count as present without rebuilding images. With no images, initials come from the
    // trimmed name when it has text and from the id otherwise, and an unknown engine falls back to
    // C. With images, an engine's image stands in for its vendor, and vendors with a mark get
    // their own menu image.
    void vendorAndEngineImages()
    {
        KitFixture kit;
        QStringList existing;
        const KitImages images([&existing](const QString &name) { return existing.contains(name); });
        QCOMPARE(vendorlogo::vendorMark(u"kimi-code-global"_qs), std::optional<QString>(u"kimi"_qs));
        QCOMPARE(vendorlogo::vendorMark(u"byteplus"_qs), std::optional<QString>(u"doubao"_qs));
        QVERIFY(!vendorlogo::vendorMark(u"anthropic"_qs));
        // Without images: letters.
        QVERIFY(!vendorlogo::vendorAsset(u"kimi-code-global"_qs, images));
        QCOMPARE(vendorlogo::initial(u"kimi-code-global"_qs, u"   "_qs), u"K"_qs);
        QCOMPARE(vendorlogo::initial(u"anthropic"_qs, std::nullopt), u"A"_qs);
        QCOMPARE(vendorlogo::initial(u"x"_qs, u" zhipu "_qs), u"Z"_qs);
        QVERIFY(!vendorlogo::engine(u"anthropic"_qs, images));
        QVERIFY(!vendorlogo::menuImage(u"openai"_qs, images));
        QCOMPARE(enginelogo::initial(u"grok"_qs), u"G"_qs);
        QCOMPARE(enginelogo::initial(u"unknown"_qs), u"C"_qs);
        // With images: the engine stands in for its vendors, vendors get their marks.
        existing = {u"Engine-claude"_qs, u"Engine-codex"_qs, u"Vendor-kimi"_qs};
        QCOMPARE(vendorlogo::engine(u"anthropic"_qs, images), std::optional<QString>(u"claude"_qs));
        QCOMPARE(vendorlogo::menuImage(u"openai"_qs, images), std::optional<QString>(u"EngineMenu-codex"_qs));
        QCOMPARE(vendorlogo::menuImage(u"kimi-code-global"_qs, images),
                 std::optional<QString>(u"VendorMenu-kimi"_qs));
        QCOMPARE(vendorlogo::vendorAsset(u"kimi"_qs, images), std::optional<QString>(u"Vendor-kimi"_qs));
        QVERIFY(!vendorlogo::menuImage(u"xai"_qs, images));
        QVERIFY(!vendorlogo::menuImage(u"glm"_qs, images));
        QCOMPARE(enginelogo::asset(u"codex"_qs, images), std::optional<QString>(u"Engine-codex"_qs));
        QVERIFY(!enginelogo::asset(u"grok"_qs, images));
    }

    // Spaces and tabs around the query are trimmed but line breaks are not. Matching ignores case
    // and checks both the name and the detail path, and an empty or blank query returns every
    // item.
    void pickerFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty: all") << QString() << QStringList{u"a"_qs, u"b"_qs, u"c"_qs};
        QTest::newRow("spaces only: all") << u"  \t "_qs << QStringList{u"a"_qs, u"b"_qs, u"c"_qs};
        QTest::newRow("surrounding spaces trimmed") << u"  app "_qs << QStringList{u"a"_qs, u"c"_qs};
        QTest::newRow("case-insensitive") << u"APP"_qs << QStringList{u"a"_qs, u"c"_qs};
        QTest::newRow("detail only") << u"/srv"_qs << QStringList{u"b"_qs};
        QTest::newRow("Chinese") << u"项目"_qs << QStringList{u"c"_qs};
        QTest::newRow("line breaks are not trimmed") << u"app\n"_qs << QStringList{};
        QTest::newRow("no match") << u"zzz"_qs << QStringList{};
    }
    void pickerFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        const QList<PickerItem> items{{u"a"_qs, u"my-app"_qs, u"/home/me/my-app"_qs},
                                      {u"b"_qs, u"server"_qs, u"/srv/data"_qs},
                                      {u"c"_qs, u"项目 App"_qs, u"/home/me/项目"_qs}};
        QStringList found;
        for (const PickerItem &item : pickerpanel::matches(items, query))
            found << item.id;
        QCOMPARE(found, ids);
    }

    // note returns the running count for a menu name. A disabled counter returns 0, an empty name
    // returns 0, and otherwise each name counts 1, 2 and so on independently.
    void menuBuilds()
    {
        MenuBuilds off(false);
        QCOMPARE(off.note(u"models"_qs), 0);
        QCOMPARE(off.note(u"models"_qs), 0);
        MenuBuilds on(true);
        QCOMPARE(on.note(QString()), 0);
        QCOMPARE(on.note(u"models"_qs), 1);
        QCOMPARE(on.note(u"models"_qs), 2);
        QCOMPARE(on.note(u"options"_qs), 1);
        // Each counter counts its own builds.
        QCOMPARE(MenuBuilds(true).note(u"models"_qs), 1);
        QVERIFY(!MenuBuilds::shared().enabled()); // the test runs without "-menu-builds"
    }

    // observe shows the difference from the last observed value, not from the start: 8 - 5 = 3,
    // then 6 - 8 = -2. The spy sees three signals: the first change, its replacement and the
    // clearing.
    void liveCountDeltas()
    {
        KitFixture kit;
        LiveCountChange change(5);
        QSignalSpy spy(&change, &LiveCountChange::changed);
        change.observe(8);
        QCOMPARE(change.amount(), std::optional<qint64>(3));
        kit.clock.advance(1.0);
        change.observe(6); // replaces the change and restarts the wait
        QCOMPARE(change.amount(), std::optional<qint64>(-2));
        kit.clock.advance(0.7); // the first wait ends now: it must not clear the newer change
        QCOMPARE(change.amount(), std::optional<qint64>(-2));
        kit.clock.advance(0.9);
        QVERIFY(!change.amount());
        QCOMPARE(spy.count(), 3);
        change.observe(6); // unchanged value: nothing
        QCOMPARE(spy.count(), 3);
    }

    // nullopt means unloaded. It clears any shown change, and the next real value becomes a new
    // baseline without showing a difference. So 12 shows nothing, 15 shows 3, and 20 after an
    // unloaded value shows nothing.
    void liveCountIgnoresUnloadedValues()
    {
        KitFixture kit;
        LiveCountChange change(std::nullopt);
        change.observe(std::nullopt);
        QVERIFY(!change.amount());
        change.observe(12); // first real value: no difference shown
        QVERIFY(!change.amount());
        change.observe(15);
        QCOMPARE(change.amount(), std::optional<qint64>(3));
        change.observe(std::nullopt); // unloaded again: the change goes
        QVERIFY(!change.amount());
        change.observe(20);
        QVERIFY(!change.amount());
    }
};

} // namespace testkitcore

// QTEST_GUILESS_MAIN uses a QCoreApplication, so these tests must not create widgets.
QTEST_GUILESS_MAIN(testkitcore::TestKitCore)
#include "TestKitCore.moc"
