// The model controls' decisions, without widgets or a host: the keys and the
// query of a model list, the view derived from the lists, the readable names,
// suffixes and effort titles, the editor's chips, and the model and thinking
// menus with their grouping.
#include "../../workspace/WorkspaceFixtures.h"
#include "../ModelControlsFixtures.h"
#include "TestEnvironment.h"
#include "compose/core/ModelControlsRules.h"

#include <QTest>
#include <memory>

namespace testmodelcontrolsrules {

namespace {
// Flattens menu entries into strings so a whole menu can be compared at once. A divider becomes an
// em dash, a section becomes its title in brackets such as [G], and a checked item gets a check
// mark before its title.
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

// Returns the first entry with exactly that title, or nullptr. The pointer points into the list
// passed in, so the callers use it within the same full expression that made the list.
const ModelMenuEntry *titled(const QList<ModelMenuEntry> &entries, const QString &title)
{
    for (const ModelMenuEntry &entry : entries)
        if (entry.title == title)
            return &entry;
    return nullptr;
}
} // namespace

class TestModelControlsRules : public QObject
{
    Q_OBJECT

private slots:
    // A fresh Chinese environment for each test, so the readable texts compared below are the
    // Chinese ones.
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    // The catalog key is the host URL, "#", the host's second name a9, "/", the account a1 that
    // inputsFor supplies, "/", and then the session, empty when there is none. The list key leaves
    // out both the second name and the session.
    void keysAndQuery()
    {
        SavedHost host =
            fixtures::savedHost(Pairing{QUrl("http://h:1"), "t", std::nullopt}, QStringLiteral("a9"));
        ModelControlsInputs inputs = inputsFor(host);
        QCOMPARE(modelcontrols::catalogKey(inputs), QStringLiteral("http://h:1#a9/a1/"));
        QCOMPARE(modelcontrols::listKey(inputs), QStringLiteral("http://h:1/a1"));
        inputs.session = QStringLiteral("s1");
        QCOMPARE(modelcontrols::catalogKey(inputs), QStringLiteral("http://h:1#a9/a1/s1"));
        // The model id is appended directly to the catalog key, with no separator.
        QCOMPARE(modelcontrols::goneKey(modelcontrols::catalogKey(inputs), "m"),
                 QStringLiteral("http://h:1#a9/a1/s1m"));
        using Q = QList<std::pair<QString, QString>>;
        // The refresh pair appears for the arguments 2 and 1 but not for 0 and 0 or 1 and 1.
        // Without a session, the session pair is dropped.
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
        // With no account the view is empty even though a remembered list is passed.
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
        // A catalog whose fetchedFor differs from this conversation's catalog key is ignored, and
        // the remembered list is shown instead.
        QCOMPARE(modelcontrols::view(inputs, state, std::nullopt, remembered, {}).shown,
                 std::optional(remembered));
        state.fetchedFor = modelcontrols::catalogKey(inputs);
        // With a matching key the fetched catalog wins: its note is explained, the chosen m2 is
        // current, and no refresh is offered.
        const ModelControlsView current = modelcontrols::view(inputs, state, selection("m2"), remembered, {});
        QCOMPARE(current.shown, std::optional(fetched));
        QCOMPARE(current.currentModel->value, QStringLiteral("m2"));
        QCOMPARE(current.listNote, std::optional<QString>("CLI 自带的型号，能否使用取决于套餐"));
        QVERIFY(!current.refreshOffered);

        // A stale catalog or a failed load explains itself and offers a refresh.
        state.fetchedCatalog->stale = true;
        // Marked stale and with no remembered list, the view says the list cannot be read for now
        // and that the chosen model is unchanged, and it offers a refresh.
        const ModelControlsView stale = modelcontrols::view(inputs, state, std::nullopt, std::nullopt, {});
        QCOMPARE(stale.listNote, std::optional<QString>("暂时读不到模型列表，已选的模型不变"));
        QVERIFY(stale.refreshOffered);
    }

