// The model controls' decisions and their loading of the host's model list:
// keys, the three attempts after 0, 2 and 5 seconds, the remembered lists with
// their negative caching, the gone-model alert, the readable names, suffixes,
// effort titles, grouping and thinking toggles.
#include "../workspace/HostFixture.h"
#include "Await.h"
#include "compose/ComposeOperations.h"
#include "compose/ModelControlsModel.h"
#include "compose/core/ModelListMemory.h"
#include "storage/LocalRecords.h"

#include <QSignalSpy>
#include <QTest>

using namespace hostfixture;

namespace {
std::optional<QString> opt(const char *text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

ModelSelection selection(const char *model, const char *effort = nullptr, const char *thinking = nullptr)
{
    return ModelSelection{opt(model), opt(effort), opt(thinking)};
}

ModelChoice choice(const QString &value, const QString &name, const QStringList &efforts = {},
                   bool adaptive = false, bool off = false)
{
    ModelChoice c;
    c.value = value;
    c.name = name;
    c.efforts = efforts;
    c.adaptive = adaptive;
    c.off = off;
    return c;
}

ModelControlsInputs inputsFor(const SavedHost &host, const QString &account = QStringLiteral("a1"))
{
    ModelControlsInputs inputs;
    inputs.host = host;
    inputs.account = account;
    inputs.engine = QStringLiteral("claude");
    return inputs;
}

QStringList titles(const QList<ModelMenuEntry> &entries)
{
    QStringList out;
    for (const ModelMenuEntry &entry : entries)
        out.append(entry.kind == ModelMenuEntry::Kind::divider   ? QStringLiteral("—")
                   : entry.kind == ModelMenuEntry::Kind::section ? QStringLiteral("[") + entry.title + u']'
                   : entry.checked                               ? QStringLiteral("✓") + entry.title
                                                                 : entry.title);
    return out;
}

const ModelMenuEntry *titled(const QList<ModelMenuEntry> &entries, const QString &title)
{
    for (const ModelMenuEntry &entry : entries)
        if (entry.title == title)
            return &entry;
    return nullptr;
}

void setModels(StandInHost &host, const QJsonObject &settings)
{
    QCOMPARE(host.call("PUT", QStringLiteral("models/settings"), settings).value("ok").toBool(), true);
}
} // namespace

class TestModelControls : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
    }
    void cleanup() { m_env.reset(); }

    void keysAndQuery()
    {
        SavedHost host =
            fixtures::savedHost(Pairing{QUrl("http://h:1"), "t", std::nullopt}, QStringLiteral("a9"));
        ModelControlsInputs inputs = inputsFor(host);
        QCOMPARE(modelcontrols::catalogKey(inputs), QStringLiteral("http://h:1#a9/a1/"));
        QCOMPARE(modelcontrols::listKey(inputs), QStringLiteral("http://h:1/a1"));
        inputs.session = QStringLiteral("s1");
        QCOMPARE(modelcontrols::catalogKey(inputs), QStringLiteral("http://h:1#a9/a1/s1"));
        QCOMPARE(modelcontrols::goneKey(modelcontrols::catalogKey(inputs), "m"),
                 QStringLiteral("http://h:1#a9/a1/s1m"));
        using Q = QList<std::pair<QString, QString>>;
        QCOMPARE(modelcontrols::catalogQuery(inputs, 0, 0), (Q{{"account", "a1"}, {"session", "s1"}}));
        QCOMPARE(modelcontrols::catalogQuery(inputs, 2, 1),
                 (Q{{"account", "a1"}, {"session", "s1"}, {"refresh", "1"}}));
        inputs.session.reset();
        QCOMPARE(modelcontrols::catalogQuery(inputs, 1, 1), (Q{{"account", "a1"}}));
    }

    void derivedView()
    {
        const ModelControlsInputs inputs =
            inputsFor(fixtures::savedHost(Pairing{QUrl("http://h:1"), "t", std::nullopt}));
        ModelCatalog remembered;
        remembered.models = {choice("default", "Default"), choice("m1", "M1", {"low"})};
        remembered.note = QStringLiteral("usedHere");

        // No account: nothing is shown, and nothing is looked up.
        ModelControlsInputs none = inputs;
        none.account.clear();
        const ModelControlsView empty = modelcontrols::view(none, {}, std::nullopt, remembered, {});
        QVERIFY(!empty.shown && !empty.currentModel && !empty.listNote && !empty.showsTags);

        // No choice and no catalog: the remembered list's default entry is current.
        const ModelControlsView fromMemory = modelcontrols::view(inputs, {}, std::nullopt, remembered, {});
        QCOMPARE(fromMemory.currentModel->value, QStringLiteral("default"));
        QCOMPARE(fromMemory.listNote, std::optional<QString>("只列出在这台电脑上用过的型号"));
        QVERIFY(fromMemory.refreshOffered);

        // A catalog fetched for another conversation is never shown.
        ModelControlsState state;
        ModelCatalog fetched;
        fetched.models = {choice("m2", "M2")};
        fetched.note = QStringLiteral("cliKnown");
        state.fetchedCatalog = fetched;
        state.fetchedFor = QStringLiteral("elsewhere");
        QCOMPARE(modelcontrols::view(inputs, state, std::nullopt, remembered, {}).shown,
                 std::optional(remembered));
        state.fetchedFor = modelcontrols::catalogKey(inputs);
        const ModelControlsView current = modelcontrols::view(inputs, state, selection("m2"), remembered, {});
        QCOMPARE(current.shown, std::optional(fetched));
        QCOMPARE(current.currentModel->value, QStringLiteral("m2"));
        QCOMPARE(current.listNote, std::optional<QString>("CLI 自带的型号，能否使用取决于套餐"));
        QVERIFY(!current.refreshOffered);

        // A stale catalog or a failed load explains itself and offers a refresh.
        state.fetchedCatalog->stale = true;
        const ModelControlsView stale = modelcontrols::view(inputs, state, std::nullopt, std::nullopt, {});
        QCOMPARE(stale.listNote, std::optional<QString>("暂时读不到模型列表，已选的模型不变"));
        QVERIFY(stale.refreshOffered);
    }

    void showsTags_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("tags");
        QTest::newRow("cli and cli") << QStringList{"cli", "cli"} << false;
        QTest::newRow("cli and api") << QStringList{"cli", "api"} << true;
        QTest::newRow("api alone") << QStringList{"api"} << true;
        QTest::newRow("two others") << QStringList{"cli", "local"} << true;
        QTest::newRow("none") << QStringList{} << false;
    }
    void showsTags()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, tags);
        ModelCatalog list;
        for (const QString &source : sources) {
            ModelChoice c = choice(source + QString::number(list.models.size()), "N");
            c.source = source;
            list.models.append(c);
        }
        list.models.append(choice("plain", "Plain"));
        const auto inputs = inputsFor(fixtures::savedHost(Pairing{QUrl("http://h:1"), "t", std::nullopt}));
        QCOMPARE(modelcontrols::view(inputs, {}, std::nullopt, list, {}).showsTags, tags);
    }

    void readableNames_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("readable");
        QTest::newRow("family with suffix") << "claude-opus-4-1-xyz"
                                            << "Opus 4.1";
        QTest::newRow("two numbers") << "claude-haiku-4-5"
                                     << "Haiku 4.5";
        QTest::newRow("second piece too long") << "claude-sonnet-4-123"
                                               << "claude-sonnet-4-123";
        QTest::newRow("not numeric") << "claude-opus-x-1"
                                     << "claude-opus-x-1";
        QTest::newRow("one piece") << "claude-opus-4"
                                   << "claude-opus-4";
        QTest::newRow("other vendor") << "gpt-5"
                                      << "gpt-5";
    }
    void readableNames()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, readable);
        QCOMPARE(modelcontrols::readableModelName(identifier), readable);
    }

    void editorChips()
    {
        ModelControlsInputs inputs =
            inputsFor(fixtures::savedHost(Pairing{QUrl("http://h:1"), "t", std::nullopt}));
        inputs.editor = true;
        inputs.editorModel = QString();
        QCOMPARE(modelcontrols::editorChips(inputs).size(), 1);
        QCOMPARE(modelcontrols::editorChips(inputs).first().text, QStringLiteral("由 VS Code 管理"));
        inputs.editorModel = QStringLiteral("claude-opus-4-1-xyz");
        inputs.desktopEditor = true;
        const auto chips = modelcontrols::editorChips(inputs);
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.first().text, QStringLiteral("最近回复模型 · Opus 4.1"));
        QCOMPARE(chips.first().accessibleValue, QStringLiteral("claude-opus-4-1-xyz"));
        QCOMPARE(chips.last().text, QStringLiteral("由 Claude 桌面版管理"));
    }

    void suffixesAndEfforts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("bracketed") << "Atlas 2 (High)"
                                   << "Atlas 2";
        QTest::newRow("dashed") << "brisk-high"
                                << "brisk";
        QTest::newRow("both, case-insensitive") << "Brisk-HIGH (thinking)"
                                                << "Brisk";
        QTest::newRow("extra high") << "Model (Extra high)"
                                    << "Model";
        QTest::newRow("not at the end") << "high-speed"
                                        << "high-speed";
        QTest::newRow("unknown level") << "Model (Turbo)"
                                       << "Model (Turbo)";
    }
    void suffixesAndEfforts()
    {
        QFETCH(QString, name);
        QFETCH(QString, stripped);
        QCOMPARE(modelcontrols::strippedName(name), stripped);
        QCOMPARE(modelcontrols::effortTitle("xhigh"), QStringLiteral("超高"));
        QCOMPARE(modelcontrols::effortTitle("turbo"), QStringLiteral("Turbo"));
        QCOMPARE(modelcontrols::effortTitle("High"), QStringLiteral("High"));
        QCOMPARE(modelcontrols::effortTitle(""), QString());
    }

    void modelMenu()
    {
        const auto inputs = inputsFor(fixtures::savedHost(Pairing{QUrl("http://h:1"), "t", std::nullopt}));
        ModelCatalog list;
        ModelChoice api = choice("api-3fa2/cedar", "cedar-high");
        api.source = QStringLiteral("api");
        list.models = {choice("default", "Default", {"low"}), choice("x", "X (High)"), api};
        list.models[1].group = QStringLiteral("G");

        // Nothing chosen: the default item is checked and there is no thinking chip.
        ModelControlsView plain = modelcontrols::view(inputs, {}, std::nullopt, std::nullopt, {});
        QCOMPARE(modelcontrols::modelLabel(plain), QStringLiteral("默认模型"));
        QCOMPARE(titles(modelcontrols::modelMenu(plain)),
                 (QStringList{"✓跟随 CLI 默认", "—", "刷新主机模型列表"}));
        QVERIFY(!modelcontrols::showsThinking(plain));

        // One grouped entry puts the others under "其他", where the first occurs.
        ModelControlsView grouped = modelcontrols::view(inputs, {}, selection("x"), list, {});
        QCOMPARE(
            titles(modelcontrols::modelMenu(grouped)),
            (QStringList{"跟随 CLI 默认", "[G]", "✓X", "[其他]", "API · cedar", "—", "刷新主机模型列表"}));
        QCOMPARE(modelcontrols::modelLabel(grouped), QStringLiteral("X"));
        QCOMPARE(modelcontrols::modelTag(grouped), std::nullopt);

        // A remembered model that the list lacks is shown, checked and not choosable.
        ModelControlsView unlisted = modelcontrols::view(inputs, {}, selection("api-9/zeta-max"), list, {});
        const auto entries = modelcontrols::modelMenu(unlisted);
        QCOMPARE(entries.at(1).kind, ModelMenuEntry::Kind::unlisted);
        QCOMPARE(entries.at(1).title, QStringLiteral("zeta"));
        QVERIFY(!entries.at(1).selection);
        QCOMPARE(modelcontrols::modelLabel(unlisted), QStringLiteral("zeta"));
        QCOMPARE(
            std::count_if(entries.begin(), entries.end(), [](const ModelMenuEntry &e) { return e.checked; }),
            1);

        // "default" as a chosen value: that entry's name, no item checked.
        ModelControlsView chosenDefault = modelcontrols::view(inputs, {}, selection("default"), list, {});
        QCOMPARE(modelcontrols::modelLabel(chosenDefault), QStringLiteral("Default"));
        const auto defaultEntries = modelcontrols::modelMenu(chosenDefault);
        QVERIFY(std::none_of(defaultEntries.begin(), defaultEntries.end(),
                             [](const ModelMenuEntry &e) { return e.checked; }));

        // Choosing keeps the effort and thinking only where the new model offers them.
        ModelControlsView withEffort =
            modelcontrols::view(inputs, {}, selection(nullptr, "low", "adaptive"), list, {});
        const auto choices = modelcontrols::modelMenu(withEffort);
        QCOMPARE(*titled(choices, "X")->selection, selection("x"));
        QCOMPARE(*titled(choices, "跟随 CLI 默认")->selection, selection(nullptr, "low"));
    }

    void thinkingMenu()
    {
        const ModelChoice model = choice("m", "M", {"low", "high"}, true, true);
        using S = ModelSelection;
        QCOMPARE(titles(modelcontrols::thinkingMenu(model, S{QStringLiteral("m")})),
                 (QStringList{"✓模型默认", "低", "高", "—", "自适应思考", "关闭思考"}));
        // Adaptive toggles: choosing it twice leaves thinking empty.
        const S adaptive =
            *titled(modelcontrols::thinkingMenu(model, selection("m", "low")), "自适应思考")->selection;
        QCOMPARE(adaptive, selection("m", "low", "adaptive"));
        QCOMPARE(*titled(modelcontrols::thinkingMenu(model, adaptive), "自适应思考")->selection,
                 selection("m", "low"));
        // Off clears the effort; an effort clears "disabled" but keeps "adaptive".
        QCOMPARE(*titled(modelcontrols::thinkingMenu(model, selection("m", "low")), "关闭思考")->selection,
                 selection("m", nullptr, "disabled"));
        QCOMPARE(
            *titled(modelcontrols::thinkingMenu(model, selection("m", nullptr, "disabled")), "高")->selection,
            selection("m", "high"));
        QCOMPARE(*titled(modelcontrols::thinkingMenu(model, adaptive), "高")->selection,
                 selection("m", "high", "adaptive"));
        // An effort is not checked while thinking is off.
        QVERIFY(
            !titled(modelcontrols::thinkingMenu(model, selection("m", "low", "disabled")), "低")->checked);
        QCOMPARE(modelcontrols::thinkingLabel(selection("m", "low", "disabled")), QStringLiteral("思考关"));
        QCOMPARE(modelcontrols::thinkingLabel(selection("m", "max")), QStringLiteral("最高"));
        QCOMPARE(modelcontrols::thinkingLabel(selection("m", nullptr, "adaptive")), QStringLiteral("自适应"));
        // Neither adaptive nor off: no divider.
        QCOMPARE(titles(modelcontrols::thinkingMenu(choice("m", "M", {"low"}), S{})),
                 (QStringList{"✓模型默认", "低"}));
    }

    void rememberedListsCacheAbsence()
    {
        TemporaryHome home;
        ModelListMemory memory;
        QVERIFY(!memory.list("h/a"));
        QVERIFY(!memory.list("h/a"));
        QCOMPARE(memory.diskReads(), 1);
        ModelCatalog list;
        list.models = {choice("m", "M")};
        memory.remember(list, "h/a");
        QCOMPARE(memory.list("h/a"), std::optional(list));
        // A new run reads the record from disk.
        ModelListMemory nextRun;
        QCOMPARE(nextRun.list("h/a"), std::optional(list));
        QCOMPARE(nextRun.diskReads(), 1);
    }

    void rememberedInMemoryWhenTheDiskRefuses()
    {
        TemporaryHome home;
        // The records folder cannot be made: a file stands where it should be.
        const QString support = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/VirureVOR");
        QVERIFY(QDir().mkpath(support));
        QFile blocker(support + QStringLiteral("/PrivateRecords"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ModelCatalog list;
        list.models = {choice("m", "M")};
        ModelListMemory memory;
        memory.remember(list, "h/b");
        QVERIFY(!LocalRecords::readBytes("model-lists", "h/b")); // the write did fail
        QCOMPARE(memory.list("h/b"), std::optional(list));
    }

    // ---- with the stand-in host

    void loadsAndRemembersTheList()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        ModelListMemory lists;
        ModelControlsModel model(f.workspace.composerMemory(), composeoperations::modelControls(f.workspace),
                                 inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        QCOMPARE(f.host.requestCount("GET models"), 0); // nothing while the window is inactive
        model.setActive(true);
        QVERIFY(finished.wait());
        const ModelControlsView view = model.view();
        QVERIFY(view.catalog);
        QCOMPARE(view.catalog->models.size(), 5);
        QCOMPARE(view.currentModel->value, QStringLiteral("default"));
        QVERIFY(view.showsTags);
        QCOMPARE(lists.list(modelcontrols::listKey(model.inputs())), view.catalog);
        // The workspace had no choice of its own: nothing is stored.
        QVERIFY(!f.workspace.modelSelection());
        // Becoming active again loads again; the refresh asks once for a fresh list.
        model.setActive(false);
        model.setActive(true);
        QVERIFY(finished.wait());
        QCOMPARE(f.host.requestCount("GET models"), 2);
        model.requestRefresh();
        QVERIFY(finished.wait());
        QCOMPARE(model.state().refreshed, model.state().request);
    }

    void attemptsAfterPauses_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("fails");
        QTest::newRow("second attempt succeeds") << 1 << false;
        QTest::newRow("third attempt succeeds") << 2 << false;
        QTest::newRow("all three fail") << 3 << true;
    }
    void attemptsAfterPauses()
    {
        QFETCH(int, failures);
        QFETCH(bool, fails);
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        setModels(f.host, {{"failures", failures}});
        ModelListMemory lists;
        ModelControlsModel model(f.workspace.composerMemory(), composeoperations::modelControls(f.workspace),
                                 inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        const QList<double> pauses{2, 5};
        for (int i = 0; i < std::min(failures, 2); ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(f.clock.sleepers(), 1, 30000);
            QCOMPARE(f.clock.requestedSleeps().last(), pauses.at(i));
            QVERIFY(finished.isEmpty());
            f.clock.advance(pauses.at(i));
        }
        QVERIFY(finished.count() > 0 || finished.wait());
        QCOMPARE(f.host.requestCount("GET models"), std::min(failures + 1, 3));
        QCOMPARE(f.clock.requestedSleeps(), pauses.mid(0, std::min(failures, 2)));
        QCOMPARE(model.state().error.has_value(), fails);
        QCOMPARE(model.view().catalog.has_value(), !fails);
        if (!fails)
            return;
        QCOMPARE(*model.state().error, QStringLiteral("暂时读不到主机的模型选项"));
        QCOMPARE(model.view().listNote, std::optional<QString>("暂时读不到模型列表，已选的模型不变"));
        // When the host answers again, the list loads once more.
        await(f.workspace.refreshInfo());
        QVERIFY(finished.wait());
        QVERIFY(!model.state().error);
        QVERIFY(model.view().catalog);
    }

    void aStaleListIsShownButNotRemembered()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        setModels(f.host, {{"stale", true}, {"remove", QJsonArray{"atlas-2"}}});
        WorkspaceTestAccess::setInfo(f.workspace, fixtures::info(f.info));
        f.workspace.rememberModel(selection("atlas-2", "xhigh"));
        ModelListMemory lists;
        ModelControlsModel model(f.workspace.composerMemory(), composeoperations::modelControls(f.workspace),
                                 inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        QVERIFY(finished.wait());
        QVERIFY(model.view().catalog);
        QVERIFY(!lists.list(modelcontrols::listKey(model.inputs())));
        // Not judged against a list that may be outdated.
        QCOMPARE(f.workspace.modelSelection(), std::optional(selection("atlas-2", "xhigh")));
        QVERIFY(!model.state().goneModel);
        QCOMPARE(model.view().listNote, std::optional<QString>("暂时读不到模型列表，已选的模型不变"));
    }

    void aRemovedModelIsNoticedOnceAndNeverSent()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        f.workspace.rememberModel(selection("atlas-2-mini", "low"));
        setModels(f.host, {{"remove", QJsonArray{"atlas-2-mini"}}});
        ModelListMemory lists;
        ModelControlsModel model(f.workspace.composerMemory(), composeoperations::modelControls(f.workspace),
                                 inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        QVERIFY(finished.wait());
        QCOMPARE(model.state().goneModel, std::optional<QString>("atlas-2-mini"));
        // What the next prompt carries under "selection" no longer names it.
        QCOMPARE(f.workspace.modelSelection(), std::optional(ModelSelection{}));
        QVERIFY(f.workspace.modelSelection()->toJson().isEmpty());
        QCOMPARE(
            modelcontrols::goneMessage(model.state().goneModel),
            QStringLiteral("这个 CLI 不再提供「atlas-2-mini」，已改用 CLI 默认。可以在模型菜单里另选一个。"));
        model.dismissGone();
        QVERIFY(!model.state().goneModel);
        // The same key never raises it again, even when the host still names it.
        setModels(f.host, {{"remove", QJsonArray{"atlas-2-mini"}},
                           {"selection", QJsonObject{{"model", "atlas-2-mini"}}}});
        f.workspace.rememberModel(selection("atlas-2-mini"));
        model.requestRefresh();
        QVERIFY(finished.wait());
        QVERIFY(!model.state().goneModel);
        QCOMPARE(f.workspace.modelSelection(), std::optional(ModelSelection{}));
    }

    void aHostSelectionThatIsGoneIsOnlyReported()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        setModels(f.host, {{"remove", QJsonArray{"brisk"}}, {"selection", QJsonObject{{"model", "brisk"}}}});
        ModelListMemory lists;
        ModelControlsModel model(f.workspace.composerMemory(), composeoperations::modelControls(f.workspace),
                                 inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        QVERIFY(finished.wait());
        QCOMPARE(model.state().goneModel, std::optional<QString>("brisk"));
        QVERIFY(!f.workspace.modelSelection());
    }

    void aListForAnotherAccountIsDropped()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        ModelListMemory lists;
        ModelControlsModel model(f.workspace.composerMemory(), composeoperations::modelControls(f.workspace),
                                 inputsFor(f.saved, QStringLiteral("a2")), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        QVERIFY(finished.wait());
        QVERIFY(!model.view().catalog);
        QVERIFY(!lists.list(modelcontrols::listKey(model.inputs())));
        // Choices for an account the workspace does not show are not stored.
        model.remember(selection("atlas-2"));
        QVERIFY(!f.workspace.modelSelection());
    }

    void noLoadWithoutAccountOrForAnEditor()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        ModelControlsInputs editor = inputsFor(f.saved);
        editor.editor = true;
        ModelListMemory lists;
        ModelControlsModel managed(f.workspace.composerMemory(),
                                   composeoperations::modelControls(f.workspace), editor, lists);
        managed.setActive(true);
        ModelControlsModel nobody(f.workspace.composerMemory(), composeoperations::modelControls(f.workspace),
                                  inputsFor(f.saved, QString()), lists);
        nobody.setActive(true);
        QVERIFY(!managed.loading() && !nobody.loading());
        QVERIFY(!managed.state().modeNotice && !nobody.state().modeNotice);
        managed.remember(selection("atlas-2"));
        QVERIFY(!f.workspace.modelSelection());
        QCOMPARE(f.host.requestCount("GET models"), 0);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestModelControls)
#include "TestModelControls.moc"
