/*
 * Tests host information decoding and the helpers around it. The tests cover HostInfo's rejected
 * fields and which CLI an engine name maps to, EditorSession's control URL and desktop check,
 * engine styles and session marks. They also cover the permission modes built from capability
 * flags and how a saved ModelSelection is checked against a ModelCatalog. Decoding goes through
 * decodeJson and decodingErrorPath, and rejection rows compare the dotted and indexed path of the
 * field that failed. Each test gets a fresh TestEnvironment, so the English language set in
 * sessionMarks doesn't carry into other tests.
 */
#include "DecodingErrors.h"
#include "TestEnvironment.h"
#include "model/EngineStyle.h"
#include "model/HostInfo.h"
#include "model/ModelSelection.h"
#include "model/PermissionMode.h"
#include "model/SessionMark.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testhostinfo {

using Modes = QList<PermissionMode>;

namespace {
// Display name is set equal to value; ids maps an effort word to a model id, as beta uses in
// selectionReconciled.
ModelChoice choice(const QString &value, QStringList efforts, std::optional<QMap<QString, QString>> ids = std::nullopt)
{
    ModelChoice c;
    c.value = value;
    c.name = value;
    c.efforts = std::move(efforts);
    c.ids = std::move(ids);
    return c;
}
// A null pointer becomes nullopt, so the engine loops can test "no engine" alongside named ones.
std::optional<QString> opt(const char *text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}
} // namespace

