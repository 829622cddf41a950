// The add sheet's decisions: which vendor and standard it opens on, what a
// change of either clears, when probing and adding are allowed, and the
// bodies it sends.
#include "TestEnvironment.h"
#include "accounts/core/AddServiceForm.h"

#include <QJsonArray>
#include <QTest>

namespace testaddserviceform {

namespace {
// Builds a preset whose name is its id in upper case; a nullopt address leaves that standard off
// the preset, and keyless and billing are set only when asked for.
ModelServicePreset addPreset(const char *id, std::optional<QString> anthropic, std::optional<QString> openai,
                             const char *region = "cn", bool keyless = false, const char *billing = nullptr)
{
    ModelServicePreset preset;
    preset.id = QString::fromUtf8(id);
    preset.name = preset.id.toUpper();
    preset.region = QString::fromUtf8(region);
    preset.note = QStringLiteral("note");
    preset.anthropic = std::move(anthropic);
    preset.openai = std::move(openai);
    if (keyless)
        preset.keyless = true;
    if (billing)
        preset.billing = QString::fromUtf8(billing);
    return preset;
}

QList<ModelServicePreset> addPresets()
{
    // Six presets: global, cn and local regions, one unknown region "moon", and the custom entry;
    // DeepSeek, second in the list, offers both standards.
    return {addPreset("openrouter", std::nullopt, "https://or/v1", "global"),
            addPreset("deepseek", "https://ds/anthropic", "https://ds/v1"),
            addPreset("ollama", std::nullopt, "http://127.0.0.1:11434/v1", "local", true),
            addPreset("kimi", "https://kimi/coding", std::nullopt, "cn", false, "plan"),
            addPreset("odd", "https://odd", std::nullopt, "moon"),
            addPreset("custom", std::nullopt, std::nullopt, "global")};
}

// listed tells whether the host returned a readable model list, apart from whether the key worked.
ModelServiceProbe addProbe(bool ok, QStringList models, bool listed)
{
    ModelServiceProbe probe;
    probe.ok = ok;
    probe.models = std::move(models);
    probe.listed = listed;
    return probe;
}

// A form on DeepSeek after a probe that read three models, with a key.
AddServiceForm probedForm()
{
    AddServiceForm form(addPresets());
    form.appear();
    form.key = QStringLiteral("sk-12345678");
    // The first working probe also ticks the first model, "a".
    form.applyProbe(addProbe(true, {"a", "b", "c"}, true));
    return form;
}
} // namespace

class TestAddServiceForm : public QObject
{
    Q_OBJECT

    TestEnvironment m_environment{Language::chinese};

private slots:
    void opening()
    {
        // DeepSeek is listed: it opens there, on "anthropic" whatever it offers.
        AddServiceForm form(addPresets());
        // appear chooses the opening vendor and standard, so tests call it before reading them.
        form.appear();
        QCOMPARE(form.presetID, QStringLiteral("deepseek"));
        QCOMPARE(form.standard, QStringLiteral("anthropic"));
        QCOMPARE(form.url(), QStringLiteral("https://ds/anthropic"));

        // Without DeepSeek: the first preset with its first standard.
        QList<ModelServicePreset> others = addPresets();
        // Removes DeepSeek, which is at index 1 of addPresets.
        others.removeAt(1);
        AddServiceForm first(others);
        first.appear();
        QCOMPARE(first.presetID, QStringLiteral("openrouter"));
        QCOMPARE(first.standard, QStringLiteral("openai"));

        // An empty list: the custom entry, and without its record nothing to add.
        AddServiceForm empty(QList<ModelServicePreset>{});
        empty.appear();
        QCOMPARE(empty.presetID, QStringLiteral("custom"));
        QVERIFY(!empty.preset());
        QVERIFY(!empty.probeBody());
        QVERIFY(!empty.canAdd());
    }

    void regionsGroupThePresets()
    {
        AddServiceForm form(addPresets());
        const auto groups = form.groupedPresets();
        QStringList seen;
        // Each group pairs a region title with its presets.
        for (const auto &[title, members] : groups) {
            QStringList ids;
            for (const auto &each : members)
                ids.append(each.id);
            seen.append(title + u':' + ids.join(u','));
        }
        // Region order, list order inside; "custom" and an unknown region left out.
        QCOMPARE(seen, (QStringList{"海外:openrouter", "本机:ollama", "国内:deepseek,kimi"}));
    }