    // Tags are shown when any model's source is something other than cli. All-cli sources or no
    // sources at all show none. The appended plain model has no source and never tips the result.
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
            // Ids are made unique from the list size, for example cli0 and cli1.
            ModelChoice c = choice(source + QString::number(list.models.size()), "N");
            c.source = source;
            list.models.append(c);
        }
        list.models.append(choice("plain", "Plain"));
        const auto inputs = inputsFor(fixtures::savedHost(Pairing{QUrl("http://h:1"), "t", std::nullopt}));
        QCOMPARE(modelcontrols::view(inputs, {}, std::nullopt, list, {}).showsTags, tags);
    }

    // Only an identifier with a family followed by two short numeric pieces becomes "Family N.M",
    // dropping anything after them. A long second number, a non-numeric piece, a single number or
    // a different prefix leaves the identifier unchanged.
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
        // With the editor on and an empty editor model there is a single chip, saying the editor
        // manages the model.
        QCOMPARE(modelcontrols::editorChips(inputs).size(), 1);
        QCOMPARE(modelcontrols::editorChips(inputs).first().text, QStringLiteral("由 VS Code 管理"));
        inputs.editorModel = QStringLiteral("claude-opus-4-1-xyz");
        inputs.desktopEditor = true;
        // With a model and desktopEditor set, the first chip shows the readable name while its
        // accessible value keeps the raw identifier, and the second says the desktop app manages
        // the model.
        const auto chips = modelcontrols::editorChips(inputs);
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.first().text, QStringLiteral("最近回复模型 · Opus 4.1"));
        QCOMPARE(chips.first().accessibleValue, QStringLiteral("claude-opus-4-1-xyz"));
        QCOMPARE(chips.last().text, QStringLiteral("由 Claude 桌面版管理"));
    }

    // A trailing effort level is stripped, whether in brackets or after a dash,
    // case-insensitively, and both forms in a row. A level word that is not at the end, or a
    // bracketed word that is not a known level, stays.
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
        // A known lower-case key gets its Chinese title. An unknown one is capitalized ("turbo"
        // gives "Turbo"), "High" comes back unchanged, and an empty key gives an empty title.
        QCOMPARE(modelcontrols::effortTitle("xhigh"), QStringLiteral("超高"));
        QCOMPARE(modelcontrols::effortTitle("turbo"), QStringLiteral("Turbo"));
        QCOMPARE(modelcontrols::effortTitle("High"), QStringLiteral("High"));
        QCOMPARE(modelcontrols::effortTitle(""), QString());
    }

    void modelMenu()
    {
        const auto inputs = inputsFor(fixtures::savedHost(Pairing{QUrl("http://h:1"), "t", std::nullopt}));
        ModelCatalog list;
        // Listed from the api source, so its menu title is "API · " plus the name with its effort
        // suffix stripped, giving "API · cedar".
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
        // A model offering low and high efforts, with both true flags set, so the menu lists
        // efforts, a divider, then adaptive and off.
        const ModelChoice model = choice("m", "M", {"low", "high"}, true, true);
        using S = ModelSelection;
        QCOMPARE(titles(modelcontrols::thinkingMenu(model, S{QStringLiteral("m")})),
                 (QStringList{"✓模型默认", "低", "高", "—", "自适应思考", "关闭思考"}));
        // Adaptive toggles: choosing it twice leaves thinking empty.
        const S adaptive =
            *titled(modelcontrols::thinkingMenu(model, selection("m", "low")), "自适应思考")->selection;
        // Picking adaptive from a low-effort selection adds adaptive and keeps the effort; picking
        // it again removes it.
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
        // The label reports thinking off ahead of any effort, names an effort such as max when
        // thinking is on, and otherwise names adaptive.
        QCOMPARE(modelcontrols::thinkingLabel(selection("m", "low", "disabled")), QStringLiteral("思考关"));
        QCOMPARE(modelcontrols::thinkingLabel(selection("m", "max")), QStringLiteral("最高"));
        QCOMPARE(modelcontrols::thinkingLabel(selection("m", nullptr, "adaptive")), QStringLiteral("自适应"));
        // Neither adaptive nor off: no divider.
        QCOMPARE(titles(modelcontrols::thinkingMenu(choice("m", "M", {"low"}), S{})),
                 (QStringList{"✓模型默认", "低"}));
    }

private:
    // Rebuilt in init and released in cleanup, so no test sees another's environment.
    std::unique_ptr<TestEnvironment> m_env;
};

} // namespace testmodelcontrolsrules

// Only rules are tested, with no widgets, so no GUI application is made.
QTEST_GUILESS_MAIN(testmodelcontrolsrules::TestModelControlsRules)
#include "TestModelControlsRules.moc"
