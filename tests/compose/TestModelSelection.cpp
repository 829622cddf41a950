// The choice of model and permission mode: reconciling a selection with the
// host's list in its three passes, fitting it to a model, display names, the
// JSON forms, and the permission modes' wire values and helpers.
#include "TestEnvironment.h"
#include "model/ModelCatalog.h"
#include "model/PermissionMode.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QTest>

namespace testmodelselection {

namespace {
// Turns a C string into an optional QString, with nullptr meaning absent, so the rows below can
// write nullptr for an unset field.
std::optional<QString> opt(const char *text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

// Builds a selection from up to three C strings in the order model, effort, thinking; any left out
// stay absent.
ModelSelection selection(const char *model, const char *effort = nullptr, const char *thinking = nullptr)
{
    return ModelSelection{opt(model), opt(effort), opt(thinking)};
}

// Builds a catalog entry whose name is its value in upper case, so a check can tell name and value
// apart. ids maps an effort to another identifier that the entry also answers to, as the alias
// rows show.
ModelChoice choice(const QString &value, const QStringList &efforts = {}, bool adaptive = false,
                   bool off = false, std::optional<QMap<QString, QString>> ids = std::nullopt)
{
    ModelChoice c;
    c.value = value;
    c.name = value.toUpper();
    c.efforts = efforts;
    c.adaptive = adaptive;
    c.off = off;
    c.ids = std::move(ids);
    return c;
}

// Builds a list in which complete and stale stay unset unless given, so the rows can tell "not
// known" apart from false.
ModelCatalog catalog(QList<ModelChoice> models, std::optional<bool> complete = std::nullopt,
                     std::optional<bool> stale = std::nullopt)
{
    ModelCatalog c;
    c.models = std::move(models);
    c.complete = complete;
    c.stale = stale;
    return c;
}

// The three efforts that most entries below offer.
const QStringList lmh{QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};

// Turns a brace list into a QList, so rows can write modes({...}).
QList<PermissionMode> modes(std::initializer_list<PermissionMode> list)
{
    return QList<PermissionMode>(list);
}
} // namespace

using Flags = std::optional<QMap<QString, bool>>;

// Value tests of the selection and permission-mode helpers. The Chinese environment created in
// init is what the title check relies on.
class TestModelSelection : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    // Each row gives a selection and a list, with the selection and the gone name that checked()
    // must return. Together the rows cover an exact value, a value with an effort suffix, an alias
    // taken from ids, and an absent model.
    void checkedAgainstACatalog_data()
    {
        QTest::addColumn<ModelSelection>("given");
        QTest::addColumn<ModelCatalog>("list");
        QTest::addColumn<ModelSelection>("expected");
        QTest::addColumn<std::optional<QString>>("gone");

        // alpha-2, offering low, medium and high.
        const ModelChoice alpha2 = choice("alpha-2", lmh);
        // The list is complete but also stale, and stale wins: an unknown model is kept and not
        // reported.
        QTest::newRow("stale list keeps even an unknown model")
            << selection("omega") << catalog({alpha2}, true, true) << selection("omega")
            << std::optional<QString>();
        // "alpha-2-high" matches alpha-2 with the rest "high", one of its efforts, so the suffix
        // becomes the effort.
        QTest::newRow("effort suffix of an offered effort")
            << selection("alpha-2-high") << catalog({alpha2}) << selection("alpha-2", "high")
            << std::optional<QString>();
        // Matching ignores case. "xhigh" is an effort word alpha-2 does not offer, so the model
        // matches but no effort is kept.
        QTest::newRow("effort word the model does not offer, any case")
            << selection("ALPHA-2-XHIGH") << catalog({alpha2}) << selection("alpha-2")
            << std::optional<QString>();
        // An effort already in the selection is kept over the one read from the suffix.
        QTest::newRow("the selection's own effort wins over the suffix")
            << selection("alpha-2-high", "low") << catalog({alpha2}) << selection("alpha-2", "low")
            << std::optional<QString>();
        // Only a list marked complete can report a model as gone, and the selection is then
        // emptied.
        QTest::newRow("no pass matches, complete list: gone")
            << selection("alpha-2-turbo", "high") << catalog({alpha2}, true) << ModelSelection{}
            << std::optional<QString>("alpha-2-turbo");
        // When complete is unset, as here, or false, as in the next row, a missing model is kept
        // as it is and no alert results.
        QTest::newRow("no pass matches, list not known complete: unchanged")
            << selection("alpha-2-turbo") << catalog({alpha2}) << selection("alpha-2-turbo")
            << std::optional<QString>();
        QTest::newRow("no pass matches, complete false: unchanged")
            << selection("alpha-2-turbo") << catalog({alpha2}, false) << selection("alpha-2-turbo")
            << std::optional<QString>();
        // Model "alpha-2" with effort "high" forms "alpha-2-high", which is alpha's id for high,
        // so the selection becomes alpha with high.
        QTest::newRow("alias with the effort appended")
            << selection("alpha-2", "high")
            << catalog({choice("alpha", lmh, false, false, QMap<QString, QString>{{"high", "alpha-2-high"}})},
                       true)
            << selection("alpha", "high") << std::optional<QString>();
        // "brisk-low" is brisk's id for low, so it becomes brisk with the effort that id belongs
        // to.
        QTest::newRow("alias identifier takes its effort")
            << selection("brisk-low")
            << catalog({choice("brisk", lmh, false, false, QMap<QString, QString>{{"low", "brisk-low"}})},
                       true)
            << selection("brisk", "low") << std::optional<QString>();
        // The alias gives brisk, and the selection's own medium is kept because brisk offers it.
        QTest::newRow("alias keeps the selection's effort, then fitting keeps it when offered")
            << selection("brisk-low", "medium")
            << catalog({choice("brisk", lmh, false, false, QMap<QString, QString>{{"low", "brisk-low"}})},
                       true)
            << selection("brisk", "medium") << std::optional<QString>();
        // alpha lists "beta" as an alias, but the entry whose value is beta wins because exact
        // values are checked across all entries first.
        QTest::newRow("exact value comes before an alias of an earlier entry")
            << selection("beta")
            << catalog({choice("alpha", lmh, false, false, QMap<QString, QString>{{"low", "beta"}}),
                        choice("beta")},
                       true)
            << selection("beta") << std::optional<QString>();
        // A selection with no model matches an entry valued "default" and keeps its model absent,
        // along with high, which that entry offers.
        QTest::newRow("absent model matches a default entry and stays absent")
            << selection(nullptr, "high") << catalog({choice("default", lmh)}, true)
            << selection(nullptr, "high") << std::optional<QString>();
        // Without a default entry, an absent model clears the whole selection, effort and thinking
        // included, and nothing is reported gone.
        QTest::newRow("absent model without a default entry: empty selection")
            << selection(nullptr, "high", "adaptive") << catalog({alpha2}, true) << ModelSelection{}
            << std::optional<QString>();
        // "default" is not in this list, yet it is cleared without an alert.
        QTest::newRow("the value default is never gone")
            << selection("default", "high") << catalog({alpha2}, true) << ModelSelection{}
            << std::optional<QString>();
        // An exact match is still fitted to its entry, which drops xhigh because alpha-2 does not
        // offer it.
        QTest::newRow("exact match drops an effort the model lacks")
            << selection("alpha-2", "xhigh") << catalog({alpha2}, true) << selection("alpha-2")
            << std::optional<QString>();
    }
    void checkedAgainstACatalog()
    {
        QFETCH(ModelSelection, given);
        QFETCH(ModelCatalog, list);
        QFETCH(ModelSelection, expected);
        QFETCH(std::optional<QString>, gone);
        // checked returns the reconciled selection together with the model name for the gone
        // alert, if there is one.
        const ModelSelection::Checked result = given.checked(list);
        QCOMPARE(result.selection, expected);
        QCOMPARE(result.gone, gone);
    }

