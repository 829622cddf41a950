/*
 * Exercises the account and usage models through data-driven QTest cases, feeding JSON through
 * decodeJson and checking derived names, ranks, titles, billing text, sign-in eligibility, plan
 * names, window titles and money amounts. Each test function gets a fresh TestEnvironment from
 * init() and loses it in cleanup(), so a language set by one test cannot leak into the next. Rows
 * mark an absent value with "-", which the test functions turn into std::nullopt or an omitted
 * JSON key before calling the model. Failed decodes are checked by the member path that
 * decodingErrorPath returns.
 */
#include "DecodingErrors.h"
#include "TestEnvironment.h"
#include "model/Account.h"
#include "model/AccountUsage.h"
#include "model/HostInfo.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace testaccounts {

namespace {
// Three services in host order: s1 is disabled and has two models, s2 is enabled with no models,
// s3 is enabled with one model, so the first enabled service is s2.
const char *apiAccountJson = R"({
  "id":"a1","label":"Pool","configDir":"/h/pool","demo":false,"signedIn":true,
  "api":{"service":"pool","preset":"p","presetName":"API 模型","standard":"openai","models":["m"],
    "services":[
      {"id":"s1","name":"One","presetName":"VendorOne","standard":"openai","models":["one-a","one-b"],"disabled":true},
      {"id":"s2","name":"Two","presetName":"VendorTwo","standard":"anthropic","models":[]},
      {"id":"s3","name":"Three","presetName":"VendorThree","standard":"openai","models":["three-a"]}
    ]}
})";

// A default Account with only an engine and an id set; with no api and no provider it behaves as a
// CLI account, which is why engineRules expects sourceTag "CLI" on every row.
Account plain(std::optional<QString> engine)
{
    Account a;
    a.engine = std::move(engine);
    a.id = QStringLiteral("x");
    return a;
}
} // namespace

