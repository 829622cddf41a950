// The handoff, export and import sheets' state against the stand-in host,
// which offers the accounts "demo" and "demo-b" (and the switched-off
// "demo-off", whose handoffs fail when they settle). Time runs on a manual
// clock, moved whenever a settle wait sleeps.
#include "Await.h"
#include "SharedHaptics.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "HandoffSheetsWorld.h"
#include "handoff/core/ExportSheetModel.h"
#include "handoff/core/HandoffSheetModel.h"
#include "handoff/core/ImportSheetModel.h"
#include "handoff/core/HandoffTalk.h"
#include "platform/Clock.h"
#include "text/Localization.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTest>

namespace testhandoffsheetmodels {

namespace {
struct Opened
{
    int count = 0;
    std::optional<QString> session;
    QString account;
    std::optional<QString> cwd;
    std::optional<QString> title;
};

QCoro::Task<> recordOpened(Opened *opened, std::optional<QString> session, QString account,
                           std::optional<QString> cwd, std::optional<QString> title)
{
    ++opened->count;
    opened->session = std::move(session);
    opened->account = std::move(account);
    opened->cwd = std::move(cwd);
    opened->title = std::move(title);
    co_return;
}

} // namespace

class TestHandoffSheetModels final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};
    ManualClock m_clock;
    Clock *m_previous = nullptr;
    std::unique_ptr<StandInHost> m_host;
    Conversation m_session;
    Opened m_opened;
    std::optional<QString> m_requested;
    QList<Conversation> m_sessions;
    QList<LibraryProject> m_projects;

    std::shared_ptr<handoffworld::Environment> environment()
    {
        SavedHost host;
        host.pairing = m_host->pairing();
        auto env = std::make_shared<handoffworld::Environment>(host, nullptr);
        env->listAccounts = [] {
            return QList<Account>{handoffworld::account("demo", "Demo"), handoffworld::account("demo-b", "Work")};
        };
        env->currentAccount = [] { return std::optional<Account>(handoffworld::account("demo", "Demo")); };
        env->rememberedMode = [](const QString &) { return QStringLiteral("default"); };
        env->opened = [this](std::optional<QString> session, QString account, std::optional<QString> cwd,
                          std::optional<QString> title) {
            return recordOpened(&m_opened, std::move(session), std::move(account), std::move(cwd),
                                std::move(title));
        };
        env->localSessions = [this] { return m_sessions; };
        env->localProjects = [this] { return m_projects; };
        env->requestedSession = [this] { return m_requested; };
        return env;
    }

    // Lets the event loop run and moves the clock past every sleep until
    // `done` holds.
    bool driveUntil(const std::function<bool()> &done, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            if (!QTest::qWaitFor([&] { return done() || m_clock.sleepers() > 0; },
                                 int(std::max<qint64>(1, deadline.remainingTime()))))
                return done();
            if (!done())
                m_clock.advance(HandoffTalk::settleInterval);
        }
        return true;
    }

    void settings(const QJsonObject &values) { QVERIFY(handoffworld::testSettings(*m_host, values)); }

    QJsonObject lastPost() { return m_host->lastBody(QStringLiteral("POST union-talk")); }

