// The model controls' loading of the host's model list: the three attempts
// after 0, 2 and 5 seconds, the remembered lists with their negative caching,
// the gone-model alert, and lists that belong to another account or editor.
#include "../workspace/HostFixture.h"
#include "Await.h"
#include "ModelControlsFixtures.h"
#include "compose/ModelControlsModel.h"
#include "compose/core/ModelListMemory.h"
#include "storage/LocalRecords.h"

#include <QSignalSpy>
#include <QTest>

namespace testmodelcontrols {

using namespace hostfixture;

namespace {
// Sends the given settings to the host with a PUT to models/settings and fails the calling test
// unless the answer's ok field is true. Because QCOMPARE only returns from this helper, the
// caller's body still runs after a failed write, with the failure already recorded.
void setModels(StandInHost &host, const QJsonObject &settings)
{
    QCOMPARE(host.call("PUT", QStringLiteral("models/settings"), settings).value("ok").toBool(), true);
}
} // namespace

// Each slot builds its own fixtures, and init and cleanup give every test a fresh environment set
// to Chinese. The expected alert and note texts below depend on that language.
class TestModelControls : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new environment for each test, so a language or setting changed in one test cannot
        // carry into the next.
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
    }
    void cleanup() { m_env.reset(); }

    // Checks that a missing list is remembered as missing: the disk is read once per key, and a
    // later remember replaces the remembered absence.
    void rememberedListsCacheAbsence()
    {
        TemporaryHome home;
        ModelListMemory memory;
        QVERIFY(!memory.list("h/a"));
        // The second lookup of the absent key is answered from memory, which is why the read count
        // below is 1 and not 2.
        QVERIFY(!memory.list("h/a"));
        QCOMPARE(memory.diskReads(), 1);
        ModelCatalog list;
        list.models = {choice("m", "M")};
        // remember has to override the cached absence, otherwise the lookup on the next line would
        // still return nothing.
        memory.remember(list, "h/a");
        QCOMPARE(memory.list("h/a"), std::optional(list));
        // A new run reads the record from disk.
        ModelListMemory nextRun;
        QCOMPARE(nextRun.list("h/a"), std::optional(list));
        // A fresh instance starts with nothing in memory, so its single read shows that the first
        // instance wrote the record to disk.
        QCOMPARE(nextRun.diskReads(), 1);
    }

    // When the disk write fails, the list must still be served from memory for the rest of the
    // run.
    void rememberedInMemoryWhenTheDiskRefuses()
    {
        TemporaryHome home;
        // The records folder cannot be made: a file stands where it should be.
        const QString support = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/VirureVOR");
        // An empty file is made at the path where the records folder would go, so that folder
        // cannot be created and LocalRecords cannot write.
        QVERIFY(QDir().mkpath(support));
        QFile blocker(support + QStringLiteral("/PrivateRecords"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ModelCatalog list;
        list.models = {choice("m", "M")};
        ModelListMemory memory;
        memory.remember(list, "h/b");
        QVERIFY(!LocalRecords::readBytes("model-lists", "h/b")); // the write did fail
        // Memory answers with the list even though the disk holds nothing for this key.
        QCOMPARE(memory.list("h/b"), std::optional(list));
    }

    // ---- with the stand-in host

    void loadsAndRemembersTheList()
    {
        // The model loads only once it is made active: setActive(true) starts the GET and
        // loadFinished marks its end.
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        ModelListMemory lists;
        ModelControlsModel model(f.workspace, inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        QCOMPARE(f.host.requestCount("GET models"), 0); // nothing while the window is inactive
        model.setActive(true);
        QVERIFY(finished.wait());
        const ModelControlsView view = model.view();
        QVERIFY(view.catalog);
        // With no settings written, the fixture's host serves five entries with "default" as the
        // current model, and tags are shown.
        QCOMPARE(view.catalog->models.size(), 5);
        QCOMPARE(view.currentModel->value, QStringLiteral("default"));
        QVERIFY(view.showsTags);
        // The loaded list is stored under the key derived from the model's inputs, the same key a
        // later lookup uses.
        QCOMPARE(lists.list(modelcontrols::listKey(model.inputs())), view.catalog);
        // The workspace had no choice of its own: nothing is stored.
        QVERIFY(!f.workspace.modelSelection());
        // Becoming active again loads again; the refresh asks once for a fresh list.
        model.setActive(false);
        model.setActive(true);
        QVERIFY(finished.wait());
        // Two GET requests, one per activation, so going inactive and active again fetches anew
        // instead of relying only on the remembered list.
        QCOMPARE(f.host.requestCount("GET models"), 2);
        model.requestRefresh();
        QVERIFY(finished.wait());
        // After requestRefresh, the state's refreshed marker equals its request marker, which
        // shows that the refresh request was answered.
        QCOMPARE(model.state().refreshed, model.state().request);
    }

    // Each row sets how many model requests the host fails before it answers, and whether the load
    // as a whole should fail. With three attempts in all, three failures leave no attempt that
    // succeeds.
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
        // The failures setting makes the host fail that many model requests in a row.
        setModels(f.host, {{"failures", failures}});
        ModelListMemory lists;
        ModelControlsModel model(f.workspace, inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        // The pauses the model asks the clock for before its second and third attempts; the first
        // attempt has none.
        const QList<double> pauses{2, 5};
        // For each failure that still has a retry, the loop waits until the model sleeps on the
        // fixture's clock, checks the requested pause and that no load has finished, then advances
        // the clock by that pause. Example: failures 2 runs twice, advancing 2 and then 5 seconds.
        for (int i = 0; i < std::min(failures, 2); ++i) {
            // The 30000 ms timeout is real time for the event loop. The fixture clock moves only
            // when advance is called.
            QTRY_COMPARE_WITH_TIMEOUT(f.clock.sleepers(), 1, 30000);
            QCOMPARE(f.clock.requestedSleeps().last(), pauses.at(i));
            QVERIFY(finished.isEmpty());
            f.clock.advance(pauses.at(i));
        }
        // The spy may already have caught loadFinished while the loop ran, so waiting is only
        // needed when it is still empty.
        QVERIFY(finished.count() > 0 || finished.wait());
        // Attempts stop at three: failures 1 gives 2 requests, 2 gives 3, and 3 also gives 3.
        QCOMPARE(f.host.requestCount("GET models"), std::min(failures + 1, 3));
        // One sleep per retry and none after the last attempt. For example, failures 3 gives [2,
        // 5] and failures 1 gives [2].
        QCOMPARE(f.clock.requestedSleeps(), pauses.mid(0, std::min(failures, 2)));
        QCOMPARE(model.state().error.has_value(), fails);
        QCOMPARE(model.view().catalog.has_value(), !fails);
        if (!fails)
            return;
        // The error and the list note are the Chinese messages for a host whose model options
        // could not be read; the note adds that the chosen model stays as it is.
        QCOMPARE(*model.state().error, QStringLiteral("暂时读不到主机的模型选项"));
        QCOMPARE(model.view().listNote, std::optional<QString>("暂时读不到模型列表，已选的模型不变"));
        // When the host answers again, the list loads once more.
        await(f.workspace.refreshInfo());
        QVERIFY(finished.wait());
        QVERIFY(!model.state().error);
        QVERIFY(model.view().catalog);
    }

    // A list the host marks stale is shown, but it is neither stored nor used to judge the
    // remembered selection.
    void aStaleListIsShownButNotRemembered()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        // The host serves a stale list with atlas-2 removed from it.
        setModels(f.host, {{"stale", true}, {"remove", QJsonArray{"atlas-2"}}});
        WorkspaceTestAccess::setInfo(f.workspace, fixtures::info(f.info));
        // The remembered selection names the removed model, so a list that was not stale would
        // report it as gone.
        f.workspace.rememberModel(selection("atlas-2", "xhigh"));
        ModelListMemory lists;
        ModelControlsModel model(f.workspace, inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        QVERIFY(finished.wait());
        QVERIFY(model.view().catalog);
        // Nothing is stored under the inputs' key, so a stale list never takes the place of a
        // stored one.
        QVERIFY(!lists.list(modelcontrols::listKey(model.inputs())));
        // Not judged against a list that may be outdated.
        QCOMPARE(f.workspace.modelSelection(), std::optional(selection("atlas-2", "xhigh")));
        QVERIFY(!model.state().goneModel);
        QCOMPARE(model.view().listNote, std::optional<QString>("暂时读不到模型列表，已选的模型不变"));
    }

    // A remembered model that a complete list no longer offers is reported once and dropped from
    // the workspace's selection. After the alert is dismissed, the same key never raises it again.
    void aRemovedModelIsNoticedOnceAndNeverSent()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        // The selection is remembered before the model is built, so the first load checks it.
        f.workspace.rememberModel(selection("atlas-2-mini", "low"));
        setModels(f.host, {{"remove", QJsonArray{"atlas-2-mini"}}});
        ModelListMemory lists;
        ModelControlsModel model(f.workspace, inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        QVERIFY(finished.wait());
        QCOMPARE(model.state().goneModel, std::optional<QString>("atlas-2-mini"));
        // What the next prompt carries under "selection" no longer names it.
        QCOMPARE(f.workspace.modelSelection(), std::optional(ModelSelection{}));
        // An empty selection encodes to an empty JSON object, so no model field goes out with the
        // prompt.
        QVERIFY(f.workspace.modelSelection()->toJson().isEmpty());
        // goneMessage puts the model's name into the Chinese alert, which says the CLI default is
        // used instead.
        QCOMPARE(
            modelcontrols::goneMessage(model.state().goneModel),
            QStringLiteral("这个 CLI 不再提供「atlas-2-mini」，已改用 CLI 默认。可以在模型菜单里另选一个。"));
        model.dismissGone();
        QVERIFY(!model.state().goneModel);
        // The same key never raises it again, even when the host still names it.
        setModels(f.host, {{"remove", QJsonArray{"atlas-2-mini"}},
                           {"selection", QJsonObject{{"model", "atlas-2-mini"}}}});
        // Remembering the removed model again, with the host's own selection also naming it,
        // recreates the situation of the first load.
        f.workspace.rememberModel(selection("atlas-2-mini"));
        model.requestRefresh();
        QVERIFY(finished.wait());
        // This time no alert is raised, yet the selection is still reset to empty, so the model is
        // dropped without a second notice.
        QVERIFY(!model.state().goneModel);
        QCOMPARE(f.workspace.modelSelection(), std::optional(ModelSelection{}));
    }

    // When only the host's selection names a removed model, the alert is raised but nothing is
    // written to the workspace.
    void aHostSelectionThatIsGoneIsOnlyReported()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        setModels(f.host, {{"remove", QJsonArray{"brisk"}}, {"selection", QJsonObject{{"model", "brisk"}}}});
        ModelListMemory lists;
        ModelControlsModel model(f.workspace, inputsFor(f.saved), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        QVERIFY(finished.wait());
        QCOMPARE(model.state().goneModel, std::optional<QString>("brisk"));
        // The workspace had no selection of its own and still has none, not even an empty one.
        QVERIFY(!f.workspace.modelSelection());
    }

    void aListForAnotherAccountIsDropped()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        ModelListMemory lists;
        // The account "a2" differs from the one the workspace shows, so the loaded list is neither
        // shown nor kept.
        ModelControlsModel model(f.workspace, inputsFor(f.saved, QStringLiteral("a2")), lists);
        QSignalSpy finished(&model, &ModelControlsModel::loadFinished);
        model.setActive(true);
        QVERIFY(finished.wait());
        QVERIFY(!model.view().catalog);
        QVERIFY(!lists.list(modelcontrols::listKey(model.inputs())));
        // Choices for an account the workspace does not show are not stored.
        model.remember(selection("atlas-2"));
        QVERIFY(!f.workspace.modelSelection());
    }

    // Two models that must never load: one whose inputs are marked as an editor, and one built
    // with an empty account.
    void noLoadWithoutAccountOrForAnEditor()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        ModelControlsInputs editor = inputsFor(f.saved);
        editor.editor = true;
        ModelListMemory lists;
        ModelControlsModel managed(f.workspace, editor, lists);
        managed.setActive(true);
        // An empty QString as the account gives inputs that belong to no account.
        ModelControlsModel nobody(f.workspace, inputsFor(f.saved, QString()), lists);
        nobody.setActive(true);
        QVERIFY(!managed.loading() && !nobody.loading());
        // Neither model has a mode notice, since neither loaded anything.
        QVERIFY(!managed.state().modeNotice && !nobody.state().modeNotice);
        managed.remember(selection("atlas-2"));
        QVERIFY(!f.workspace.modelSelection());
        // No GET models reached the host from either model, even though both were made active.
        QCOMPARE(f.host.requestCount("GET models"), 0);
    }

private:
    // The per-test environment, created in init and released in cleanup.
    std::unique_ptr<TestEnvironment> m_env;
};

} // namespace testmodelcontrols

// A GUI-less test main, since these tests create no widgets.
QTEST_GUILESS_MAIN(testmodelcontrols::TestModelControls)
#include "TestModelControls.moc"