class TestHostInfo : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // Each row expects the path of the first bad field. claude is required and may not be null. A
    // lan object needs a fingerprint. A wrong JSON type is reported at the field itself, nested
    // paths use dots, and array members use an index such as accounts[0].
    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("no claude") << QByteArray(R"({"hostName":"m"})") << "claude";
        QTest::newRow("claude null") << QByteArray(R"({"claude":null})") << "claude";
        QTest::newRow("lan without fingerprint")
            << QByteArray(R"({"claude":{},"lan":{"port":1,"addresses":["10.0.0.2"]}})") << "lan.fingerprint";
        QTest::newRow("lan port as text")
            << QByteArray(R"({"claude":{},"lan":{"port":"1","addresses":[],"fingerprint":"f"}})") << "lan.port";
        QTest::newRow("flag as text")
            << QByteArray(R"({"claude":{},"capabilities":{"codex":{"planMode":"yes"}}})") << "capabilities.codex.planMode";
        QTest::newRow("ceiling without widest")
            << QByteArray(R"({"claude":{},"phoneCeiling":{"default":"plan"}})") << "phoneCeiling.widest";
        QTest::newRow("account without label")
            << QByteArray(R"({"claude":{},"accounts":[{"id":"a","configDir":"/c","demo":false,"signedIn":true}]})")
            << "accounts[0].label";
    }
    void decodeRejects()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QCOMPARE(decodingErrorPath<HostInfo>(json), path);
    }

    // A null lan decodes as absent. Because claude has no path, no engine counts as installed, and
    // neither does the no-engine case.
    void decodeMinimalAndFull()
    {
        const auto bare = decodeJson<HostInfo>(R"({"claude":{},"lan":null})");
        QVERIFY(!bare.lan && !bare.accounts && !bare.codex);
        for (const char *engine : {"claude", "codex", "grok", "x"})
            QVERIFY(!bare.cliInstalled(opt(engine)));
        QVERIFY(!bare.cliInstalled(std::nullopt));

        const auto full = decodeJson<HostInfo>(R"({"claude":{"path":"/bin/claude"},"protocol":2,"build":"41",
            "lan":{"port":43117,"addresses":["10.0.0.2","fe80::1"],"fingerprint":"ab"},
            "capabilities":{"codex":{"planMode":false}},"phoneCeiling":{"default":"plan","widest":"full"},
            "accounts":[],"currentAccountId":"a"})");
        QCOMPARE(full.lan, std::optional(LanCandidates{43117, {"10.0.0.2", "fe80::1"}, "ab"}));
        QCOMPARE(full.protocol, 2);
        QCOMPARE(full.phoneCeiling->defaultMode, QStringLiteral("plan"));
        // A default of true tells a stored false apart from a missing flag.
        QCOMPARE(full.capabilities->value(QStringLiteral("codex")).value(QStringLiteral("planMode"), true), false);
        QCOMPARE(LanCandidates::fromJson(JsonReader(full.lan->toJson())), *full.lan);
    }

    // An engine counts as installed when its object has a path key, even an empty one. An empty
    // object or a missing object is not enough. A name matched case-sensitively ("Codex") or no
    // name at all falls back to claude's entry.
    void cliInstalled_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("engine"); // "-": none
        QTest::addColumn<bool>("installed");
        QTest::newRow("codex absent") << QByteArray(R"({"claude":{"path":"/c"}})") << "codex" << false;
        QTest::newRow("codex empty object") << QByteArray(R"({"claude":{"path":"/c"},"codex":{}})") << "codex" << false;
        QTest::newRow("codex empty path") << QByteArray(R"({"claude":{},"codex":{"path":""}})") << "codex" << true;
        QTest::newRow("capital reads claude") << QByteArray(R"({"claude":{"path":"/c"}})") << "Codex" << true;
        QTest::newRow("none reads claude") << QByteArray(R"({"claude":{"path":"/c"}})") << "-" << true;
        QTest::newRow("grok") << QByteArray(R"({"claude":{},"grok":{"path":"/g","version":"1"}})") << "grok" << true;
    }
    void cliInstalled()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, engine);
        QFETCH(bool, installed);
        const auto info = decodeJson<HostInfo>(json);
        QCOMPARE(info.cliInstalled(engine == u"-" ? std::nullopt : std::optional<QString>(engine)), installed);
    }

    // From the rows, an id gets a URL only if it begins with lowercase "session_" followed by 1 to
    // 160 characters drawn from letters, digits, '-' and '_'. The prefix alone, a slash, a leading
    // extra letter, 161 characters or a trailing newline all give none.
    void controlURL_data()
    {
        QTest::addColumn<QString>("bridgeId");
        QTest::addColumn<bool>("present");
        QTest::newRow("mixed") << "session_aB9-_x" << true;
        QTest::newRow("prefix alone") << "session_" << false;
        QTest::newRow("capital prefix") << "Session_abc" << false;
        QTest::newRow("slash") << "session_a/b" << false;
        QTest::newRow("before prefix") << "xsession_abc" << false;
        QTest::newRow("160") << "session_" + QString(160, u'a') << true;
        QTest::newRow("161") << "session_" + QString(161, u'a') << false;
        QTest::newRow("line break") << "session_abc\n" << false;
    }
    void controlURL()
    {
        QFETCH(QString, bridgeId);
        QFETCH(bool, present);
        const EditorSession e{QStringLiteral("open"), std::nullopt, bridgeId, std::nullopt};
        const auto url = e.controlURL();
        QCOMPARE(url.has_value(), present);
        // The id appears as the URL's last path segment; a default session with no id gives no
        // URL.
        if (url)
            QCOMPARE(url->fileName(), bridgeId);
        QVERIFY(!EditorSession{}.controlURL());
    }

    // Only a source of exactly lowercase "desktop" counts, and a status of "desktop" doesn't.
    void desktop()
    {
        EditorSession e{QStringLiteral("x"), std::nullopt, std::nullopt, QStringLiteral("desktop")};
        QVERIFY(e.isDesktop());
        e.status = QStringLiteral("desktop");
        e.source = QStringLiteral("Desktop");
        QVERIFY(!e.isDesktop());
        e.source.reset();
        QVERIFY(!e.isDesktop());
    }

    // The constructor recognizes only exact lowercase engine names and falls back to Claude for
    // anything else, including a capitalized known name. forName keeps an unrecognized name as
    // given.
    void engineStyles()
    {
        QCOMPARE(EngineStyle(std::nullopt).name, QStringLiteral("Claude"));
        QCOMPARE(EngineStyle(opt("claude")).name, QStringLiteral("Claude"));
        QCOMPARE(EngineStyle(opt("Grok")).name, QStringLiteral("Claude"));
        QCOMPARE(EngineStyle(opt("grok")).name, QStringLiteral("Grok"));
        QCOMPARE(EngineStyle(opt("deepseek")).name, QStringLiteral("DeepSeek"));
        QCOMPARE(EngineStyle::forName(QStringLiteral("CODEX")).name, QStringLiteral("CODEX"));
    }

    // Raw values match case-sensitively and unknown colours give none; titles follow the current
    // language.
    void sessionMarks()
    {
        QCOMPARE(sessionmark::fromRawValue(QStringLiteral("green")), SessionMark::green);
        QVERIFY(!sessionmark::fromRawValue(QStringLiteral("Green")));
        QVERIFY(!sessionmark::fromRawValue(QStringLiteral("purple")));
        m_env->localization().setLanguage(Language::english);
        QCOMPARE(sessionmark::title(SessionMark::green), QStringLiteral("Green"));
    }

    // Without permissionFull (absent, "{}" or a few flags), modes start as acceptEdits and plan,
    // and planMode false drops plan. Once permissionFull is present, even as false, only flags set
    // to true add modes, in the order ask, acceptEdits, plan, auto, full. Unknown keys never
    // count.
    void supportedModes_data()
    {
        QTest::addColumn<QByteArray>("flags"); // "null": none
        QTest::addColumn<Modes>("modes");
        using P = PermissionMode;
        QTest::newRow("none") << QByteArray("null") << Modes{P::acceptEdits, P::plan};
        QTest::newRow("empty") << QByteArray("{}") << Modes{P::acceptEdits, P::plan};
        QTest::newRow("full false, default true") << QByteArray(R"({"permissionFull":false,"permissionDefault":true})")
                                                  << Modes{P::ask};
        QTest::newRow("all") << QByteArray(R"({"permissionFull":true,"permissionDefault":true,"permissionAcceptEdits":true,"planMode":true,"permissionAuto":true})")
                             << Modes{P::ask, P::acceptEdits, P::plan, P::auto_, P::full};
        QTest::newRow("full only, none true") << QByteArray(R"({"permissionFull":false})") << Modes{};
        QTest::newRow("plan false") << QByteArray(R"({"planMode":false})") << Modes{P::acceptEdits};
        QTest::newRow("plan true") << QByteArray(R"({"planMode":true,"other":true})") << Modes{P::acceptEdits, P::plan};
    }
    void supportedModes()
    {
        QFETCH(QByteArray, flags);
        QFETCH(Modes, modes);
        // The "null" row leaves the map absent, which differs from an empty map only in how the
        // data is fed in; both rows expect the same result.
        std::optional<QMap<QString, bool>> map;
        if (flags != "null") {
            map.emplace();
            const QJsonObject o = JsonReader::parse(flags).object();
            for (auto it = o.begin(); it != o.end(); ++it)
                map->insert(it.key(), it.value().toBool());
        }
        QCOMPARE(permissionmode::supported(map), modes);
    }

    // clamp(full) drops to ask when full isn't allowed, yet clamp(plan) gives none. fallback picks
    // full, then ask, and with an empty list acceptEdits. notice reports auto, a lone plan or
    // full, and nothing for acceptEdits with plan or an empty list.
    void modeHelpers()
    {
        using P = PermissionMode;
        using namespace permissionmode;
        QCOMPARE(clamp(P::full, {P::ask, P::plan}), P::ask);
        QVERIFY(!clamp(P::plan, {P::ask, P::acceptEdits}));
        QCOMPARE(fallback({P::plan, P::full}), P::full);
        QCOMPARE(fallback({P::ask, P::plan}), P::ask);
        QCOMPARE(fallback({}), P::acceptEdits);
        QCOMPARE(notice({P::acceptEdits, P::auto_}), P::auto_);
        QVERIFY(!notice({P::acceptEdits, P::plan}));
        QCOMPARE(notice({P::plan}), P::plan);
        QCOMPARE(notice({P::full, P::plan}), P::full);
        QVERIFY(!notice({}));
        // The raw value of ask is "default" and the word "ask" is not accepted; auto_ is written
        // as "auto".
        QVERIFY(!fromRawValue(QStringLiteral("ask")));
        QCOMPARE(fromRawValue(QStringLiteral("default")), P::ask);
        QCOMPARE(rawValue(P::auto_), QStringLiteral("auto"));
    }

    // Against the catalog built below, "alpha-2-high" splits into model alpha-2 and effort high.
    // The model match ignores case, and an effort the model doesn't offer is dropped. An unknown
    // model is cleared and reported gone only when the catalog is complete. beta's id entries
    // resolve "beta-2-low" to beta with effort low.
    void selectionReconciled_data()
    {
        QTest::addColumn<QString>("model"); // "-": absent
        QTest::addColumn<QString>("effort");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("resultModel");
        QTest::addColumn<QString>("resultEffort");
        QTest::addColumn<QString>("gone");
        QTest::newRow("effort suffix") << "alpha-2-high" << "-" << false << "alpha-2" << "high" << "-";
        QTest::newRow("effort word not offered") << "ALPHA-2-XHIGH" << "-" << false << "alpha-2" << "-" << "-";
        QTest::newRow("unknown, complete") << "alpha-2-turbo" << "-" << true << "-" << "-" << "alpha-2-turbo";
        QTest::newRow("unknown, incomplete") << "alpha-2-turbo" << "-" << false << "alpha-2-turbo" << "-" << "-";
        QTest::newRow("alias with effort") << "beta-2" << "high" << false << "beta" << "high" << "-";
        QTest::newRow("alias id") << "beta-2-low" << "-" << false << "beta" << "low" << "-";
        // With no model the default entry applies, and it offers no efforts, so medium is dropped.
        QTest::newRow("absent model, default entry") << "-" << "medium" << true << "-" << "-" << "-";
        QTest::newRow("exact drops unknown effort") << "alpha-2" << "ultra" << true << "alpha-2" << "-" << "-";
    }
    void selectionReconciled()
    {
        QFETCH(QString, model);
        QFETCH(QString, effort);
        QFETCH(bool, complete);
        QFETCH(QString, resultModel);
        QFETCH(QString, resultEffort);
        QFETCH(QString, gone);
        auto o = [](const QString &s) { return s == u"-" ? std::nullopt : std::optional<QString>(s); };
        ModelCatalog catalog;
        catalog.models = {choice(QStringLiteral("default"), {}),
                          choice(QStringLiteral("alpha-2"), {"low", "medium", "high"}),
                          choice(QStringLiteral("beta"), {"low", "high"},
                                 QMap<QString, QString>{{"high", "beta-2-high"}, {"low", "beta-2-low"}})};
        catalog.complete = complete;
        const ModelSelection selection{o(model), o(effort), std::nullopt};
        const auto checked = selection.checked(catalog);
        QCOMPARE(checked.selection.model, o(resultModel));
        QCOMPARE(checked.selection.effort, o(resultEffort));
        QCOMPARE(checked.gone, o(gone));
        // A stale catalog skips reconciling and returns the selection exactly as given.
        catalog.stale = true;
        QCOMPARE(selection.checked(catalog).selection, selection);
    }

    // Thinking is dropped when the choice has off unset, for "adaptive" and "disabled" alike. With
    // off set, both "disabled" and "deep" are kept.
    void selectionForms()
    {
        ModelChoice c = choice(QStringLiteral("m"), {});
        auto thinking = [](const char *value) { return ModelSelection{std::nullopt, std::nullopt, QString::fromUtf8(value)}; };
        QVERIFY(!thinking("adaptive").fitted(c).thinking);
        QVERIFY(!thinking("disabled").fitted(c).thinking);
        c.off = true;
        QVERIFY(thinking("disabled").fitted(c).thinking);
        QVERIFY(thinking("deep").fitted(c).thinking);

        QCOMPARE(ModelSelection{}.toJson(), QJsonObject());
        const ModelSelection s{QStringLiteral("m"), std::nullopt, QStringLiteral("t")};
        // json() carries only the fields that are set, so a selection without an effort has just
        // model and thinking.
        QCOMPARE(s.json().keys(), QStringList({"model", "thinking"}));
        QCOMPARE(ModelSelection::fromJson(JsonReader(s.toJson())), s);
        // An "api-…/" prefix is stripped for api-3fa2/ and api-abc/, only up to the first slash.
        // It is kept for api-/, api-12g4/, a prefix with nothing after it, and a vendor/ prefix.
        for (auto [in, out] : {std::pair{"api-3fa2/beta-chat", "beta-chat"}, {"api-/x", "api-/x"}, {"api-12g4/x", "api-12g4/x"},
                               {"api-abc/", "api-abc/"}, {"vendor/beta", "vendor/beta"}, {"api-abc/a/b", "a/b"}})
            QCOMPARE(ModelSelection::displayName(QString::fromUtf8(in)), QString::fromUtf8(out));
    }

    // selection is required and may not be null. complete and stale default to false. A model with
    // off but no adaptive is rejected at models[0].adaptive. A source of "api" gives the tag
    // "API", and the full catalog round-trips through toJson.
    void catalogDecoding()
    {
        const auto catalog = decodeJson<ModelCatalog>(R"({"models":[],"selection":{}})");
        QVERIFY(catalog.models.isEmpty() && !catalog.complete && !catalog.stale && !catalog.note);
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<ModelCatalog>(R"({"models":[]})"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<ModelCatalog>(R"({"models":[],"selection":null})"));
        QCOMPARE(decodingErrorPath<ModelCatalog>(
                     R"({"models":[{"value":"v","name":"n","efforts":[],"off":true}],"selection":{}})"),
                 QStringLiteral("models[0].adaptive"));
        const auto withIds = decodeJson<ModelCatalog>(
            R"({"models":[{"value":"v","name":"n","efforts":[],"adaptive":false,"off":true,"ids":{"high":"v-h"},"source":"api"}],"selection":{"model":"v"},"complete":true})");
        QCOMPARE(withIds.models.first().tag(), std::optional<QString>(QStringLiteral("API")));
        QCOMPARE(ModelCatalog::fromJson(JsonReader(withIds.toJson())), withIds);
    }
};

} // namespace testhostinfo

QTEST_GUILESS_MAIN(testhostinfo::TestHostInfo)
#include "TestHostInfo.moc"
