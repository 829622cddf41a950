// The service editor's decisions: what it opens with, when it may save, the
// change it sends, and how reading the models again merges.
#include "TestEnvironment.h"
#include "accounts/core/ServiceEditorForm.h"

#include <QJsonArray>
#include <QTest>

namespace testserviceeditorform {

namespace {
// A shared fixture: the enabled models {"c","a"} and the listed available {"a","b"} overlap only
// in "a", which lets tests see how the two lists merge.
ModelService editorService()
{
    ModelService service;
    service.id = QStringLiteral("ds");
    service.name = QStringLiteral("DeepSeek");
    service.presetName = QStringLiteral("DeepSeek");
    service.models = {"c", "a"};
    service.available = QStringList{"a", "b"};
    service.hasKey = true;
    return service;
}

// Builds a probe result. ok means the host accepted the check, listed means it returned a model
// list, and message is an optional refusal text.
ModelServiceProbe editorProbe(bool ok, QStringList models, bool listed, std::optional<QString> message = {})
{
    ModelServiceProbe probe;
    probe.ok = ok;
    probe.models = std::move(models);
    probe.listed = listed;
    probe.message = std::move(message);
    return probe;
}
} // namespace

// The m_environment member sets the Chinese language, so every expected summary, note and error is
// the Chinese text.
class TestServiceEditorForm : public QObject
{
    Q_OBJECT

    TestEnvironment m_environment{Language::chinese};

private slots:
    void opensWithTheService()
    {
        ServiceEditorForm form(editorService());
        QCOMPARE(form.name, QStringLiteral("DeepSeek"));
        // known is the available names in their own order, followed by enabled names it lacks;
        // picked is the set of enabled models.
        QCOMPARE(form.known, (QStringList{"a", "b", "c"}));
        QCOMPARE(form.picked, (QSet<QString>{"a", "c"}));
        // The default is the first enabled name of the checklist.
        QCOMPARE(form.ordered(), (QStringList{"a", "c"}));
        // The summary gives the picked count and names the first entry of ordered() as the
        // default.
        QCOMPARE(form.summary(), QStringLiteral("已启用 2 个，默认是 a。停用的模型不会出现在模型菜单里。"));
        ModelService bare = editorService();
        bare.available.reset();
        // Without an available list, known is the enabled models in their stored order, unsorted.
        QCOMPARE(ServiceEditorForm(bare).known, (QStringList{"c", "a"}));
    }

    // Name and key are trimmed before sending. A key that is blank after trimming is left out of
    // the body, so the stored key is not replaced. A name of only spaces, or no picked model,
    // blocks saving. "-" in sentKey means no key is expected.
    void saving_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("allOff");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentKey"); // "-" no key sent
        QTest::newRow("no key typed") << "DeepSeek"
                                      << "" << false << true << "DeepSeek"
                                      << "-";
        QTest::newRow("only spaces as key") << "DeepSeek"
                                            << "  \n " << false << true << "DeepSeek"
                                            << "-";
        QTest::newRow("a new key, trimmed") << " 公司 "
                                            << " sk-new\n"
                                            << false << true << "公司"
                                            << "sk-new";
        QTest::newRow("a name of spaces") << "   "
                                          << "" << false << false << ""
                                          << "-";
        QTest::newRow("every model off") << "DeepSeek"
                                         << "" << true << false << "DeepSeek"
                                         << "-";
    }
    void saving()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, allOff);
        QFETCH(bool, canSave);
        QFETCH(QString, sentName);
        QFETCH(QString, sentKey);
        ServiceEditorForm form(editorService());
        form.name = name;
        form.key = key;
        if (allOff)
            form.picked.clear();
        QCOMPARE(form.canSave(), canSave);
        if (allOff)
            QCOMPARE(form.summary(), QStringLiteral("至少启用一个模型。"));
        // saveBody is built even when canSave is false, and available always carries the whole
        // known list.
        const QJsonObject body = form.saveBody();
        QCOMPARE(body.value("name").toString(), sentName);
        QCOMPARE(body.contains("apiKey"), sentKey != u"-");
        if (sentKey != u"-")
            QCOMPARE(body.value("apiKey").toString(), sentKey);
        QCOMPARE(body.value("available").toArray(), (QJsonArray{"a", "b", "c"}));
        // A running request blocks saving even when every field is valid.
        form.busy = true;
        QVERIFY(!form.canSave());
    }

    void readingTheModelsAgain()
    {
        ServiceEditorForm form(editorService());
        // On an ok, listed probe, known becomes the host's names in the host's order, then earlier
        // names it lacks. Picked stays the same and the note reports the count.
        form.applyRefresh(editorProbe(true, {"d", "b", "e"}, true));
        // The host's names first, in its order; the earlier ones it lacks after.
        QCOMPARE(form.known, (QStringList{"d", "b", "e", "a", "c"}));
        QCOMPARE(form.picked, (QSet<QString>{"a", "c"}));
        QCOMPARE(form.note, std::optional<QString>("读到 3 个模型。"));

        ServiceEditorForm unlisted(editorService());
        // Ok but unlisted leaves known unchanged and sets a note asking for names to be typed in.
        unlisted.applyRefresh(editorProbe(true, {}, false));
        QCOMPARE(unlisted.known, (QStringList{"a", "b", "c"}));
        QCOMPARE(unlisted.note, std::optional<QString>("这家没有可读的模型列表，请手动填写模型名。"));

        ServiceEditorForm refused(editorService());
        // A refused probe sets the error (the default text when there is no message), leaves known
        // unchanged and sets no note.
        refused.applyRefresh(editorProbe(false, {"x"}, true));
        QCOMPARE(refused.error, std::optional<QString>("验证不了"));
        QCOMPARE(refused.known, (QStringList{"a", "b", "c"}));
        QVERIFY(!refused.note);
        refused.applyRefresh(editorProbe(false, {}, false, QStringLiteral("Key 过期了")));
        QCOMPARE(refused.error, std::optional<QString>("Key 过期了"));
    }

    void typedModels()
    {
        ServiceEditorForm form(editorService());
        // addTyped trims the name and picks it, but appends it to known only when it is absent.
        form.addTyped(QStringLiteral(" b "));
        QCOMPARE(form.known, (QStringList{"a", "b", "c"})); // already listed: not twice
        QVERIFY(form.picked.contains("b"));
        form.addTyped(QStringLiteral("z"));
        QCOMPARE(form.known.last(), QStringLiteral("z"));
    }

    void thinking()
    {
        ModelService service = editorService();
        // thinkingText depends only on service.thinking.
        QCOMPARE(ServiceEditorForm(service).thinkingText(),
                 QStringLiteral("Razedu 不能开关这家的思考；模型有思考档位时，思考菜单里只列出档位。"));
        service.thinking = true;
        QCOMPARE(ServiceEditorForm(service).thinkingText(),
                 QStringLiteral("支持：在对话的思考菜单里可以打开或关闭思考。"));
    }

    void appearingAgainKeepsTheTypedKey()
    {
        ServiceEditorForm form(editorService());
        form.key = QStringLiteral("sk-new-key");
        form.name = QStringLiteral("changed");
        form.note = QStringLiteral("n");
        // appear() resets the name from the service but keeps the typed key and the note.
        form.appear();
        QCOMPARE(form.name, QStringLiteral("DeepSeek"));
        QCOMPARE(form.key, QStringLiteral("sk-new-key"));
        QCOMPARE(form.note, std::optional<QString>("n"));
    }
};

} // namespace testserviceeditorform

QTEST_MAIN(testserviceeditorform::TestServiceEditorForm)
#include "TestServiceEditorForm.moc"