private slots:
    void initTestCase()
    {
        m_previous = Clock::setShared(&m_clock);
        m_host = std::make_unique<StandInHost>(handoffworld::twoAccountHost());
        const std::optional<QString> session = handoffworld::startConversation(*m_host, m_env.tempPath());
        QVERIFY(session);
        m_session.id = *session;
        m_session.accountId = QStringLiteral("demo");
        m_session.title = QStringLiteral("修复登录");
        m_session.preview = QStringLiteral("最后一句");
        m_session.cwd = m_env.tempPath();
    }
    void init()
    {
        m_opened = Opened{};
        m_requested.reset();
        m_sessions.clear();
        m_projects.clear();
    }
    void cleanup()
    {
        m_host->resetTestState();
        settings({{"failure", QJsonObject()},
                  {"startingForever", false},
                  {"extraSessions", QJsonArray()},
                  {"emptyProjects", QJsonArray()}});
    }
    void cleanupTestCase()
    {
        m_host.reset();
        Clock::setShared(m_previous);
    }

    // Before the host answers the sheet holds a choice and a brief of its
    // own; sending that untouched brief is the one-step handoff.
    void handoffSeededBriefGoesSeamless()
    {
        HandoffSheetModel model(environment(), m_session, QStringLiteral("  接着改  "), std::nullopt);
        QSignalSpy opened(&model, &HandoffSheetModel::opened);
        // No checkpoint yet: the host's prepare never answers in time.
        m_host->injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "union-talk"}, {"status", 500}}});
        await(model.prepare());
        QCOMPARE(model.selectedAccountId(), QStringLiteral("demo-b"));
        QCOMPARE(model.nextInstruction(), QStringLiteral("接着改"));
        QCOMPARE(model.handoffMarkdown(), handoffsheet::localBrief(m_session));
        QCOMPARE(model.error(), std::nullopt); // a failed prepare shows nothing
        QVERIFY(model.canSubmit());
        const QString requestId = model.handoffRequestID();
        (void)model.submit();
        QVERIFY(model.submitting());
        QCOMPARE(model.handoffPhase(), HandoffPhase::exporting);
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        QCOMPARE(opened.count(), 1);
        const QJsonObject body = lastPost();
        QCOMPARE(body.value("action").toString(), QStringLiteral("seamless"));
        QCOMPARE(body.value("requestId").toString(), requestId);
        QCOMPARE(body.value("nextInstruction").toString(), QStringLiteral("接着改"));
        QCOMPARE(body.value("targetAccountId").toString(), QStringLiteral("demo-b"));
        QCOMPARE(m_opened.count, 1);
        QCOMPARE(m_opened.account, QStringLiteral("demo-b"));
        QVERIFY(m_opened.session && !m_opened.session->isEmpty());
        QCOMPARE(m_opened.title, std::optional<QString>(m_session.title));
        QCOMPARE(m_opened.cwd, m_session.cwd);
    }

    // Once the host's brief is in, the handoff carries it ("submit"), and
    // the host's candidates replace the seeded ones while the seeded choice
    // stays.
    void handoffWithTheHostsBriefSubmits()
    {
        HandoffSheetModel model(environment(), m_session, QString(), std::nullopt);
        await(model.prepare());
        QVERIFY(model.prepId());
        QCOMPARE(model.placeholderMarkdown(), QString());
        QVERIFY(model.handoffMarkdown().startsWith(QStringLiteral("# 接力简报")));
        QVERIFY(std::any_of(model.candidates().cbegin(), model.candidates().cend(),
                            [](const HandoffCandidateAccount &c) { return c.accountId == u"demo-off"; }));
        QCOMPARE(model.selectedAccountId(), QStringLiteral("demo-b"));
        model.setHandoffMarkdown(model.handoffMarkdown() + QStringLiteral("\n补充"));
        (void)model.submit();
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        const QJsonObject body = lastPost();
        QCOMPARE(body.value("action").toString(), QStringLiteral("submit"));
        QVERIFY(body.value("handoffMarkdown").toString().endsWith(QStringLiteral("补充")));
        QCOMPARE(body.value("prepId").toString(), *model.prepId());
        QCOMPARE(body.value("prompt").toString(), QString());
        QCOMPARE(m_opened.count, 1);
    }

    // A brief that arrives while the editor is open leaves the user's text
    // and the local placeholder alone.
    void handoffPrepareWhileEditingKeepsTheText()
    {
        HandoffSheetModel model(environment(), m_session, QString(), std::nullopt);
        model.pressEdit();
        QVERIFY(model.editingContext() && model.previewExpanded());
        await(model.prepare());
        QCOMPARE(model.handoffMarkdown(), handoffsheet::localBrief(m_session));
        QCOMPARE(model.placeholderMarkdown(), model.handoffMarkdown());
        model.pressToggle(); // "完成": editing ends, still expanded
        QVERIFY(!model.editingContext() && model.previewExpanded());
        model.pressToggle();
        QVERIFY(!model.previewExpanded());
        model.setHandoffMarkdown(QString(" \n "));
        QVERIFY(!model.canSubmit());
    }

    // The host reported the handoff failed: a card, the target marked, a new
    // request id. A dropped connection: an error line and the same id, so the
    // retry is recognised as the same handoff.
    void handoffFailuresAndRequestIds()
    {
        SharedHaptics haptics;
        HandoffSheetModel model(environment(), m_session, QString(), std::nullopt);
        await(model.prepare());
        const QString before = model.handoffRequestID();
        model.tapCandidate(QStringLiteral("demo-off"));
        QCOMPARE(haptics.haptics.played().size(), 1);
        QCOMPARE(haptics.haptics.played().first().kind, HapticKind::selection);
        const QString offId = model.handoffRequestID();
        QVERIFY(offId != before);
        model.tapCandidate(QStringLiteral("demo-off")); // already chosen: no feedback, same id
        QCOMPARE(haptics.haptics.played().size(), 1);
        QCOMPARE(model.handoffRequestID(), offId);
        (void)model.submit();
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        QVERIFY(model.handoffFailure());
        QCOMPARE(model.failedTargets().value("demo-off"), model.handoffFailure()->title);
        QVERIFY(model.handoffFailure()->title.contains(QStringLiteral("Claude Code")));
        QCOMPARE(model.error(), std::nullopt);
        QVERIFY(model.handoffRequestID() != offId);
        QCOMPARE(m_opened.count, 0);

        model.setSelectedAccountId(QStringLiteral("demo-b"));
        const QString id = model.handoffRequestID();
        m_host->injectFaults(QJsonArray{
            QJsonObject{{"method", "POST"}, {"path", "union-talk"}, {"drop", true}, {"afterHandler", true}}});
        (void)model.submit();
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        QVERIFY(model.error());
        QCOMPARE(model.handoffFailure(), std::nullopt);
        QCOMPARE(model.handoffRequestID(), id);
        QCOMPARE(model.failedTargets().size(), 1);
        // The retry repeats the id; the host answers with the handoff it
        // already started.
        (void)model.submit();
        QVERIFY(!model.error());
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        QCOMPARE(lastPost().value("requestId").toString(), id);
        QCOMPARE(m_opened.count, 1);
    }

    // A handoff the host keeps "starting": the user can stop the wait, and
    // left alone the wait ends at its deadline with an error line.
    void handoffWaitEndsByStopOrDeadline()
    {
        settings({{"startingForever", true}});
        HandoffSheetModel model(environment(), m_session, QString(), std::nullopt);
        await(model.prepare());
        (void)model.submit();
        QVERIFY(driveUntil([&] { return model.handoffPhase() == HandoffPhase::waiting; }));
        model.stop();
        QVERIFY(!model.submitting());
        QCOMPARE(model.error(), std::nullopt);
        // The stopped wait's last sleep ends without touching the sheet.
        m_clock.advance(HandoffTalk::settleInterval);
        QVERIFY(QTest::qWaitFor([&] { return m_clock.sleepers() == 0; }, 10000));
        QCOMPARE(m_opened.count, 0);

        const QString id = model.handoffRequestID();
        (void)model.submit();
        QVERIFY(driveUntil([&] { return !model.submitting(); }, 60000));
        QVERIFY(model.error());
        QVERIFY(model.error()->contains(QStringLiteral("超时")));
        QCOMPARE(model.handoffFailure(), std::nullopt);
        QCOMPARE(model.handoffRequestID(), id);
    }

    void handoffLongFlag_data()
    {
        QTest::addColumn<qint64>("turns");
        QTest::addColumn<bool>("longAtStart");
        QTest::newRow("19 turns") << qint64(19) << false;
        QTest::newRow("20 turns") << qint64(20) << true;
    }
    void handoffLongFlag()
    {
        QFETCH(qint64, turns);
        Conversation session = m_session;
        session.userTurns = turns;
        HandoffSheetModel model(environment(), session, QString(), std::nullopt);
        await(model.prepare());
        (void)model.submit();
        QTEST(model.handoffIsLong(), "longAtStart");
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
    }

    // One export serves every format; the default target is chosen and the
    // request id renewed before any import.
    void exportLoadsOnce()
    {
        ExportSheetModel model(environment(), m_session, std::nullopt);
        const QString initialId = model.handoffRequestID();
        const int before = m_host->requestCount(QStringLiteral("GET union-talk"));
        await(model.load());
        QCOMPARE(model.selectedTargetAccountId(), QStringLiteral("demo-b"));
        QVERIFY(model.handoffRequestID() != initialId);
        QVERIFY(!model.loading());
        QVERIFY(model.bundle());
        QCOMPARE(model.activeContent(), model.bundle()->handoffMarkdown);
        model.setFormat(exportsheet::Format::bundle);
        QCOMPARE(model.activeContent(), model.bundle()->rawJSONString());
        model.setFormat(exportsheet::Format::transcript);
        QVERIFY(model.activeContent().contains(QStringLiteral("hello")));
        QCOMPARE(m_host->requestCount(QStringLiteral("GET union-talk")), before + 1);
        QString copied;
        model.copy([&](const QString &text) { copied = text; });
        QVERIFY(model.copied());
        QCOMPARE(copied, model.activeContent());
        QCOMPARE(model.title(), QStringLiteral("导出对话…"));
        QCOMPARE(ExportSheetModel(environment(), m_session, QStringLiteral("t")).title(),
                 QStringLiteral("导出至此消息…"));
    }

    // A failed direct import shows above the preview and the loaded export
    // stays; the next import clears it and repeats the request id. A handoff
    // failure names the account the import started with.
    void exportDirectImport()
    {
        ExportSheetModel model(environment(), m_session, std::nullopt);
        await(model.load());
        const QString id = model.handoffRequestID();
        m_host->injectFaults(QJsonArray{
            QJsonObject{{"method", "POST"}, {"path", "union-talk"}, {"drop", true}, {"afterHandler", true}}});
        (void)model.exportAndDirectlyImport();
        QVERIFY(driveUntil([&] { return !model.seamlessSubmitting(); }));
        QVERIFY(model.importError());
        QVERIFY(model.bundle());
        QCOMPARE(model.error(), std::nullopt);
        QCOMPARE(model.handoffRequestID(), id);
        (void)model.exportAndDirectlyImport();
        QCOMPARE(model.importError(), std::nullopt);
        QVERIFY(driveUntil([&] { return !model.seamlessSubmitting(); }));
        QCOMPARE(lastPost().value("requestId").toString(), id);
        QCOMPARE(lastPost().value("cwd").toString(), *m_session.cwd);
        QCOMPARE(m_opened.count, 1);
        QCOMPARE(m_opened.account, QStringLiteral("demo-b"));
    }

    void exportHandoffFailureNamesTheStartingAccount()
    {
        settings({{"failure", QJsonObject{{"code", "quota"}, {"message", "额度用完"}}}});
        const std::shared_ptr<handoffworld::Environment> env = environment();
        env->listAccounts = [] {
            Account api = handoffworld::account("demo", "Models");
            api.api = Account::API{};
            return QList<Account>{handoffworld::account("demo-b", "Work"), api};
        };
        ExportSheetModel model(env, m_session, std::nullopt);
        await(model.load());
        QCOMPARE(model.selectedTargetAccountId(), QStringLiteral("demo-b"));
        const QString id = model.handoffRequestID();
        (void)model.exportAndDirectlyImport();
        QCOMPARE(model.importTargetName(), QStringLiteral("Claude Code"));
        // Choosing another account while it runs changes the button, not
        // the running import.
        model.setSelectedTargetAccountId(QStringLiteral("demo"));
        QCOMPARE(model.targetEngineName(), QStringLiteral("API"));
        QVERIFY(driveUntil([&] { return !model.seamlessSubmitting(); }));
        QCOMPARE(lastPost().value("targetAccountId").toString(), QStringLiteral("demo-b"));
        QCOMPARE(lastPost().value("requestId").toString(), id);
        QVERIFY(model.handoffFailure());
        QVERIFY(model.handoffFailure()->title.contains(QStringLiteral("Claude Code")));
        QCOMPARE(model.importTargetName(), QStringLiteral("Claude Code"));
        QVERIFY(model.handoffRequestID() != id);
        QCOMPARE(m_opened.count, 0);
    }

    // The workspace's lists at once, the host's when they come; the
    // conversation the window asked for is the default source and survives
    // the host's list, refreshed by id and account.
    void importSources()
    {
        Conversation other = m_session;
        other.id = QStringLiteral("local-only");
        other.title = QStringLiteral("新对话");
        m_sessions = {other, m_session};
        m_requested = m_session.id;
        m_projects = {LibraryProject{QStringLiteral("/w/site"), QStringLiteral("site"), false}};
        settings({{"extraSessions", QJsonArray{QJsonObject{}, QJsonObject{{"accountId", "demo"},
                                                                          {"id", "odd"},
                                                                          {"userTurns", "many"},
                                                                          {"projectKey", ""},
                                                                          {"cwd", "/w/odd/"}}}}});
        ImportSheetModel model(environment());
        (void)model.loadSources();
        // Before the host answers: local lists, a source and a target.
        QVERIFY(model.loading());
        QCOMPARE(model.sessions().size(), 2);
        QCOMPARE(model.emptyProjects().size(), 1);
        QVERIFY(model.selectedItem());
        QCOMPARE(importsheet::titleOf(*model.selectedItem()), m_session.title);
        QCOMPARE(model.selectedTargetAccountId(), QStringLiteral("demo-b"));
        QVERIFY(!model.showsNoMatch());
        QVERIFY(driveUntil([&] { return !model.loading(); }));
        // The host's list replaces the local one: only the current account's
        // conversations, lenient elements filled in.
        QVERIFY(std::none_of(model.sessions().cbegin(), model.sessions().cend(),
                             [](const auto &s) { return s.id == u"local-only"; }));
        const auto odd = std::find_if(model.sessions().cbegin(), model.sessions().cend(),
                                      [](const auto &s) { return s.id == u"odd"; });
        QVERIFY(odd != model.sessions().cend());
        QCOMPARE(odd->userTurns, std::nullopt);
        QCOMPARE(odd->projectKey, QStringLiteral("odd"));
        // The default element of account "default" is not the current one's.
        QVERIFY(std::none_of(model.sessions().cbegin(), model.sessions().cend(),
                             [](const auto &s) { return s.accountId == u"default"; }));
        const auto *chosen = std::get_if<HandoffSourceSession>(&*model.selectedItem());
        QVERIFY(chosen);
        QCOMPARE(chosen->id, m_session.id);
        QCOMPARE(chosen->accountLabel, QStringLiteral("Demo"));
        // The host listed no empty project: the local one stays.
        QCOMPARE(model.emptyProjects().size(), 1);
        QVERIFY(std::any_of(model.candidates().cbegin(), model.candidates().cend(),
                            [](const auto &c) { return c.accountId == u"demo-off"; }));
    }

    // A chosen conversation the host lists only under another id stays the
    // local record, even when a host conversation has the same title.
    void importKeepsAChoiceTheHostDoesNotName()
    {
        Conversation local = m_session;
        local.id = QStringLiteral("unknown-here");
        local.title = QStringLiteral("新对话");
        m_sessions = {local};
        settings({{"extraSessions",
                   QJsonArray{QJsonObject{{"accountId", "demo"}, {"id", "x"}, {"title", "新对话"}}}}});
        ImportSheetModel model(environment());
        (void)model.loadSources();
        const HandoffItemSelection before = *model.selectedItem();
        QVERIFY(driveUntil([&] { return !model.loading(); }));
        QVERIFY(*model.selectedItem() == before);
    }

    void importSearchAndRows()
    {
        for (int i = 0; i < 60; ++i) {
            Conversation c = m_session;
            c.id = QStringLiteral("c%1").arg(i);
            c.title = QStringLiteral("Login %1").arg(i);
            m_sessions.append(c);
        }
        m_projects = {LibraryProject{"/a/login", "login", false}, LibraryProject{"/b/login", "login", false},
                      LibraryProject{"/c/login", "login", false}};
        // The host lists nothing: the local lists stand.
        // (Retries of the list included.)
        m_host->injectFaults(QJsonArray{
            QJsonObject{{"method", "GET"}, {"path", "union-talk"}, {"status", 500}, {"times", 50}}});
        ImportSheetModel model(environment());
        (void)model.loadSources();
        QVERIFY(driveUntil([&] { return !model.loading(); }));
        QCOMPARE(model.sessions().size(), 60);
        model.setSearchText(QStringLiteral("  LOGIN "));
        QCOMPARE(model.filteredSessions().size(), 60);
        QCOMPARE(model.visibleSessions().size(), 50);
        QCOMPARE(model.filteredEmptyProjects().size(), 3);
        model.setSearchText(QStringLiteral("no such thing"));
        QVERIFY(model.showsNoMatch());
        QCOMPARE(model.error(), std::nullopt);
    }

    void importStepsAndFeedback()
    {
        SharedHaptics haptics;
        ImportSheetModel model(environment()); // nothing chosen, nothing listed
        model.next();
        model.showStepTwo();
        QCOMPARE(model.step(), ImportSheetModel::Step::selectConversation);
        HandoffEmptyProject project;
        project.id = QStringLiteral("demo:/w/site");
        project.accountId = QStringLiteral("demo");
        project.cwd = QStringLiteral("/w/site");
        project.title = QStringLiteral("site");
        const QString before = model.handoffRequestID();
        model.tapSource(project);
        QCOMPARE(haptics.haptics.played().size(), 1);
        QVERIFY(model.handoffRequestID() != before);
        const QString chosen = model.handoffRequestID();
        model.tapSource(project); // the same row again: no feedback, same id
        QCOMPARE(haptics.haptics.played().size(), 1);
        QCOMPARE(model.handoffRequestID(), chosen);
        model.next();
        QCOMPARE(model.step(), ImportSheetModel::Step::selectCLI);
        model.showStepOne();
        QCOMPARE(model.step(), ImportSheetModel::Step::selectConversation);
        model.showStepTwo();
        QCOMPARE(model.step(), ImportSheetModel::Step::selectCLI);
    }

    // An empty project starts the target in its folder: no request id, no
    // settle wait, no session to open, titled after the project.
    void importEmptyProjectHandoff()
    {
        m_projects = {LibraryProject{"/w/site", "site", false}};
        ImportSheetModel model(environment());
        (void)model.loadSources();
        QVERIFY(driveUntil([&] { return !model.loading(); }));
        QVERIFY(std::holds_alternative<HandoffEmptyProject>(*model.selectedItem()));
        model.next();
        (void)model.continueHandoff();
        QCOMPARE(model.handoffPhase(), HandoffPhase::exporting);
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        const QJsonObject body = lastPost();
        QCOMPARE(body.value("action").toString(), QStringLiteral("relayProject"));
        QVERIFY(!body.contains("requestId"));
        QCOMPARE(m_opened.count, 1);
        QCOMPARE(m_opened.session, std::nullopt);
        QCOMPARE(m_opened.cwd, std::optional<QString>("/w/site"));
        QCOMPARE(m_opened.title, std::optional<QString>("site"));
        QCOMPARE(m_opened.account, QStringLiteral("demo-b"));
    }

    // A conversation handoff: failure card and marked row, a new id; an error
    // line keeps the id; then it opens.
    void importConversationHandoff()
    {
        Conversation session = m_session;
        session.userTurns = 20;
        m_sessions = {session};
        ImportSheetModel model(environment());
        (void)model.loadSources();
        QVERIFY(driveUntil([&] { return !model.loading(); }));
        model.next();
        model.tapCandidate(QStringLiteral("demo-off"));
        const QString offId = model.handoffRequestID();
        (void)model.continueHandoff();
        QVERIFY(model.submitting());
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        QVERIFY(model.handoffFailure());
        QCOMPARE(model.failedTargets().value("demo-off"), model.handoffFailure()->title);
        QVERIFY(model.handoffRequestID() != offId);
        QCOMPARE(model.step(), ImportSheetModel::Step::selectCLI);

        model.tapCandidate(QStringLiteral("demo-b"));
        const QString id = model.handoffRequestID();
        m_host->injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "union-talk"}, {"status", 503}}});
        (void)model.continueHandoff();
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        QVERIFY(model.error());
        QCOMPARE(model.handoffFailure(), std::nullopt);
        QCOMPARE(model.handoffRequestID(), id);
        (void)model.continueHandoff();
        QCOMPARE(model.error(), std::nullopt);
        QVERIFY(driveUntil([&] { return !model.submitting(); }));
        QCOMPARE(lastPost().value("requestId").toString(), id);
        QCOMPARE(lastPost().value("action").toString(), QStringLiteral("seamless"));
        QCOMPARE(m_opened.count, 1);
        QCOMPARE(m_opened.account, QStringLiteral("demo-b"));
        QVERIFY(m_opened.session);
    }
};

} // namespace testhandoffsheetmodels

QTEST_GUILESS_MAIN(testhandoffsheetmodels::TestHandoffSheetModels)
#include "TestHandoffSheetModels.moc"