    void presetChangeClearsAndEmptiesTheKey()
    {
        // Starts on DeepSeek with a key and three probed models.
        AddServiceForm form = probedForm();
        form.consent = true;
        form.name = QStringLiteral("公司");
        form.filter = QStringLiteral("a");
        // DeepSeek also offers openai, so only the standard changes here.
        form.chooseStandard(QStringLiteral("openai"));
        // A standard change clears the models but keeps the consent and key.
        QVERIFY(!form.probe);
        QVERIFY(form.listed.isEmpty() && form.picked.isEmpty() && form.filter.isEmpty());
        QVERIFY(form.consent);
        QCOMPARE(form.key, QStringLiteral("sk-12345678"));

        form.applyProbe(addProbe(true, {"x"}, true));
        // Kimi offers only anthropic, so the standard moves there.
        form.choosePreset(QStringLiteral("kimi"));
        QCOMPARE(form.standard, QStringLiteral("anthropic"));
        QVERIFY(!form.probe && form.listed.isEmpty() && form.picked.isEmpty());
        QVERIFY(!form.consent);
        // The key typed for DeepSeek never goes to Kimi; the name stays.
        QVERIFY(form.key.isEmpty());
        QCOMPARE(form.name, QStringLiteral("公司"));

        // A keyless vendor after a typed key sends an empty key.
        form.key = QStringLiteral("sk-typed-for-kimi");
        // Ollama is keyless and offers only openai.
        form.choosePreset(QStringLiteral("ollama"));
        QCOMPARE(form.standard, QStringLiteral("openai"));
        QVERIFY(form.keyless());
        QVERIFY(form.canProbe());
        form.key = QStringLiteral("sk-still-typed-somehow");
        // Whatever the key field holds, a keyless preset's probe body sends an empty apiKey.
        QCOMPARE(form.probeBody()->value("apiKey").toString(), QString());
    }

    void probeAllowed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("allowed");
        // The key is trimmed before its length is checked, and at least eight characters are
        // needed, counted in characters and not in bytes.
        QTest::newRow("8 characters") << "12345678" << true;
        QTest::newRow("7 characters") << "1234567" << false;
        QTest::newRow("7 characters in white space") << "  1234567 \n" << false;
        QTest::newRow("8 characters in white space") << "\t12345678  " << true;
        QTest::newRow("8 wide characters") << "一二三四五六七八" << true;
    }
    void probeAllowed()
    {
        QFETCH(QString, key);
        QFETCH(bool, allowed);
        AddServiceForm form(addPresets());
        form.appear();
        form.key = key;
        QCOMPARE(form.canProbe(), allowed);
        // A busy form refuses to probe whatever the key is.
        form.busy = true;
        QVERIFY(!form.canProbe());
    }

    void customEntry()
    {
        AddServiceForm form(addPresets());
        form.appear();
        form.choosePreset(QStringLiteral("custom"));
        // The custom entry offers both standards and shows no standard tag.
        QCOMPARE(form.standardsOnOffer(), (QStringList{"anthropic", "openai"}));
        QVERIFY(!form.showsStandardTag());
        QCOMPARE(form.title(), QStringLiteral("自定义"));
        QCOMPARE(form.badgeName(), QStringLiteral("自定义"));
        // Without a vendor name, the consent text names "这家服务" in place of a vendor.
        QCOMPARE(form.consentText(),
                 QStringLiteral("我知道：提示词、代码和文件内容会发给 这家服务，由它按量计费"));
        form.key = QStringLiteral("sk-12345678");
        QVERIFY(!form.canProbe()); // no address yet
        // The address is trimmed before use, as both url() and the probe body show.
        form.baseURL = QStringLiteral("  https://mine.example/v1 \n");
        form.name = QStringLiteral("我的");
        // A typed name replaces the default badge.
        QCOMPARE(form.badgeName(), QStringLiteral("我的"));
        QCOMPARE(form.url(), QStringLiteral("https://mine.example/v1"));
        const QJsonObject body = *form.probeBody();
        QCOMPARE(body.value("baseUrl").toString(), QStringLiteral("https://mine.example/v1"));
        QCOMPARE(body.value("preset").toString(), QStringLiteral("custom"));
        // A preset's address is never sent.
        form.choosePreset(QStringLiteral("deepseek"));
        form.key = QStringLiteral("sk-12345678");
        QVERIFY(!form.probeBody()->contains("baseUrl"));
    }

    void probeReplies()
    {
        AddServiceForm form = probedForm();
        // The first working probe ticks the first model only.
        QCOMPARE(form.picked, (QSet<QString>{"a"}));
        QCOMPARE(form.probeStatus(), std::optional<QString>("Key 有效，读到 3 个模型"));
        // A later one replaces the list but leaves the ticks.
        form.picked = {"b"};
        // A working probe replaces listed, so "b" stays picked but is no longer listed.
        form.applyProbe(addProbe(true, {"c", "d"}, true));
        QCOMPARE(form.listed, (QStringList{"c", "d"}));
        QCOMPARE(form.picked, (QSet<QString>{"b"}));
        QVERIFY(form.ordered().isEmpty()); // a tick no longer listed is not sent
        // A refusal keeps the list and shows the host's reason or "验证不了".
        ModelServiceProbe refused = addProbe(false, {}, false);
        // A refusal without a message falls back to "验证不了" and clears the status.
        form.applyProbe(refused);
        QCOMPARE(form.listed, (QStringList{"c", "d"}));
        QCOMPARE(form.probeFailure(), std::optional<QString>("验证不了"));
        QVERIFY(!form.probeStatus());
        refused.message = QStringLiteral("这家没有接受这个 Key");
        // A refusal with a message shows that message instead.
        form.applyProbe(refused);
        QCOMPARE(form.probeFailure(), std::optional<QString>("这家没有接受这个 Key"));

        // No readable list: the manual entry fills it.
        AddServiceForm manual(addPresets());
        manual.appear();
        // The key works, but no model list came back.
        manual.applyProbe(addProbe(true, {}, false));
        QCOMPARE(manual.probeStatus(), std::optional<QString>("Key 有效，这家没有可读的模型列表"));
        QCOMPARE(manual.modelsFooter(), QStringLiteral("这家没有可读的模型列表，请手动填写模型名。"));
        // addTyped trims its input and ignores duplicates and blanks, so three calls add one
        // model; the typed model is also ticked, as ordered shows.
        manual.addTyped(QStringLiteral("  glm-4.6 "));
        manual.addTyped(QStringLiteral("glm-4.6"));
        manual.addTyped(QStringLiteral("   "));
        QCOMPARE(manual.listed, (QStringList{"glm-4.6"}));
        QCOMPARE(manual.ordered(), (QStringList{"glm-4.6"}));
    }

