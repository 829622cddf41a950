/*
 * Tests accountchoices, which turns an AccountChoicesInput into menu sections of AccountChoice
 * entries, together with its helpers modelChoice, choicesInput and choose. Local builders make CLI
 * accounts and API pool accounts with services, and texts and selectedNames flatten sections so
 * they can be compared. Most tests feed sections plain inputs and check headers, entry texts,
 * accessible names, object names, images and which entry is ticked. hostSection checks that a host
 * switcher appears only when hosts are offered and there are two or more of them.
 * choosingOnTheHost runs against a real Workspace and StandInHost and checks that choose switches
 * the account, or returns the host's message when the host refuses.
 */
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "accounts/core/AccountAvatars.h"
#include "accounts/core/AccountChoices.h"
#include "platform/JsonReader.h"
#include "workspace/Workspace.h"

#include <QTest>

namespace testaccountchoices {

namespace {
// Builds a CLI account; a null email leaves the field unset, while an empty or blank but non-null
// email is still set.
Account cli(const QString &id, const QString &engine, const QString &label, const QString &email,
            bool signedIn)
{
    Account account;
    account.id = id;
    account.engine = engine;
    account.label = label;
    if (!email.isNull())
        account.email = email;
    account.signedIn = signedIn;
    return account;
}

// Builds an openai-standard service whose name is presetName plus " key"; disabled and preset are
// set only when they are asked for.
Account::API::Service service(const QString &id, const QString &presetName, const QStringList &models,
                              bool disabled = false, const QString &preset = QString())
{
    Account::API::Service s;
    s.id = id;
    s.name = presetName + QStringLiteral(" key");
    s.presetName = presetName;
    s.standard = QStringLiteral("openai");
    s.models = models;
    if (disabled)
        s.disabled = true;
    if (!preset.isEmpty())
        s.preset = preset;
    return s;
}

// Builds a signed-in pool account labelled "API 模型"; services may be nullopt, which differs from
// an empty list.
Account pool(const QString &id, std::optional<QList<Account::API::Service>> services)
{
    Account account;
    account.id = id;
    account.label = QStringLiteral("API 模型");
    account.signedIn = true;
    Account::API api;
    api.service = QStringLiteral("pool");
    api.preset = QStringLiteral("pool");
    api.presetName = QStringLiteral("API 模型");
    api.services = std::move(services);
    account.api = api;
    return account;
}

QStringList texts(const AccountChoiceSection &section)
{
    QStringList out;
    for (const AccountChoice &choice : section.entries)
        out.append(choice.text);
    return out;
}

// Object names of every ticked entry across all sections, in section and entry order.
QStringList selectedNames(const QList<AccountChoiceSection> &sections)
{
    QStringList out;
    for (const AccountChoiceSection &section : sections)
        for (const AccountChoice &choice : section.entries)
            if (choice.selected)
                out.append(choice.objectName);
    return out;
}
} // namespace

class TestAccountChoices : public QObject
{
    Q_OBJECT

private slots:
    void cliEntries()
    {
        TestEnvironment env(Language::chinese);
        AccountChoicesInput input;
        // Both emails carry white space: a's is trimmed into its text, while b's is blank after
        // trimming, so b's label is used instead.
        input.cliAccounts = {cli("a", "codex", "Work", "  me@example.com \n", true),
                             cli("b", "claude", "Home", "  \t", false)};
        // b is current, so only b is ticked and gets the "✓ " prefix.
        input.current = input.cliAccounts.at(1);
        input.avatar = [](const Account &account) -> std::optional<AvatarPreset> {
            if (account.id == u"a")
                return AvatarPreset::panda;
            return AvatarPreset::brand;
        };
        const auto sections = accountchoices::sections(input);
        QCOMPARE(sections.size(), 1);
        QCOMPARE(sections.at(0).header, u"CLI 账号"_qs);
        // The engines codex and claude show as Codex and Claude Code, and the signed-out b gets
        // （待登录） after its label.
        QCOMPARE(texts(sections.at(0)), (QStringList{u"CLI · Codex · me@example.com"_qs,
                                                     u"✓ CLI · Claude Code · Home（待登录）"_qs}));
        const AccountChoice &home = sections.at(0).entries.at(1);
        // The accessible name moves the CLI tag to the end and drops the check mark.
        QCOMPARE(home.accessibleName, u"Claude Code · Home（待登录） · CLI"_qs);
        QCOMPARE(home.objectName, u"cliAccount-b"_qs);
        QVERIFY(home.selected);
        // The brand mark falls back to the engine; another preset shows itself.
        QCOMPARE(home.image, (AccountChoiceImage{AccountChoiceImage::Kind::engine, u"claude"_qs}));
        QCOMPARE(sections.at(0).entries.at(0).image,
                 (AccountChoiceImage{AccountChoiceImage::Kind::avatar, u"panda"_qs}));
    }