// m_env is rebuilt around each test function, so localization changes stay local to one test.
class TestAccounts : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    // QTest calls init before every test function and every data row, and cleanup after each.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // Each row breaks exactly one rule and names the dotted member path the decoder reports, with
    // array indexes in brackets as in api.services[0].models.
    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        const QByteArray base = R"("id":"a","label":"L","configDir":"/c","demo":false,"signedIn":true)";
        // A missing required key is reported by its own name at the top level.
        QTest::newRow("no configDir") << QByteArray(R"({"id":"a","label":"L","demo":false,"signedIn":true})")
                                      << "configDir";
        QTest::newRow("demo as text") << QByteArray(R"({"id":"a","label":"L","configDir":"/c","demo":"no","signedIn":true})")
                                      << "demo";
        // The error path goes down into the nested object, naming the missing member below avatar.
        QTest::newRow("avatar without version") << QByteArray("{" + base + R"(,"avatar":{"preset":"cat"}})")
                                                << "avatar.version";
        // The outer api object's empty models list is accepted; only the service at index 0, which
        // has no models key at all, fails.
        QTest::newRow("service without models")
            << QByteArray("{" + base +
                          R"(,"api":{"service":"s","preset":"p","presetName":"P","standard":"openai","models":[],"services":[{"id":"s","name":"n","presetName":"p","standard":"openai"}]}})")
            << "api.services[0].models";
        // A null for a required text member fails like a missing one, at provider.name.
        QTest::newRow("provider name null") << QByteArray("{" + base + R"(,"provider":{"id":"v","name":null}})")
                                            << "provider.name";
    }
    void decodeRejects()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QCOMPARE(decodingErrorPath<Account>(json), path);
    }

    // Nulls for optional members decode as absent, an unknown key ("extra") is ignored, and an
    // absent engine ranks 6.
    void decodeOptionalsAndNulls()
    {
        const Account a = decodeJson<Account>(
            R"({"id":"a","label":"L","configDir":"/c","demo":true,"signedIn":false,"engine":null,"disabled":null,"extra":5})");
        QVERIFY(!a.engine && !a.disabled && !a.avatar && !a.api && !a.provider);
        QVERIFY(a.demo && !a.signedIn && !a.isDisabled());
        QCOMPARE(a.engineRank(), 6);
    }

    // Ranks run 0 to 7, and Account::listed sorts by them; an absent engine gets the same rank,
    // names and permissions as the default engine string, while any other string, including a
    // capitalised known one, ranks 7, takes the default names and counts as non-default.
    void engineRules_data()
    {
        QTest::addColumn<QString>("engine"); // "-" means absent
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<bool>("nonClaude");
        QTest::newRow("absent") << "-" << 6 << "Claude Code" << "Claude" << true << false;
        QTest::newRow("claude") << "claude" << 6 << "Claude Code" << "Claude" << true << false;
        QTest::newRow("codex") << "codex" << 2 << "Codex" << "Codex" << true << true;
        QTest::newRow("deepseek") << "deepseek" << 0 << "DeepSeek" << "DeepSeek" << false << true;
        QTest::newRow("cursor") << "cursor" << 3 << "Cursor Agent" << "Cursor" << false << true;
        QTest::newRow("copilot") << "copilot" << 4 << "GitHub Copilot" << "Copilot" << false << true;
        QTest::newRow("antigravity") << "antigravity" << 1 << "Antigravity"
                                     << "Antigravity" << false << true;
        QTest::newRow("grok") << "grok" << 5 << "Grok"
                              << "Grok" << false << true;
        QTest::newRow("unknown") << "mystery" << 7 << "Claude" << "Claude" << false << true;
        QTest::newRow("capital") << "Codex" << 7 << "Claude" << "Claude" << false << true;
    }
    void engineRules()
    {
        QFETCH(QString, engine);
        QFETCH(int, rank);
        QFETCH(QString, product);
        QFETCH(QString, shortName);
        QFETCH(bool, canDelete);
        QFETCH(bool, nonClaude);
        // "-" stands for an absent engine, so the row tests the nullopt path rather than an empty
        // string.
        const Account a = plain(engine == u"-" ? std::nullopt : std::optional<QString>(engine));
        QCOMPARE(a.engineRank(), rank);
        QCOMPARE(a.engineName(), product);
        QCOMPARE(a.shortEngineName(), shortName);
        QCOMPARE(a.canDeleteSessions(), canDelete);
        QCOMPARE(a.isNonClaude(), nonClaude);
        // plain() sets neither api nor provider, so the source tag never changes across rows.
        QCOMPARE(a.sourceTag(), QStringLiteral("CLI"));
    }

    // Ids are the input indexes; sorting by rank keeps input order among equal ranks: index 3
    // (rank 0), 1 (rank 2), then 0, 2 and 5 (all rank 6, in input order), and 4 (unrecognised,
    // rank 7) last.
    void listedIsStable()
    {
        QList<Account> in;
        // An empty C string maps to an absent engine, the sixth account.
        for (const char *e : {"claude", "codex", "claude", "deepseek", "zzz", ""}) {
            Account a = plain(*e ? std::optional<QString>(QString::fromUtf8(e)) : std::nullopt);
            a.id = QString::number(in.size());
            in.append(a);
        }
        QStringList ids;
        for (const Account &a : Account::listed(in))
            ids.append(a.id);
        QCOMPARE(ids, QStringList({"3", "1", "0", "2", "5", "4"}));
    }

    // The model text is parsed as service id, slash, model: with none the first enabled service is
    // used; a named service is used even when disabled; a bare id takes that service's first
    // model; a leading slash is dropped and only the first remaining slash splits, so "/s3/x/y"
    // gives service s3 and model "x/y"; an unknown id falls back to s2 but keeps the model.
    void apiServiceChoice_data()
    {
        QTest::addColumn<QString>("model"); // "-" means none
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("agentName");
        QTest::addColumn<QString>("currentLine");
        // The separator is a middle dot with a space on each side, as the models use between
        // parts.
        const QString sep = QStringLiteral(" \u00B7 ");
        // s2 has no models, so the current line is only the preset name with no separator.
        QTest::newRow("no model: first enabled") << "-" << "s2" << "VendorTwo" << "VendorTwo";
        QTest::newRow("disabled but named") << "s1/one-b" << "s1" << "VendorOne" << "VendorOne" + sep + "one-b";
        QTest::newRow("named, no slash") << "s3" << "s3" << "VendorThree" << "VendorThree" + sep + "three-a";
        QTest::newRow("leading slash dropped") << "/s3/x/y" << "s3" << "VendorThree" << "VendorThree" + sep + "x/y";
        QTest::newRow("unknown id falls back") << "zz/m" << "s2" << "VendorTwo" << "VendorTwo" + sep + "m";
    }
    void apiServiceChoice()
    {
        QFETCH(QString, model);
        QFETCH(QString, service);
        QFETCH(QString, agentName);
        QFETCH(QString, currentLine);
        const Account a = decodeJson<Account>(apiAccountJson);
        const std::optional<QString> m = model == u"-" ? std::nullopt : std::optional<QString>(model);
        // Every row must resolve to some service, since the result is dereferenced directly.
        QCOMPARE(a.apiService(m)->id, service);
        QCOMPARE(a.apiAgentName(m), agentName);
        QCOMPARE(a.agentName(m), agentName);
        QCOMPARE(a.apiCurrentLine(m), std::optional<QString>(currentLine));
        // Having an api member turns both the engine name and the source tag into "API".
        QCOMPARE(a.engineName(), QStringLiteral("API"));
        QCOMPARE(a.sourceTag(), QStringLiteral("API"));
    }

    // With every service disabled the agent name falls back to the api preset name, which is
    // translated when it is the pooled key; without api it is "API"; a provider sets the short
    // engine name but not the engine name; an explicit engine then overrides the provider in both
    // short and agent names.
    void apiNamesWithoutService()
    {
        m_env->localization().setLanguage(Language::english);
        // s1 is already disabled in the fixture, so after the next two lines no service is
        // enabled.
        Account a = decodeJson<Account>(apiAccountJson);
        (*a.api->services)[1].disabled = true;
        (*a.api->services)[2].disabled = true;
        // No service serves it: the pooled name, translated.
        QCOMPARE(a.apiAgentName(std::nullopt), QStringLiteral("API models"));
        // With no enabled service there is no current line at all, not an empty one.
        QVERIFY(!a.apiCurrentLine(std::nullopt));
        a.api->presetName = QStringLiteral("Vendor X");
        QCOMPARE(a.apiAgentName(std::nullopt), QStringLiteral("Vendor X"));
        a.api.reset();
        QCOMPARE(a.apiAgentName(std::nullopt), QStringLiteral("API"));
        a.provider = Account::Provider{QStringLiteral("v"), QStringLiteral("Vendor P"), std::nullopt};
        QCOMPARE(a.engineName(), QStringLiteral("Claude Code"));
        QCOMPARE(a.shortEngineName(), QStringLiteral("Vendor P"));
        a.engine = QStringLiteral("grok");
        QCOMPARE(a.shortEngineName(), QStringLiteral("Grok"));
        QCOMPARE(a.agentName(std::nullopt), QStringLiteral("Grok"));
    }

    // Titles: the "pool" preset always shows the pooled name; otherwise the preset name, plus the
    // label when it is non-empty and differs from the preset; a provider-only account joins the
    // provider name and label. Billing: a "plan" service gives the plan text, one without a
    // billing key counts as metered, both give them joined by " / ", disabled services are
    // skipped, and no services means metered.
    void apiTitleAndBillingLine_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("billing");
        const QString sep = QStringLiteral(" \u00B7 ");
        const QString both = QStringLiteral("套餐额度 / 按量计费");
        // arg() fills %1, %2 and %3 in order, so label goes to %1, preset to %2 and the services
        // list to %3.
        auto api = [](const QString &preset, const QString &label, const QString &services) {
            return QStringLiteral(R"({"id":"a","label":"%1","configDir":"/c","demo":false,"signedIn":true,
              "api":{"service":"s","preset":"%2","presetName":"Vendor","standard":"openai","models":[],
              "services":[%3]}})")
                .arg(label, preset, services);
        };
        const QString plan = QStringLiteral(
            R"({"id":"p","name":"P","presetName":"V","standard":"o","models":[],"billing":"plan"})");
        // No billing key, which the expected rows treat as metered billing.
        const QString metered =
            QStringLiteral(R"({"id":"m","name":"M","presetName":"V","standard":"o","models":[]})");
        // Metered but disabled, so "pooled, no label" still shows only the plan text.
        const QString offMetered = QStringLiteral(
            R"({"id":"o","name":"O","presetName":"V","standard":"o","models":[],"billing":"usage","disabled":true})");
        QTest::newRow("pooled, its label a key") << api("pool", "API 模型", plan) << "API 模型"
                                                 << "套餐额度";
        QTest::newRow("pooled, no label") << api("pool", "", plan + u',' + offMetered) << "API 模型"
                                          << "套餐额度";
        QTest::newRow("label beside the preset")
            << api("p", "Work", plan + u',' + metered) << "Vendor" + sep + "Work" << both;
        QTest::newRow("label equal to the preset") << api("p", "Vendor", metered) << "Vendor"
                                                   << "按量计费";
        QTest::newRow("empty label, no services") << api("p", "", QString()) << "Vendor"
                                                  << "按量计费";
        QTest::newRow("provider only")
            << QStringLiteral(R"({"id":"a","label":"Mine","configDir":"/c","demo":false,"signedIn":true,
                 "provider":{"id":"v","name":"Vendor P"}})")
            << "Vendor P" + sep + "Mine"
            << "按量计费";
        // A CLI account with an empty label has an empty title yet still reports metered billing.
        QTest::newRow("CLI account, empty label")
            << QStringLiteral(R"({"id":"a","label":"","configDir":"/c","demo":false,"signedIn":true})") << ""
            << "按量计费";
    }
    void apiTitleAndBillingLine()
    {
        QFETCH(QString, json);
        QFETCH(QString, title);
        QFETCH(QString, billing);
        // Chinese is set before decoding because the expected title and billing texts are the
        // Chinese ones.
        m_env->localization().setLanguage(Language::chinese);
        const Account a = decodeJson<Account>(json.toUtf8());
        QCOMPARE(a.apiTitle(), title);
        QCOMPARE(a.apiBillingLine(), billing);
    }

    // The line joins the names of enabled services with " · " in the host's order, not sorted;
    // when none is enabled, the list is empty or the key is missing, the result is absent rather
    // than empty.
    void apiServicesLine_data()
    {
        QTest::addColumn<QString>("services"); // "-" no services list at all
        QTest::addColumn<QString>("expected"); // "-" absent
        auto service = [](const char *name, const char *extra) {
            return QStringLiteral(R"({"id":"%1","name":"%1","presetName":"V","standard":"o","models":[]%2})")
                .arg(QString::fromUtf8(name), QString::fromUtf8(extra));
        };
        QTest::newRow("enabled in the host's order")
            << service("Zeta", "") + u',' + service("Alpha", R"(,"disabled":false)") << "Zeta · Alpha";
        QTest::newRow("switched-off one left out")
            << service("Zeta", R"(,"disabled":true)") + u',' + service("Alpha", "") << "Alpha";
        QTest::newRow("all switched off") << service("Zeta", R"(,"disabled":true)") << "-";
        QTest::newRow("empty list") << ""
                                    << "-";
        QTest::newRow("no list") << "-"
                                 << "-";
    }
    void apiServicesLine()
    {
        QFETCH(QString, services);
        QFETCH(QString, expected);
        // "-" leaves the services key out of the JSON entirely, unlike an empty list.
        const QString list =
            services == u"-" ? QString() : QStringLiteral(R"(,"services":[%1])").arg(services);
        const Account a = decodeJson<Account>(
            QStringLiteral(R"({"id":"a","label":"L","configDir":"/c","demo":false,"signedIn":true,
              "api":{"service":"s","preset":"p","presetName":"V","standard":"o","models":[]%1}})")
                .arg(list)
                .toUtf8());
        const std::optional<QString> line = a.apiServicesLine();
        QCOMPARE(line.has_value(), expected != u"-");
        if (line)
            QCOMPARE(*line, expected);
        // An account with no api member has no services line either.
        QVERIFY(!plain(std::nullopt).apiServicesLine());
    }

    // The tag ("API" when a provider or api is present, else "CLI") is prefixed with " · " unless
    // the title equals it or starts with it, case-sensitively; the other tag does not count, and
    // an empty title still gets the prefix and separator.
    void taggedTitle_data()
    {
        QTest::addColumn<bool>("api");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CLI plain title") << false << "Work"
                                         << "CLI · Work";
        QTest::newRow("CLI exactly the tag") << false << "CLI"
                                             << "CLI";
        QTest::newRow("CLI already led by the tag") << false << "CLI 账号"
                                                    << "CLI 账号";
        QTest::newRow("lower case is not the tag") << false << "cli tools"
                                                   << "CLI · cli tools";
        QTest::newRow("CLI led by the other tag") << false << "API keys"
                                                  << "CLI · API keys";
        QTest::newRow("API plain title") << true << "DeepSeek"
                                         << "API · DeepSeek";
        QTest::newRow("API already tagged") << true << "API · DeepSeek"
                                            << "API · DeepSeek";
        QTest::newRow("empty title") << true << ""
                                     << "API · ";
    }
    void taggedTitle()
    {
        QFETCH(bool, api);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        Account a = plain(QStringLiteral("codex"));
        // A provider makes the account API-tagged even though its engine string is set.
        if (api)
            a.provider = Account::Provider{QStringLiteral("v"), QStringLiteral("V"), std::nullopt};
        QCOMPARE(a.taggedTitle(title), expected);
    }

    // Each row's fields are merged into a signed-out account with the default engine; sign-in
    // needs a loaded host with remoteLogin true and a tool record with a path for the engine,
    // where absent and unknown engines use the default engine's tool. One engine is never offered;
    // signed-in, demo and provider accounts are refused; disabled ones are not.
    void canSignInOnHost_data()
    {
        QTest::addColumn<QString>("account"); // fields merged into a signed-out claude account
        QTest::addColumn<QString>("host");    // "-" not loaded
        QTest::addColumn<bool>("expected");
        const QString allowed = QStringLiteral(
            R"({"remoteLogin":true,"claude":{"path":"/bin/claude"},"codex":{"path":"/bin/codex"},
               "deepseek":{"path":"/bin/deepseek"},"grok":{}})");
        QTest::newRow("claude offered") << "" << allowed << true;
        QTest::newRow("absent engine by the claude tool") << R"("engine":null)" << allowed << true;
        QTest::newRow("unknown engine by the claude tool") << R"("engine":"mystery")" << allowed << true;
        QTest::newRow("codex with its tool") << R"("engine":"codex")" << allowed << true;
        QTest::newRow("grok without a tool path") << R"("engine":"grok")" << allowed << false;
        QTest::newRow("cursor without a record") << R"("engine":"cursor")" << allowed << false;
        QTest::newRow("deepseek never") << R"("engine":"deepseek")" << allowed << false;
        QTest::newRow("already signed in") << R"("signedIn":true)" << allowed << false;
        QTest::newRow("demonstration") << R"("demo":true)" << allowed << false;
        QTest::newRow("API account") << R"("provider":{"id":"v","name":"V"})" << allowed << false;
        QTest::newRow("disabled still offered") << R"("disabled":true)" << allowed << true;
        QTest::newRow("host not loaded") << ""
                                         << "-" << false;
        QTest::newRow("remote login absent") << ""
                                             << R"({"claude":{"path":"/bin/claude"}})" << false;
        QTest::newRow("remote login refused")
            << ""
            << R"({"remoteLogin":false,"claude":{"path":"/bin/claude"}})" << false;
        QTest::newRow("claude tool missing") << ""
                                             << R"({"remoteLogin":true,"claude":{}})" << false;
    }
    void canSignInOnHost()
    {
        QFETCH(QString, account);
        QFETCH(QString, host);
        QFETCH(bool, expected);
        QJsonObject fields =
            QJsonDocument::fromJson(QStringLiteral(R"({"id":"a","label":"L","configDir":"/c","demo":false,
                                   "signedIn":false,"engine":"claude"})")
                                        .toUtf8())
                .object();
        // The row text is wrapped in braces to form a JSON object; an empty row gives an empty
        // object and changes nothing.
        const QJsonObject extra = QJsonDocument::fromJson((u'{' + account + u'}').toUtf8()).object();
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            // A null removes the key instead of writing null, so "engine":null tests a truly
            // absent engine.
            if (it.value().isNull())
                fields.remove(it.key());
            else
                fields.insert(it.key(), it.value());
        }
        const Account a = decodeJson<Account>(QJsonDocument(fields).toJson());
        if (host == u"-") {
            // A null host pointer stands for host information that has not been loaded and must
            // yield false.
            QCOMPARE(a.canSignInOnHost(nullptr), expected);
            return;
        }
        const HostInfo info = decodeJson<HostInfo>(host.toUtf8());
        QCOMPARE(a.canSignInOnHost(&info), expected);
    }

    // An explicit plan name wins; otherwise each word of the subscription id gets a capital first
    // letter and other letters are kept, so "MaX" is unchanged; with neither the result is absent.
    void plans_data()
    {
        QTest::addColumn<QString>("planName"); // "-" absent
        QTest::addColumn<QString>("subscription");
        QTest::addColumn<QString>("expected"); // "-" absent
        QTest::newRow("name wins") << "Team Plan" << "max" << "Team Plan";
        QTest::newRow("lower id capitalised") << "-" << "max" << "Max";
        QTest::newRow("words") << "-" << "pro plus" << "Pro Plus";
        QTest::newRow("capital kept") << "-" << "MaX" << "MaX";
        QTest::newRow("none") << "-" << "-" << "-";
    }
    void plans()
    {
        QFETCH(QString, planName);
        QFETCH(QString, subscription);
        QFETCH(QString, expected);
        auto opt = [](const QString &s) { return s == u"-" ? std::nullopt : std::optional<QString>(s); };
        Account a = plain(std::nullopt);
        a.planName = opt(planName);
        a.subscriptionType = opt(subscription);
        QCOMPARE(a.displayPlan(), opt(expected));
        // The usage record keeps the same rule under different member names, plan in place of
        // subscriptionType.
        AccountUsage u;
        u.planName = opt(planName);
        u.plan = opt(subscription);
        QCOMPARE(u.displayPlan(), opt(expected));
    }

    // hasNumbers needs at least one balance: absent or empty balances give false; an unrecognised
    // status text is kept as given; a window without usedPercent fails at windows[0].usedPercent,
    // and a missing status makes the whole decode throw.
    void usageDecoding()
    {
        const auto u = decodeJson<AccountUsage>(
            R"({"windows":[],"balances":[{"currency":"USD","total":"3.5"}],"checkedAt":"t","status":"weird"})");
        QVERIFY(u.hasNumbers());
        QCOMPARE(u.status, QStringLiteral("weird"));
        QVERIFY(!decodeJson<AccountUsage>(R"({"windows":[],"checkedAt":"t","status":"ok"})").hasNumbers());
        QVERIFY(!decodeJson<AccountUsage>(R"({"windows":[],"balances":[],"checkedAt":"t","status":"ok"})").hasNumbers());
        QCOMPARE(decodingErrorPath<AccountUsage>(
                     R"({"windows":[{"id":"five_hour"}],"checkedAt":"t","status":"ok"})"),
                 QStringLiteral("windows[0].usedPercent"));
        QVERIFY_THROWS_EXCEPTION(DecodingError,
                                 decodeJson<AccountUsage>(R"({"windows":[],"checkedAt":"t"})"));
    }

    // Ids starting five_hour or anything but seven_day read "5 hours", seven_day ones "7 days",
    // and words after the second underscore follow the separator capitalised; an id with no such
    // words still gets the bare separator. Ids with a colon use durationMinutes instead: 300 and
    // 10080 map to the fixed titles, absent or zero gives "Usage", and others show at most two
    // units, so 1501 minutes is "1d 1h" with the last minute dropped.
    void windowTitles_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("minutes"); // < 0: absent
        QTest::addColumn<QString>("scope");  // "-": absent
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        const QString sep = QStringLiteral(" \u00B7 ");
        // The id prefix decides this title, so both the duration and the scope are ignored.
        QTest::newRow("five_hour ignores minutes") << "five_hour" << 99.0 << "x" << "5 hours" << "5 小时";
        QTest::newRow("seven_day") << "seven_day" << -1.0 << "-" << "7 days" << "7 天";
        QTest::newRow("named seven day") << "seven_day_opus_model" << -1.0 << "-" << "7 days" + sep + "Opus Model"
                                         << "7 天" + sep + "Opus Model";
        QTest::newRow("other prefix") << "opus_week_sonnet" << -1.0 << "-" << "5 hours" + sep + "Sonnet"
                                      << "5 小时" + sep + "Sonnet";
        QTest::newRow("short id") << "weekly" << -1.0 << "-" << "5 hours" + sep << "5 小时" + sep;
        QTest::newRow("colon 300 scope") << "a:b" << 300.0 << "Opus" << "5 hours" + sep + "Opus" << "5 小时" + sep + "Opus";
        QTest::newRow("colon week") << "a:b" << 10080.0 << "-" << "7 days" << "7 天";
        QTest::newRow("colon none") << "a:b" << -1.0 << "-" << "Usage" << "已用额度";
        QTest::newRow("colon 90") << "a:b" << 90.0 << "-" << "1h 30m" << "1小时30分钟";
        QTest::newRow("colon two units max") << "a:b" << 1441.0 + 60 << "-" << "1d 1h" << "1天1小时";
        QTest::newRow("colon zero") << "a:b" << 0.0 << "-" << "Usage" << "已用额度";
    }
    void windowTitles()
    {
        QFETCH(QString, id);
        QFETCH(double, minutes);
        QFETCH(QString, scope);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        AccountUsage::Window w;
        w.id = id;
        // Negative minutes and a "-" scope leave those optional members unset.
        if (minutes >= 0)
            w.durationMinutes = minutes;
        if (scope != u"-")
            w.scope = scope;
        // Both languages are checked on the same window, switching the shared localization in
        // between.
        m_env->localization().setLanguage(Language::english);
        QCOMPARE(w.title(), english);
        m_env->localization().setLanguage(Language::chinese);
        QCOMPARE(w.title(), chinese);
    }

    // Amounts are parsed from the text with a full stop as decimal point and shown in English:
    // grouped thousands, the currency's own number of decimals (two for dollars, none for yen,
    // rounding 1500.6 up), half-even at exactly 0.125, and a minus before the symbol; text that
    // does not parse is shown as given, a space, then the currency code.
    void balanceAmounts_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        QTest::newRow("dollars") << "USD" << "1234.5" << "$1,234.50";
        QTest::newRow("rounded half even") << "USD" << "0.125" << "$0.12";
        QTest::newRow("past the float") << "USD" << "0.105" << "$0.10";
        QTest::newRow("yen no fraction") << "JPY" << "1500.6" << "JP¥1,501";
        QTest::newRow("not a number") << "CNY" << "" << " CNY";
        QTest::newRow("comma is not a point") << "USD" << "1,5" << "1,5 USD";
        QTest::newRow("negative") << "USD" << "-2" << "-$2.00";
    }
    void balanceAmounts()
    {
        QFETCH(QString, currency);
        QFETCH(QString, text);
        QFETCH(QString, english);
        m_env->localization().setLanguage(Language::english);
        // amount() formats the text passed to it, not the "0" stored in the balance.
        const AccountUsage::Balance b{currency, QStringLiteral("0"), std::nullopt, std::nullopt};
        QCOMPARE(b.amount(text), english);
    }

    // Only "234,50" and the euro sign are checked because the grouping mark before them and the
    // sign's place depend on the locale's format.
    void balanceFollowsLocale()
    {
        // The amount text always uses a full stop; the shown form is the
        // user's language's.
        m_env->localization().setLanguage(Language::spanish);
        const AccountUsage::Balance b{QStringLiteral("EUR"), QStringLiteral("0"), std::nullopt, std::nullopt};
        const QString shown = b.amount(QStringLiteral("1234.5"));
        QVERIFY2(shown.contains(QStringLiteral("234,50")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("€")));
    }
};

} // namespace testaccounts

// Runs the tests under a QCoreApplication with no widgets, so no display is needed.
QTEST_GUILESS_MAIN(testaccounts::TestAccounts)
#include "TestAccounts.moc"