    void rowPassesInOrder()
    {
        // The first pass looks at every entry before the second pass begins.
        const QList<ModelChoice> models{choice("a", lmh, false, false, QMap<QString, QString>{{"high", "b"}}),
                                        choice("b", lmh)};
        const auto row = selection("b").row(models);
        QVERIFY(row);
        // The exact pass wins: the entry found is b and the named selection is plain b.
        QCOMPARE(row->choice.value, QStringLiteral("b"));
        QCOMPARE(row->named, selection("b"));
        // Suffix: the rest must be an effort of the entry or an effort word.
        QVERIFY(!selection("alpha-2-turbo").row({choice("alpha-2", lmh)}));
        // "ultra" is not one of alpha-2's efforts but counts as an effort word, so the entry
        // matches and the named selection keeps only the model.
        const auto ultra = selection("alpha-2-ultra").row({choice("alpha-2", lmh)});
        QVERIFY(ultra);
        QCOMPARE(ultra->named, selection("alpha-2"));
    }

    // Rows for fitted, which keeps or drops thinking and effort to suit one entry.
    void fitted_data()
    {
        QTest::addColumn<ModelSelection>("given");
        QTest::addColumn<ModelChoice>("model");
        QTest::addColumn<ModelSelection>("expected");
        // The entry has off but not adaptive, so "adaptive" thinking is dropped while the offered
        // low stays.
        QTest::newRow("adaptive dropped without adaptive")
            << selection("m", "low", "adaptive") << choice("m", lmh, false, true) << selection("m", "low");
        QTest::newRow("adaptive kept with adaptive")
            << selection("m", nullptr, "adaptive") << choice("m", {}, true)
            << selection("m", nullptr, "adaptive");
        // "disabled" needs the entry's off flag; adaptive alone does not keep it.
        QTest::newRow("disabled dropped without off")
            << selection("m", nullptr, "disabled") << choice("m", {}, true) << selection("m");
        QTest::newRow("disabled kept with off")
            << selection("m", nullptr, "disabled") << choice("m", {}, false, true)
            << selection("m", nullptr, "disabled");
        // A thinking value other than adaptive or disabled is kept whatever the entry's flags are.
        QTest::newRow("other thinking always kept")
            << selection("m", nullptr, "deep") << choice("m") << selection("m", nullptr, "deep");
        // fitted does not compare model names: "other" stays although the entry is m, and max is
        // dropped because m offers only low, medium and high.
        QTest::newRow("unlisted effort dropped, model untouched")
            << selection("other", "max") << choice("m", lmh) << selection("other");
    }
    void fitted()
    {
        QFETCH(ModelSelection, given);
        QFETCH(ModelChoice, model);
        QFETCH(ModelSelection, expected);
        QCOMPARE(given.fitted(model), expected);
    }

