// The records of the API model services as the host sends them: strict
// about what is required and about types, lenient about what is left out,
// and the derived members the sheets compute from them.
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/ModelService.h"
#include "platform/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace testmodelservicerecords {

namespace {
// A record holding every member the strictness rows treat as required; models are deliberately
// unsorted so order checks can tell kept order from sorting.
QJsonObject recordsService()
{
    return QJsonObject{{"id", "ds"},
                       {"name", "DeepSeek"},
                       {"preset", "deepseek"},
                       {"presetName", "DeepSeek"},
                       {"standard", "anthropic"},
                       {"baseUrl", "https://x/anthropic"},
                       {"models", QJsonArray{"c", "a"}},
                       {"disabled", false},
                       {"hasKey", true}};
}

// The four members the preset strictness rows remove one at a time.
QJsonObject recordsPreset()
{
    return QJsonObject{{"id", "deepseek"}, {"name", "DeepSeek"}, {"region", "cn"}, {"note", "n"}};
}

// Compact bytes, fed to the decoders just as a reply body would be.
QByteArray recordsBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

class TestModelServiceRecords : public QObject
{
    Q_OBJECT

private slots:
    // Optional members decode when present, and an unknown member such as "unknownKey" is ignored
    // rather than rejected.
    void serviceDecodes()
    {
        QJsonObject object = recordsService();
        object.insert("available", QJsonArray{"a", "b"});
        object.insert("billing", "plan");
        object.insert("thinking", true);
        object.insert("unknownKey", 3);
        const ModelService service = decodeJson<ModelService>(recordsBytes(object));
        QCOMPARE(service.id, QStringLiteral("ds"));
        QCOMPARE(service.models, (QStringList{"c", "a"}));
        QVERIFY(service.hasKey);
        QVERIFY(service.isPlan());
        QCOMPARE(service.thinking, std::optional<bool>(true));
        // The offered models in their order, then the enabled ones they lack.
        QCOMPARE(service.known(), (QStringList{"a", "b", "c"}));
        // Without "available" the enabled models are the whole list.
        QCOMPARE(decodeJson<ModelService>(recordsBytes(recordsService())).known(), (QStringList{"c", "a"}));
    }