    void selectAll()
    {
        AddServiceForm form = probedForm();
        // The button reads "全选" until every listed model is ticked, then "全不选".
        QCOMPARE(form.toggleAllText(), QStringLiteral("全选"));
        form.toggleAll();
        QCOMPARE(form.picked.size(), 3);
        QCOMPARE(form.toggleAllText(), QStringLiteral("全不选"));
        form.toggleAll();
        QVERIFY(form.picked.isEmpty());
    }

    void canAdd_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("allowed");
        // Each row changes one thing on a form that could otherwise add.
        QTest::newRow("everything set") << "" << true;
        QTest::newRow("no consent") << "consent" << false;
        QTest::newRow("nothing ticked") << "ticks" << false;
        QTest::newRow("short key") << "key" << false;
        QTest::newRow("busy") << "busy" << false;
        // The name limit is 40 characters; 39 characters plus two spaces counts as 41, so the
        // length is checked before trimming.
        QTest::newRow("name of 40") << "name40" << true;
        QTest::newRow("name of 41 ending in spaces") << "name41" << false;
    }
    void canAdd()
    {
        QFETCH(QString, change);
        QFETCH(bool, allowed);
        AddServiceForm form = probedForm();
        // probedForm leaves consent unset, so it is turned on here for the baseline.
        form.consent = true;
        if (change == u"consent")
            form.consent = false;
        if (change == u"ticks")
            form.picked.clear();
        if (change == u"key")
            form.key = QStringLiteral("short");
        if (change == u"busy")
            form.busy = true;
        if (change == u"name40")
            form.name = QString(40, u'名');
        if (change == u"name41")
            form.name = QString(39, u'名') + QStringLiteral("  ");
        QCOMPARE(form.canAdd(), allowed);
    }

    void addBody()
    {
        AddServiceForm form = probedForm();
        // The ticks are given out of order, and models come back in listed order, a then c.
        form.picked = {"c", "a"};
        form.consent = true;
        // The body sends the key trimmed.
        form.key = QStringLiteral("  sk-12345678\n");
        form.name = QStringLiteral("   ");
        QJsonObject body = *form.addBody();
        QCOMPARE(body.value("preset").toString(), QStringLiteral("deepseek"));
        QCOMPARE(body.value("standard").toString(), QStringLiteral("anthropic"));
        QCOMPARE(body.value("apiKey").toString(), QStringLiteral("sk-12345678"));
        QCOMPARE(body.value("models").toArray(), (QJsonArray{"a", "c"}));
        // available carries every listed model, ticked or not.
        QCOMPARE(body.value("available").toArray(), (QJsonArray{"a", "b", "c"}));
        QCOMPARE(body.value("consent"), QJsonValue(true));
        QVERIFY(!body.contains("name")); // only spaces: not sent
        QVERIFY(!body.contains("baseUrl"));
        form.name = QStringLiteral("  公司 ");
        QCOMPARE(form.addBody()->value("name").toString(), QStringLiteral("公司"));
    }

    void consentWording()
    {
        AddServiceForm form(addPresets());
        form.appear();
        QCOMPARE(form.consentText(),
                 QStringLiteral("我知道：提示词、代码和文件内容会发给 DEEPSEEK，由它按量计费"));
        // Kimi's billing is "plan", so the consent speaks of the plan's quota instead of metered
        // billing.
        form.choosePreset(QStringLiteral("kimi"));
        QCOMPARE(form.consentText(),
                 QStringLiteral("我知道提示词、代码和文件内容会发给 KIMI，用的是我的套餐额度"));
        // Unlike the custom entry, Kimi shows the standard tag.
        QVERIFY(form.showsStandardTag());
    }
};

} // namespace testaddserviceform

QTEST_MAIN(testaddserviceform::TestAddServiceForm)
#include "TestAddServiceForm.moc"