    // displayName drops an "api-" prefix up to the first slash, but only when the identifier is a
    // non-empty hexadecimal run and something follows the slash; otherwise the name is shown
    // whole.
    void displayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // "3fa2" is hexadecimal, so only the text after the slash is shown.
        QTest::newRow("service model") << "api-3fa2/beta-chat"
                                       << "beta-chat";
        QTest::newRow("no identifier") << "api-/x"
                                       << "api-/x";
        QTest::newRow("not hexadecimal") << "api-12g4/x"
                                         << "api-12g4/x";
        QTest::newRow("nothing after the slash") << "api-abc/"
                                                 << "api-abc/";
        QTest::newRow("no api prefix") << "vendor/beta"
                                       << "vendor/beta";
        // Only the first slash ends the prefix, so "a/b" stays together.
        QTest::newRow("only the first slash counts") << "api-abc/a/b"
                                                     << "a/b";
        QTest::newRow("upper-case hexadecimal") << "api-ABC1/m"
                                                << "m";
    }
    void displayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(ModelSelection::displayName(name), shown);
    }

    // An empty selection gives an empty object from both toJson and json, and a full one has all
    // three keys.
    void selectionJson()
    {
        QCOMPARE(ModelSelection{}.toJson(), QJsonObject());
        QVERIFY(ModelSelection{}.json().isEmpty());
        const ModelSelection full = selection("m", "high", "adaptive");
        QCOMPARE(full.json().value("model"), QStringLiteral("m"));
        QCOMPARE(full.json().size(), 3);
        // A JSON null for model decodes the same as a missing key.
        QCOMPARE(decodeJson<ModelSelection>(R"({"model":null,"effort":"low"})"), selection(nullptr, "low"));
        QCOMPARE(decodeJson<ModelSelection>(QJsonDocument(full.toJson()).toJson()), full);
        // A number where a string belongs throws DecodingError instead of being read as absent.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<ModelSelection>(R"({"model":3})"));
    }

    // An empty catalog still needs both models and selection, and decodes with complete, stale and
    // note unset.
    void catalogDecoding()
    {
        const auto empty = decodeJson<ModelCatalog>(R"({"models":[],"selection":{}})");
        QVERIFY(empty.models.isEmpty());
        QCOMPARE(empty.selection, ModelSelection{});
        QVERIFY(!empty.complete && !empty.stale && !empty.note);
        // A catalog without selection is refused, and so is one whose selection is null.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<ModelCatalog>(R"({"models":[]})"));
        QVERIFY_THROWS_EXCEPTION(DecodingError,
                                 decodeJson<ModelCatalog>(R"({"models":[],"selection":null})"));
        // This entry has no adaptive field, and it is refused, while the next entry, which has
        // one, decodes.
        QVERIFY_THROWS_EXCEPTION(
            DecodingError,
            decodeJson<ModelCatalog>(
                R"({"models":[{"value":"m","name":"M","efforts":[],"off":false}],"selection":{}})"));
        const auto aliased = decodeJson<ModelCatalog>(
            R"({"models":[{"value":"m","name":"M","efforts":[],"adaptive":false,"off":true,"ids":{"low":"m-low"}}],)"
            R"("selection":{"model":"m"},"complete":true,"note":"usedHere"})");
        QCOMPARE(aliased.models.first().ids->value("low"), QStringLiteral("m-low"));
        // An entry with no source has no tag.
        QVERIFY(!aliased.models.first().tag());
        QCOMPARE(aliased.note, std::optional<QString>("usedHere"));
        // The local record form decodes back to the same list.
        QCOMPARE(decodeJson<ModelCatalog>(QJsonDocument(aliased.toJson()).toJson()), aliased);
        ModelChoice tagged = choice("m");
        tagged.source = QStringLiteral("api");
        // The tag is the source in upper case, so "api" becomes "API".
        QCOMPARE(tagged.tag(), std::optional<QString>("API"));
    }

    // On the wire, ask travels as "default". The case name "ask" and a capitalised "Full" are
    // refused, and every case round-trips.
    void permissionWireValues()
    {
        QCOMPARE(permissionmode::rawValue(PermissionMode::ask), QStringLiteral("default"));
        QCOMPARE(permissionmode::fromRawValue("default"), std::optional(PermissionMode::ask));
        QVERIFY(!permissionmode::fromRawValue("ask"));
        QVERIFY(!permissionmode::fromRawValue("Full"));
        for (PermissionMode mode : permissionmode::allCases)
            QCOMPARE(permissionmode::fromRawValue(permissionmode::rawValue(mode)), std::optional(mode));
        // The Chinese title, which depends on the language set in init.
        QCOMPARE(permissionmode::title(PermissionMode::full), QStringLiteral("完全放行"));
    }

    // supported turns the host's optional flag map into the modes offered, in a fixed order.
    void supportedModes_data()
    {
        QTest::addColumn<Flags>("flags");
        QTest::addColumn<QList<PermissionMode>>("expected");
        using P = PermissionMode;
        // With no map, or an empty one, acceptEdits and plan are offered.
        QTest::newRow("none") << Flags() << modes({P::acceptEdits, P::plan});
        QTest::newRow("empty") << std::optional(QMap<QString, bool>()) << modes({P::acceptEdits, P::plan});
        // Once permissionFull is listed, only the flags set true count, so here only ask is
        // offered.
        QTest::newRow("full false, default true")
            << std::optional(QMap<QString, bool>{{"permissionFull", false}, {"permissionDefault", true}})
            << modes({P::ask});
        // With every flag true, all five modes come back in the order ask, acceptEdits, plan,
        // auto, full.
        QTest::newRow("full listed, all true")
            << std::optional(QMap<QString, bool>{{"permissionFull", true},
                                                 {"permissionDefault", true},
                                                 {"permissionAcceptEdits", true},
                                                 {"planMode", true},
                                                 {"permissionAuto", true}})
            << modes({P::ask, P::acceptEdits, P::plan, P::auto_, P::full});
        // permissionFull listed as false with nothing else set offers no mode at all.
        QTest::newRow("full listed alone false: nothing")
            << std::optional(QMap<QString, bool>{{"permissionFull", false}}) << QList<PermissionMode>();
        // Without permissionFull, planMode false removes plan from the default pair, while true
        // keeps it.
        QTest::newRow("plan off") << std::optional(QMap<QString, bool>{{"planMode", false}})
                                  << modes({P::acceptEdits});
        QTest::newRow("plan on") << std::optional(QMap<QString, bool>{{"planMode", true}})
                                 << modes({P::acceptEdits, P::plan});
    }
    void supportedModes()
    {
        QFETCH(Flags, flags);
        QFETCH(QList<PermissionMode>, expected);
        QCOMPARE(permissionmode::supported(flags), expected);
    }

    // For each offered list, fallback gives the mode chosen from it and notice gives the mode to
    // tell the user about. In these rows notice equals the fallback whenever that is neither ask
    // nor acceptEdits, and is empty otherwise.
    void modeHelpers_data()
    {
        QTest::addColumn<QList<PermissionMode>>("list");
        QTest::addColumn<PermissionMode>("fallback");
        QTest::addColumn<std::optional<PermissionMode>>("notice");
        using P = PermissionMode;
        using N = std::optional<PermissionMode>;
        // An empty list falls back to acceptEdits with no notice.
        QTest::newRow("empty") << QList<PermissionMode>() << P::acceptEdits << N();
        QTest::newRow("plan, full") << modes({P::plan, P::full}) << P::full << N(P::full);
        QTest::newRow("ask, plan") << modes({P::ask, P::plan}) << P::ask << N();
        // With both acceptEdits and auto offered, auto is chosen and noticed.
        QTest::newRow("acceptEdits, auto") << modes({P::acceptEdits, P::auto_}) << P::auto_ << N(P::auto_);
        QTest::newRow("acceptEdits, plan") << modes({P::acceptEdits, P::plan}) << P::acceptEdits << N();
        QTest::newRow("plan alone") << modes({P::plan}) << P::plan << N(P::plan);
        QTest::newRow("full, plan") << modes({P::full, P::plan}) << P::full << N(P::full);
        QTest::newRow("auto, plan") << modes({P::auto_, P::plan}) << P::auto_ << N(P::auto_);
    }
    void modeHelpers()
    {
        QFETCH(QList<PermissionMode>, list);
        QFETCH(PermissionMode, fallback);
        QFETCH(std::optional<PermissionMode>, notice);
        QCOMPARE(permissionmode::fallback(list), fallback);
        QCOMPARE(permissionmode::notice(list), notice);
    }

    // clamp fits a wanted mode into the offered list, or returns no mode.
    void clamp_data()
    {
        QTest::addColumn<PermissionMode>("wanted");
        QTest::addColumn<QList<PermissionMode>>("list");
        QTest::addColumn<std::optional<PermissionMode>>("expected");
        using P = PermissionMode;
        using N = std::optional<PermissionMode>;
        // full is not offered, so ask is returned.
        QTest::newRow("full into ask, plan") << P::full << modes({P::ask, P::plan}) << N(P::ask);
        // plan is not offered alongside ask and acceptEdits, and no mode is returned.
        QTest::newRow("plan into ask, acceptEdits") << P::plan << modes({P::ask, P::acceptEdits}) << N();
        // A wanted mode that is offered comes back as itself.
        QTest::newRow("auto into everything")
            << P::auto_ << modes({P::full, P::auto_, P::plan}) << N(P::auto_);
        // acceptEdits with only full and plan offered gives plan, not full.
        QTest::newRow("acceptEdits into plan, full")
            << P::acceptEdits << modes({P::full, P::plan}) << N(P::plan);
    }
    void clamp()
    {
        QFETCH(PermissionMode, wanted);
        QFETCH(QList<PermissionMode>, list);
        QFETCH(std::optional<PermissionMode>, expected);
        QCOMPARE(permissionmode::clamp(wanted, list), expected);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

} // namespace testmodelselection

// A GUI-less main, since no widgets are built.
QTEST_GUILESS_MAIN(testmodelselection::TestModelSelection)
#include "TestModelSelection.moc"