    // Each row pairs a body with the path the DecodingError must name; paths index into arrays, as
    // in "services[0].models[1]".
    void strictness_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path"); // the member the error names
        // Both helpers take the object by value, so each row edits a fresh copy of the sample
        // record.
        auto without = [](QJsonObject object, const char *key) {
            object.remove(QLatin1String(key));
            return object;
        };
        auto with = [](QJsonObject object, const char *key, const QJsonValue &value) {
            object.insert(QLatin1String(key), value);
            return object;
        };
        auto listing = [](const QJsonArray &presets, const QJsonArray &services) {
            return recordsBytes(QJsonObject{{"presets", presets}, {"services", services}});
        };
        const QJsonArray onePreset{recordsPreset()};
        // One row per required member; the listing keeps one valid preset so the error can come
        // only from the service.
        for (const char *key :
             {"id", "name", "preset", "presetName", "standard", "baseUrl", "models", "disabled", "hasKey"})
            QTest::addRow("service without %s", key) << listing(onePreset, {without(recordsService(), key)})
                                                     << QStringLiteral("services[0].") + key;
        // These rows pass an empty services list, so only the preset can be the member the error
        // names.
        for (const char *key : {"id", "name", "region", "note"})
            QTest::addRow("preset without %s", key)
                << listing({without(recordsPreset(), key)}, {}) << QStringLiteral("presets[0].") + key;
        QTest::newRow("disabled as text")
            << listing(onePreset, {with(recordsService(), "disabled", "no")}) << "services[0].disabled";
        // "keyless" is not in the sample preset, so this shows a member that may be left out still
        // fails when present with the wrong type.
        QTest::newRow("keyless as text")
            << listing({with(recordsPreset(), "keyless", "yes")}, {}) << "presets[0].keyless";
        QTest::newRow("a model that is not text")
            << listing(onePreset, {with(recordsService(), "models", QJsonArray{"a", 2})})
            << "services[0].models[1]";
        QTest::newRow("no presets") << recordsBytes(QJsonObject{{"services", QJsonArray{}}}) << "presets";
        QTest::newRow("no services") << recordsBytes(QJsonObject{{"presets", onePreset}}) << "services";
    }
    // The same body must fail twice: decodeJson names the exact path, while
    // HostClient::decodeReply swaps it for the generic syncing text.
    void strictness()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        try {
            decodeJson<ModelServiceListing>(body);
            QFAIL("decoded");
        } catch (const DecodingError &error) {
            QCOMPARE(error.path(), path);
        }
        // Through the client, one bad element fails the whole list with the
        // syncing text.
        TestEnvironment environment(Language::chinese);
        try {
            HostClient::decodeReply<ModelServiceListing>(body);
            QFAIL("decoded");
        } catch (const HostError &error) {
            QCOMPARE(error.message(), QStringLiteral("数据正在同步，请稍候再试"));
        }
    }

    // Rows give which address members a preset carries; standards() must list them anthropic
    // first, and "-" in a column means no address.
    void presetStandards_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QStringList>("standards");
        QTest::addColumn<QString>("anthropicAddress"); // "-" none
        QTest::addColumn<QString>("otherAddress");
        QTest::newRow("both") << QJsonObject{{"anthropic", "A"}, {"openai", "O"}}
                              << QStringList{"anthropic", "openai"} << "A"
                              << "O";
        QTest::newRow("only openai") << QJsonObject{{"openai", "O"}} << QStringList{"openai"} << "-"
                                     << "O";
        QTest::newRow("only anthropic") << QJsonObject{{"anthropic", "A"}} << QStringList{"anthropic"} << "A"
                                        << "-";
        QTest::newRow("none") << QJsonObject{} << QStringList{} << "-"
                              << "-";
    }
    void presetStandards()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QStringList, standards);
        QFETCH(QString, anthropicAddress);
        QFETCH(QString, otherAddress);
        QJsonObject object = recordsPreset();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        const auto preset = decodeJson<ModelServicePreset>(recordsBytes(object));
        QCOMPARE(preset.standards(), standards);
        QCOMPARE(preset.address("anthropic").value_or("-"), anthropicAddress);
        // Any other text, a capitalised one included, asks for the OpenAI address.
        for (const char *other : {"openai", "", "Anthropic"})
            QCOMPARE(preset.address(QString::fromUtf8(other)).value_or("-"), otherAddress);
    }

    // isPlan() is true only for the exact, case-sensitive "plan", for presets and services alike.
    void planOnlyWhenSpelledSo_data()
    {
        QTest::addColumn<QJsonValue>("billing");
        QTest::addColumn<bool>("plan");
        QTest::newRow("plan") << QJsonValue("plan") << true;
        QTest::newRow("capitalised") << QJsonValue("Plan") << false;
        QTest::newRow("by use") << QJsonValue("usage") << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void planOnlyWhenSpelledSo()
    {
        QFETCH(QJsonValue, billing);
        QFETCH(bool, plan);
        QJsonObject preset = recordsPreset();
        QJsonObject service = recordsService();
        // The missing row inserts nothing, so it tests an absent member rather than a null one.
        if (!billing.isUndefined()) {
            preset.insert("billing", billing);
            service.insert("billing", billing);
        }
        QCOMPARE(decodeJson<ModelServicePreset>(recordsBytes(preset)).isPlan(), plan);
        QCOMPARE(decodeJson<ModelService>(recordsBytes(service)).isPlan(), plan);
    }

    // merged keeps the first list as it is, then appends each element of the second that the first
    // lacks, repeats included: a with b, b gives a, b, b.
    void merged_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("first kept, the missing appended")
            << QStringList{"a", "b"} << QStringList{"c", "a"} << QStringList{"a", "b", "c"};
        QTest::newRow("repeats in the first stay")
            << QStringList{"a", "a"} << QStringList{"a"} << QStringList{"a", "a"};
        QTest::newRow("a missing name as often as the second holds it")
            << QStringList{"a"} << QStringList{"b", "b"} << QStringList{"a", "b", "b"};
        QTest::newRow("empty first") << QStringList{} << QStringList{"x", "y"} << QStringList{"x", "y"};
        QTest::newRow("case matters") << QStringList{"A"} << QStringList{"a"} << QStringList{"A", "a"};
    }
    void merged()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, result);
        QCOMPARE(ModelService::merged(first, second), result);
    }

    void probeReplies()
    {
        // Only "ok" is required here: listed defaults to false, models to empty, and message to
        // absent.
        const auto bare = decodeJson<ModelServiceProbe>(R"({"ok": true})");
        QVERIFY(bare.ok);
        QVERIFY(!bare.listed);
        QVERIFY(bare.models.isEmpty());
        QVERIFY(!bare.message);
        const auto refused =
            decodeJson<ModelServiceProbe>(R"({"ok": false, "reason": "auth", "message": "m"})");
        QVERIFY(!refused.ok);
        QCOMPARE(refused.message, std::optional<QString>("m"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<ModelServiceProbe>(R"({"models": []})"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<ModelServiceChanged>(R"({})"));
        // A reply holding only "ok" is not enough for an added service, while for a change it is,
        // as the next line shows.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<ModelServiceAdded>(R"({"ok": true})"));
        // "ok": false decodes without error; treating it as a failure is left to the caller of the
        // decoder.
        QVERIFY(!decodeJson<ModelServiceChanged>(R"({"ok": false})").ok);
    }
};

} // namespace testmodelservicerecords

QTEST_MAIN(testmodelservicerecords::TestModelServiceRecords)
#include "TestModelServiceRecords.moc"