    void apiEntries_data()
    {
        QTest::addColumn<QString>("remembered"); // "-" none, "" no model
        QTest::addColumn<bool>("poolCurrent");
        QTest::addColumn<QStringList>("selected");
        // With no remembered selection, the first model of the current pool is ticked, but only
        // when the pool is current.
        QTest::newRow("nothing remembered: first of the current")
            << "-" << true << QStringList{u"apiModel-s1/m1"_qs};
        QTest::newRow("nothing remembered, not current") << "-" << false << QStringList{u"cliAccount-c"_qs};
        QTest::newRow("no model remembered: first") << "" << true << QStringList{u"apiModel-s1/m1"_qs};
        QTest::newRow("named model") << "s3/x" << true << QStringList{u"apiModel-s3/x"_qs};
        QTest::newRow("default: first") << "default" << true << QStringList{u"apiModel-s1/m1"_qs};
        // A remembered model that matches no entry ticks nothing at all.
        QTest::newRow("unknown model: none") << "zz/q" << true << QStringList{};
        QTest::newRow("account not current never selected")
            << "s3/x" << false << QStringList{u"cliAccount-c"_qs};
    }
    void apiEntries()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, poolCurrent);
        QFETCH(QStringList, selected);
        TestEnvironment env(Language::chinese);
        AccountChoicesInput input;
        input.cliAccounts = {cli("c", "claude", "Main", QString(), true)};
        // p has two enabled services with models and one disabled service; q has only a disabled
        // service; r has no service list; u has an enabled service without models and a disabled
        // one.
        input.apiAccounts = {
            pool("p", QList{service("s1", "DeepSeek", {"m1", "m2"}, false, "deepseek"),
                            service("s2", "Off", {"o1"}, true), service("s3", "Kimi", {"x"})}),
            pool("q", QList{service("t1", "Off", {"o"}, true)}),
            pool("r", std::nullopt),
            pool("u", QList{service("u1", "Grok", {}), service("u2", "Off", {}, true)}),
        };
        input.current = poolCurrent ? input.apiAccounts.at(0) : input.cliAccounts.at(0);
        // A "-" row leaves the selection unset and an empty row sets one without a model; effort
        // is "high" in every set selection.
        if (remembered != u"-") {
            ModelSelection selection;
            if (!remembered.isEmpty())
                selection.model = remembered;
            selection.effort = QStringLiteral("high");
            input.selection = selection;
        }
        input.showRefresh = true;
        const auto sections = accountchoices::sections(input);
        // The CLI section comes first, then the API section.
        QCOMPARE(sections.size(), 2);
        // The refresh entry closes the last account section only.
        QCOMPARE(sections.at(0).entries.size(), 1);
        const AccountChoiceSection &api = sections.at(1);
        QCOMPARE(api.header, u"API 模型"_qs);
        QVERIFY(!api.footer.isEmpty());
        QStringList names;
        for (const AccountChoice &choice : api.entries)
            names.append(choice.objectName);
        // Models of enabled services appear as service/model and the disabled s2 is skipped; q, r
        // and u appear as accounts, and refreshAccounts comes last.
        QCOMPARE(names, (QStringList{u"apiModel-s1/m1"_qs, u"apiModel-s1/m2"_qs, u"apiModel-s3/x"_qs,
                                     u"cliAccount-q"_qs, u"cliAccount-r"_qs, u"cliAccount-u"_qs,
                                     u"refreshAccounts"_qs}));
        QCOMPARE(selectedNames(sections), selected);
        const AccountChoice &first = api.entries.at(0);
        QCOMPARE(first.value, u"s1/m1"_qs);
        // The tick prefix appears only in rows whose expectation selects s1/m1.
        QCOMPARE(first.text, QString((first.selected ? u"✓ "_qs : QString()) + u"API · DeepSeek · m1"_qs));
        QCOMPARE(first.accessibleName, u"DeepSeek · m1 · API"_qs);
        // s1 carries the preset deepseek and so gets a vendor image; s3 has no preset and gets a
        // symbol.
        QCOMPARE(first.image, (AccountChoiceImage{AccountChoiceImage::Kind::vendor, u"deepseek"_qs}));
        QCOMPARE(api.entries.at(2).image.kind, AccountChoiceImage::Kind::symbol);
        // Without a model entry the account itself is offered; a title that
        // already begins with its tag is not tagged twice.
        QCOMPARE(api.entries.at(3).text, u"API 模型"_qs);
        QCOMPARE(api.entries.at(3).accessibleName, u"API 模型 · API"_qs);
        QCOMPARE(api.entries.at(3).image.kind, AccountChoiceImage::Kind::apiMark);
        // Enabled services without models: the account, then its services.
        QCOMPARE(api.entries.at(5).text, u"API 模型 — Grok key"_qs);
    }

    void hostSection()
    {
        TestEnvironment env(Language::chinese);
        SavedHost one;
        one.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:1"));
        SavedHost two;
        two.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:2"));
        AccountChoicesInput input;
        input.offersHosts = true;
        input.hosts = {one};
        input.currentHostId = one.id();
        // Titles come from the address, so entries can be compared by text.
        input.hostTitle = [](const SavedHost &saved) { return saved.pairing.address.toString(); };
        // A single host adds no switcher section.
        QCOMPARE(accountchoices::sections(input).size(), 1);
        input.hosts = {one, two};
        auto sections = accountchoices::sections(input);
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections.at(1).header, u"切换主机"_qs);
        QCOMPARE(sections.at(1).entries.at(0).current, true);
        // The current host shows the checkmark image.
        QCOMPARE(sections.at(1).entries.at(0).image.name, u"checkmark"_qs);
        QCOMPARE(sections.at(1).entries.at(1).current, false);
        QCOMPARE(sections.at(1).entries.at(1).text, u"http://127.0.0.1:2"_qs);
        // With offersHosts off, the section is hidden even though there are two hosts.
        input.offersHosts = false;
        QCOMPARE(accountchoices::sections(input).size(), 1);
    }

    void modelChoiceKeepsThinkingDropsEffort()
    {
        // The second field is the effort; choosing a new model drops it and keeps the third field.
        ModelSelection remembered{QStringLiteral("s1/m1"), QStringLiteral("high"),
                                  QStringLiteral("adaptive")};
        const ModelSelection chosen = accountchoices::modelChoice(QStringLiteral("s3/x"), remembered);
        QCOMPARE(chosen, (ModelSelection{QStringLiteral("s3/x"), std::nullopt, QStringLiteral("adaptive")}));
        // Without a remembered selection, only the model is set.
        QCOMPARE(accountchoices::modelChoice(QStringLiteral("s3/x"), std::nullopt),
                 (ModelSelection{QStringLiteral("s3/x"), std::nullopt, std::nullopt}));
    }

    void choosingOnTheHost()
    {
        TestEnvironment env(Language::chinese);
        StandInHost::Options options;
        // The host is started listing two accounts, demo and demo-b.
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_ACCOUNTS"),
                                        QStringLiteral("demo,demo-b"));
        StandInHost host(options);
        Workspace workspace;
        AccountAvatars avatars{workspace, workspace.backup()};
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
        const SavedHost saved = *workspace.selected();
        QCOMPARE(workspace.account()->id, u"demo"_qs);

        // Rebuilds the sections from the workspace on every call, so each lookup reflects the
        // latest choice; it returns a default AccountChoice when no entry matches.
        auto find = [&](const QString &name) {
            for (const auto &section : accountchoices::sections(
                     accountchoices::choicesInput(workspace, avatars, saved, false, true)))
                for (const AccountChoice &choice : section.entries)
                    if (choice.objectName == name)
                        return choice;
            return AccountChoice{};
        };
        const AccountChoice other = find(u"cliAccount-demo-b"_qs);
        QCOMPARE(other.kind, AccountChoice::Kind::account);
        QVERIFY(!other.selected);
        // An empty result means success; a set result carries the error text for the user.
        QVERIFY(!accountchoices::choose(workspace, saved, other));
        QCOMPARE(workspace.account()->id, u"demo-b"_qs);
        QVERIFY(find(u"cliAccount-demo-b"_qs).selected);

        // An account the host no longer lists is refused with the host's text.
        AccountChoice gone = other;
        // The same entry, but pointing at an account id that the host does not list.
        gone.accountId = QStringLiteral("nobody");
        const auto error = accountchoices::choose(workspace, saved, gone);
        QVERIFY(error);
        QCOMPARE(*error, u"账号列表已更新，请重试"_qs);
        // The refused choice leaves demo-b selected.
        QCOMPARE(workspace.account()->id, u"demo-b"_qs);
    }
};

} // namespace testaccountchoices

QTEST_MAIN(testaccountchoices::TestAccountChoices)
#include "TestAccountChoices.moc"
