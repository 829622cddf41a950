/*
 * Pins down the automation rules under the editor, list and detail screens, each test running with
 * a fresh Chinese-language TestEnvironment. Helpers in the anonymous namespace build signed-in
 * accounts, host account records decoded from JSON, and scheduled tasks whose default JSON is
 * overlaid key by key with extra fields. The class's context() hands every test the same
 * six-account pool and host capabilities, which a test then changes in place before calling the
 * AutomationEditorContext, automationeditor, automationlist and automationdetail functions.
 * Data-driven checks pair a _data slot that adds rows with a slot that fetches them.
 */
#include "TestEnvironment.h"
#include "automations/core/AutomationEditorRules.h"
#include "automations/core/AutomationScreenRules.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testautomationrules {

namespace {
// Builds a signed-in account whose label is its id plus " label", so codex-1 reads "codex-1 label"
// in rows and captions; with api set it also gets a provider, which is why api-1 stays eligible
// while claude-1, of the same engine, does not.
Account rulesAccount(const QString &id, const QString &engine, bool api = false)
{
    Account account;
    account.id = id;
    account.label = id + QStringLiteral(" label");
    account.engine = engine;
    account.signedIn = true;
    if (api)
        account.provider = Account::Provider{QStringLiteral("p"), QStringLiteral("Provider"), std::nullopt};
    return account;
}

// Host account records come from JSON; the tests rely on the accountId, available, kind and policy
// keys it decodes.
AutomationAccount rulesRecord(const QByteArray &json)
{
    return decodeJson<AutomationAccount>(json);
}

// Starts from a daily UTC task on codex-1 whose cwd is /home/me/ plus the id, then copies each
// top-level key of extra over it. A key in extra replaces the default whole: a "schedule" in extra
// drops the default daily one entirely.
ScheduledTask rulesTask(const QString &id, bool enabled, const QByteArray &extra = "{}")
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), id},
        {QStringLiteral("accountId"), QStringLiteral("codex-1")},
        {QStringLiteral("cwd"), QStringLiteral("/home/me/") + id},
        {QStringLiteral("schedule"), QJsonObject{{QStringLiteral("type"), QStringLiteral("daily")},
                                                 {QStringLiteral("tz"), QStringLiteral("UTC")}}},
        {QStringLiteral("enabled"), enabled}};
    // With the default "{}" the object is empty and the loop inserts nothing.
    const QJsonObject more = JsonReader::parse(extra).object();
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return ScheduledTask::fromJson(JsonReader(object));
}

// Ids come out in list order, so the QCOMPAREs below check order as well as membership.
QStringList rulesIds(const QList<ScheduledTask> &tasks)
{
    QStringList out;
    for (const ScheduledTask &task : tasks)
        out.append(task.id);
    return out;
}

QStringList rulesIds(const QList<Account> &accounts)
{
    QStringList out;
    for (const Account &account : accounts)
        out.append(account.id);
    return out;
}

// Codex, claude and cursor get all three flags, deepseek only permissionFull; that single flag is
// what makes a deepseek draft start in full mode and always carry a consent hint. The host time
// zone becomes a new draft's zone when none is passed.
HostInfo rulesInfo()
{
    HostInfo info;
    const QMap<QString, bool> all{{QStringLiteral("permissionFull"), true},
                                  {QStringLiteral("permissionAuto"), true},
                                  {QStringLiteral("planMode"), true}};
    info.capabilities = QMap<QString, HostInfo::CapabilityFlags>{
        {QStringLiteral("codex"), all},
        {QStringLiteral("claude"), all},
        {QStringLiteral("cursor"), all},
        {QStringLiteral("deepseek"), {{QStringLiteral("permissionFull"), true}}}};
    info.hostTimeZone = QStringLiteral("Asia/Taipei");
    return info;
}
} // namespace

// QtTest runs init before and cleanup after each test slot, and each data row, so m_env never
// carries localisation state from one test into the next.
class TestAutomationRules : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

    // Pool order matters: eligible() keeps it, and prepared() picks the first offered account.
    // With experimental off, claude-1 and cursor-1 drop out, leaving codex-1 first.
    AutomationEditorContext context() const
    {
        AutomationEditorContext context;
        context.pool = {rulesAccount(QStringLiteral("claude-1"), QStringLiteral("claude")),
                        rulesAccount(QStringLiteral("cursor-1"), QStringLiteral("cursor")),
                        rulesAccount(QStringLiteral("codex-1"), QStringLiteral("codex")),
                        rulesAccount(QStringLiteral("cursor-2"), QStringLiteral("cursor")),
                        rulesAccount(QStringLiteral("deepseek-1"), QStringLiteral("deepseek")),
                        rulesAccount(QStringLiteral("api-1"), QStringLiteral("claude"), true)};
        context.info = rulesInfo();
        return context;
    }

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    // By default the web-signed claude-1 and both cursor accounts are left out, and the notes hold
    // one line per reason even though two cursor accounts share the cursor reason.
    void eligibleAndNotes()
    {
        AutomationEditorContext rules = context();
        QCOMPARE(rulesIds(rules.eligible()), (QStringList{"codex-1", "deepseek-1", "api-1"}));
        // Each reason once, at its first account.
        QCOMPARE(rules.accountNotes(),
                 (QStringList{"通过网页登录的 Claude 账号暂时不能运行定时任务，请改用 API 模型或其他 CLI。",
                              "打开「显示实验性 CLI」后可以选 Cursor。"}));
        rules.experimental = true;
        QCOMPARE(rulesIds(rules.eligible()),
                 (QStringList{"cursor-1", "codex-1", "cursor-2", "deepseek-1", "api-1"}));
        // With experimental CLIs shown only the claude note is left.
        QCOMPARE(rules.accountNotes().size(), 1);
        // An edited task keeps its own account, whatever its verdict.
        rules.task = rulesTask(QStringLiteral("t"), true, R"({"accountId": "claude-1"})");
        QCOMPARE(rulesIds(rules.eligible()).first(), QStringLiteral("claude-1"));
    }

    // Once the host lists any record, a listed account follows its record, so claude-1 becomes
    // offered, and isAPI reads the record's kind before the account's provider.
    void hostRecordsDecideOnceAnyIsListed()
    {
        AutomationEditorContext rules = context();
        rules.hostAccounts = {rulesRecord(R"({"accountId": "claude-1", "available": true, "kind": "api"})")};
        // The host lists claude-1; codex-1 it does not list falls back to the
        // application's rules and stays offered.
        QCOMPARE(rulesIds(rules.eligible()), (QStringList{"claude-1", "codex-1", "deepseek-1", "api-1"}));
        QVERIFY(rules.isAPI(QStringLiteral("claude-1")));
        QVERIFY(!rules.isAPI(QStringLiteral("codex-1")));
        QVERIFY(rules.isAPI(QStringLiteral("api-1")));
        QVERIFY(!rules.isAPI(QStringLiteral("")));
        // A host record of kind cli outweighs api-1's provider, turning it into a non-API account.
        rules.hostAccounts.append(rulesRecord(R"({"accountId": "api-1", "available": true, "kind": "cli"})"));
        QVERIFY(!rules.isAPI(QStringLiteral("api-1")));
    }

    // The hint depends on both account and mode: deepseek gets its own wording whatever the
    // draft's mode, codex gets none until the mode is full, then the general wording.
    void consentHint()
    {
        const AutomationEditorContext rules = context();
        AutomationDraft draft;
        draft.accountId = QStringLiteral("deepseek-1");
        QCOMPARE(
            rules.consentHint(draft),
            QStringLiteral("DeepSeek 只有「完全放行」：任务运行时不会有任何确认，保存前要你再确认一次。"));
        draft.accountId = QStringLiteral("codex-1");
        QVERIFY(!rules.consentHint(draft));
        draft.permissionMode = PermissionMode::full;
        QCOMPARE(rules.consentHint(draft),
                 QStringLiteral("完全放行的任务运行时不会有任何确认，保存前要你再确认一次。"));
    }

    // prepared takes the context, an optional zone and an optional current account, and fills a
    // draft from the task being edited or from those defaults.
    void prepareNewDraft()
    {
        AutomationEditorContext rules = context();
        // The current account is not offered: the first offered one.
        AutomationDraft draft = automationeditor::prepared(rules, std::nullopt, rules.pool.first());
        QCOMPARE(draft.accountId, QStringLiteral("codex-1"));
        QCOMPARE(draft.tz, QStringLiteral("Asia/Taipei"));
        // pool.at(4) is deepseek-1, which is offered, so it is kept; its only permitted mode makes
        // the draft full.
        draft = automationeditor::prepared(rules, QStringLiteral("Europe/Paris"), rules.pool.at(4));
        QCOMPARE(draft.accountId, QStringLiteral("deepseek-1"));
        QCOMPARE(draft.tz, QStringLiteral("Europe/Paris"));
        QCOMPARE(draft.permissionMode, PermissionMode::full);
        // With only the web claude account in the pool nothing is offered, and the draft's account
        // id is left empty rather than falling back to an ineligible one.
        rules.pool = {rulesAccount(QStringLiteral("claude-1"), QStringLiteral("claude"))};
        QVERIFY(automationeditor::prepared(rules, std::nullopt, std::nullopt).accountId.isEmpty());
        rules.task = rulesTask(QStringLiteral("t"), true,
                               R"({"permissionMode": "plan", "selection": {"model": "m"}})");
        // An edited task's own zone, UTC, wins over the passed Europe/Paris, and its selection
        // supplies the model.
        const AutomationDraft edited =
            automationeditor::prepared(rules, QStringLiteral("Europe/Paris"), std::nullopt);
        QCOMPARE(edited.tz, QStringLiteral("UTC"));
        QCOMPARE(edited.model, QStringLiteral("m"));
    }

    // Each row gives the host's policy for codex-1, the draft's mode before fitting and the mode
    // expected after. A mode in the offered list stays; otherwise the recommended mode if offered;
    // otherwise the first of auto, plan, full that is offered; with none offered, auto. For the
    // second row, recommended auto is not offered, and plan comes before full.
    void fitToAccount_data()
    {
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("recommended when offered")
            << QByteArray(R"({"modes": ["plan", "full"], "recommended": "full"})")
            << int(PermissionMode::auto_) << int(PermissionMode::full);
        QTest::newRow("first of auto, plan, full")
            << QByteArray(R"({"modes": ["plan", "full"], "recommended": "auto"})")
            << int(PermissionMode::auto_) << int(PermissionMode::plan);
        QTest::newRow("only full") << QByteArray(R"({"modes": ["full"]})") << int(PermissionMode::auto_)
                                   << int(PermissionMode::full);
        QTest::newRow("none offered")
            << QByteArray(R"({"modes": []})") << int(PermissionMode::plan) << int(PermissionMode::auto_);
        QTest::newRow("offered mode stays despite a recommendation")
            << QByteArray(R"({"modes": ["plan", "full"], "recommended": "full"})")
            << int(PermissionMode::plan) << int(PermissionMode::plan);
    }
    // Every row also checks that fitting clears consent and drops the model "gone", since no
    // choices are passed and no task is being edited.
    void fitToAccount()
    {
        QFETCH(QByteArray, policy);
        QFETCH(int, from);
        QFETCH(int, to);
        AutomationEditorContext rules = context();
        rules.hostAccounts = {
            rulesRecord("{\"accountId\": \"codex-1\", \"available\": true, \"policy\": " + policy + "}")};
        AutomationDraft draft;
        draft.accountId = QStringLiteral("codex-1");
        draft.permissionMode = PermissionMode(from);
        draft.consented = true;
        draft.model = QStringLiteral("gone");
        // The third argument is the list of model choices the draft's model is checked against;
        // empty here.
        automationeditor::fitToAccount(draft, rules, {});
        QCOMPARE(int(draft.permissionMode), to);
        QVERIFY(!draft.consented);
        QVERIFY(!draft.model);
    }

    // A model survives fitting when it is one of the passed choices' values.
    void fitKeepsModels()
    {
        AutomationEditorContext rules = context();
        AutomationDraft draft;
        draft.accountId = QStringLiteral("codex-1");
        draft.model = QStringLiteral("atlas-2");
        ModelChoice choice;
        choice.value = QStringLiteral("atlas-2");
        automationeditor::fitToAccount(draft, rules, {choice});
        QCOMPARE(draft.model, QStringLiteral("atlas-2"));
        // An edited task keeps its model on its own account before any list.
        rules.task = rulesTask(QStringLiteral("t"), true);
        draft.model = QStringLiteral("unlisted");
        automationeditor::fitToAccount(draft, rules, {});
        QCOMPARE(draft.model, QStringLiteral("unlisted"));
        // No chosen account: nothing changes at all.
        draft.accountId = QStringLiteral("nobody");
        draft.consented = true;
        automationeditor::fitToAccount(draft, rules, {});
        QVERIFY(draft.consented);
    }

    // Each row gives typed text and the HH:mm that timeOf then timeText shows. Single digits are
    // padded ("7:5" gives 07:05), missing minutes become 00, empty pieces between colons are
    // skipped so "::7::30" reads 7 and 30, text without a number falls back to 09:00, and an hour
    // of 25 yields an invalid QTime, written as "invalid".
    void timeBinding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7:5") << "7:5"
                             << "07:05";
        QTest::newRow("no number") << "later"
                                   << "09:00";
        QTest::newRow("empty") << ""
                               << "09:00";
        QTest::newRow("hour only") << "18"
                                   << "18:00";
        QTest::newRow("empty pieces dropped") << "::7::30"
                                              << "07:30";
        QTest::newRow("no such hour") << "25:00"
                                      << "invalid";
    }
    void timeBinding()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QTime time = automationeditor::timeOf(text);
        // timeText runs only on a valid time, so the expected "invalid" never reaches it.
        QCOMPARE(time.isValid() ? automationeditor::timeText(time) : QStringLiteral("invalid"), shown);
    }

    // dateOf reads an ISO date and falls back to the given day when the text does not parse;
    // dateText writes year-month-day with zero-padded month and day.
    void dateBinding()
    {
        const QDate today(2025, 3, 1);
        QCOMPARE(automationeditor::dateOf(QStringLiteral("2025-12-31"), today), QDate(2025, 12, 31));
        QCOMPARE(automationeditor::dateOf(QStringLiteral("soon"), today), today);
        QCOMPARE(automationeditor::dateText(QDate(2026, 1, 2)), QStringLiteral("2026-01-02"));
    }

    // Hourly shows neither date nor time, weekdays only the time, once both. Limits show when the
    // second argument is true or the draft's mode is full.
    void visibleSections()
    {
        QVERIFY(!automationeditor::showsDate(AutomationKind::hourly) &&
                !automationeditor::showsTime(AutomationKind::hourly));
        QVERIFY(!automationeditor::showsDate(AutomationKind::weekdays) &&
                automationeditor::showsTime(AutomationKind::weekdays));
        QVERIFY(automationeditor::showsDate(AutomationKind::once) &&
                automationeditor::showsTime(AutomationKind::once));
        AutomationDraft draft;
        QVERIFY(!automationeditor::showsLimits(draft, false));
        QVERIFY(automationeditor::showsLimits(draft, true));
        draft.permissionMode = PermissionMode::full;
        QVERIFY(automationeditor::showsLimits(draft, false));
    }

    // accountRow joins the engine's display name, the email if set or else the label, and "CLI".
    // folderLabel shows a placeholder for an empty path, otherwise the last path component, and
    // the consent message names the folder by that component too.
    void accountRowAndFolder()
    {
        Account account = rulesAccount(QStringLiteral("codex-1"), QStringLiteral("codex"));
        QCOMPARE(automationeditor::accountRow(account), QStringLiteral("Codex · codex-1 label · CLI"));
        account.email = QStringLiteral("me@example.com");
        QCOMPARE(automationeditor::accountRow(account), QStringLiteral("Codex · me@example.com · CLI"));
        QCOMPARE(automationeditor::folderLabel(QString()), QStringLiteral("请选择"));
        QCOMPARE(automationeditor::folderLabel(QStringLiteral("/home/me/repo")), QStringLiteral("repo"));
        QCOMPARE(automationeditor::consentMessage(std::nullopt, QStringLiteral("/home/me/repo")),
                 QStringLiteral(
                     "这个任务会在无人看着时运行，AI 将不经任何确认执行命令、修改或删除「repo」里的文件。"
                     "只在你信任这个目录和这条指令时保存。"));
    }

    // An empty search returns every task in order. Matching ignores case and looks at the prompt
    // ("tests" finds "Run TESTS") and the working folder ("/home/me/B" finds beta's
    // /home/me/beta).
    void shownSearch()
    {
        const QList<ScheduledTask> tasks{
            rulesTask(QStringLiteral("Alpha"), true, R"({"prompt": "Run TESTS"})"),
            rulesTask(QStringLiteral("beta"), false), rulesTask(QStringLiteral("gamma"), true)};
        QCOMPARE(rulesIds(automationlist::shown(tasks, QString())), (QStringList{"Alpha", "beta", "gamma"}));
        QCOMPARE(rulesIds(automationlist::shown(tasks, QStringLiteral("tests"))), (QStringList{"Alpha"}));
        QCOMPARE(rulesIds(automationlist::shown(tasks, QStringLiteral("/home/me/B"))), (QStringList{"beta"}));
        // A search of spaces is a search: only the prompt with a space matches.
        QCOMPARE(rulesIds(automationlist::shown(tasks, QStringLiteral(" "))), (QStringList{"Alpha"}));
    }

    // merged takes the held list, the host's reply and the ids whose toggles are still in flight.
    // Membership and order follow the reply; an in-flight id keeps its held copy, a settled one
    // takes the host's, and an in-flight id missing from both lists ("gone") changes nothing.
    void mergeUnderToggling()
    {
        const QList<ScheduledTask> held{rulesTask(QStringLiteral("a"), false),
                                        rulesTask(QStringLiteral("b"), true)};
        const QList<ScheduledTask> reply{rulesTask(QStringLiteral("c"), true),
                                         rulesTask(QStringLiteral("a"), true),
                                         rulesTask(QStringLiteral("b"), false)};
        const QList<ScheduledTask> merged =
            automationlist::merged(held, reply, {QStringLiteral("a"), QStringLiteral("gone")});
        QCOMPARE(rulesIds(merged), (QStringList{"c", "a", "b"}));
        QCOMPARE(merged.at(1).enabled, false); // in flight: the local copy
        QCOMPARE(merged.at(2).enabled, false); // settled: the host's
        // An empty reply gives an empty list even though a is held and in flight.
        QVERIFY(automationlist::merged(held, {}, {QStringLiteral("a")}).isEmpty());
    }

    // Nothing shows before loading or when an error is present; a loaded empty list shows the
    // empty overlay even with a search, and a non-empty list whose search matches nothing ("zzz"
    // against task a) shows no results.
    void overlay_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("overlay");
        using O = automationlist::Overlay;
        QTest::newRow("not loaded") << false << 0 << false << "" << int(O::none);
        QTest::newRow("empty") << true << 0 << false << "" << int(O::empty);
        QTest::newRow("empty with a search") << true << 0 << false << "x" << int(O::empty);
        QTest::newRow("empty with an error") << true << 0 << true << "" << int(O::none);
        QTest::newRow("no results") << true << 1 << false << "zzz" << int(O::noResults);
        QTest::newRow("results") << true << 1 << false << "a" << int(O::none);
    }
    void overlay()
    {
        QFETCH(bool, loaded);
        QFETCH(int, tasks);
        QFETCH(bool, error);
        QFETCH(QString, search);
        QFETCH(int, overlay);
        QList<ScheduledTask> list;
        // The tasks column is only read as zero or not, giving at most one task.
        if (tasks)
            list.append(rulesTask(QStringLiteral("a"), true));
        QCOMPARE(
            int(automationlist::overlay(
                loaded, list, error ? std::optional<QString>(QStringLiteral("e")) : std::nullopt, search)),
            overlay);
    }

    // With the account found in the list the caption is engine name and title; with an unknown
    // account it falls back to the task's accountLabel, and with neither to the bare title.
    void caption()
    {
        const QList<Account> accounts{rulesAccount(QStringLiteral("codex-1"), QStringLiteral("codex"))};
        QCOMPARE(automationlist::caption(rulesTask(QStringLiteral("a"), true), accounts),
                 QStringLiteral("Codex · a"));
        const ScheduledTask labelled =
            rulesTask(QStringLiteral("b"), true, R"({"accountId": "x", "accountLabel": "Work"})");
        QCOMPARE(automationlist::caption(labelled, accounts), QStringLiteral("Work · b"));
        QCOMPARE(
            automationlist::caption(rulesTask(QStringLiteral("c"), true, R"({"accountId": "x"})"), accounts),
            QStringLiteral("c"));
        QCOMPARE(automationlist::pausedHeader(2), QStringLiteral("已暂停 · 2"));
        QCOMPARE(automationlist::toggleAccessibleName(rulesTask(QStringLiteral("a"), true)),
                 QStringLiteral("a，已启用"));
    }

    // Each row gives extra task JSON, the labels expected in order and the value expected in the
    // account row. Schedule and zone always lead. A paused task gets a status row and no next-run
    // row even when nextRunAt is set; an enabled one gets next run only when set. Permission
    // appears only for a known mode ("ask" drops it), and the model shows the part after its last
    // slash, "cedar". An unknown accountId is shown raw; a known one as engine and label, without
    // the "CLI" that accountRow adds.
    void infoRows_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("account");
        const QStringList base{"计划", "时区"};
        QTest::newRow("paused for quota, unknown account")
            << QByteArray(
                   R"({"enabled": false, "pauseReason": "quota", "nextRunAt": "2025-03-01T09:00:00Z", "accountId": "raw-id"})")
            << base + QStringList{"状态", "AI 账号", "目录"} << "raw-id";
        QTest::newRow("paused by the user")
            << QByteArray(R"({"enabled": false, "pauseReason": "mystery"})")
            << base + QStringList{"状态", "AI 账号", "目录"} << "Codex · codex-1 label";
        QTest::newRow("enabled with next run, mode and model")
            << QByteArray(
                   R"({"nextRunAt": "2025-03-01T09:00:00Z", "permissionMode": "plan", "selection": {"model": "api-3fa2/cedar"}})")
            << base + QStringList{"下次运行", "AI 账号", "目录", "权限", "模型"} << "Codex · codex-1 label";
        QTest::newRow("enabled without next run, odd mode")
            << QByteArray(R"({"permissionMode": "ask"})") << base + QStringList{"AI 账号", "目录"}
            << "Codex · codex-1 label";
    }
    void infoRows()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QStringList, labels);
        QFETCH(QString, account);
        const QList<Account> accounts{rulesAccount(QStringLiteral("codex-1"), QStringLiteral("codex"))};
        const auto rows = automationdetail::infoRows(rulesTask(QStringLiteral("t"), true, extra), accounts);
        QStringList got;
        for (const auto &row : rows)
            got.append(row.label);
        QCOMPARE(got, labels);
        // Values are checked only for labels that are present; the status value may be either the
        // quota text or the paused text, so which reason gives which is not pinned here.
        for (const auto &row : rows) {
            if (row.label == u"AI 账号")
                QCOMPARE(row.value, account);
            if (row.label == u"模型")
                QCOMPARE(row.value, QStringLiteral("cedar"));
            if (row.label == u"状态")
                QVERIFY(row.value == u"额度已用尽" || row.value == u"已暂停");
        }
    }

    // The dstNote flag is honoured for the default daily schedule and for monthly, but never for
    // hourly.
    void dstNoteNeverForHourly()
    {
        QVERIFY(automationdetail::dstNote(rulesTask(QStringLiteral("t"), true, R"({"dstNote": true})")));
        QVERIFY(!automationdetail::dstNote(rulesTask(
            QStringLiteral("t"), true, R"({"dstNote": true, "schedule": {"type": "hourly", "tz": "UTC"}})")));
        QVERIFY(automationdetail::dstNote(
            rulesTask(QStringLiteral("t"), true,
                      R"({"dstNote": true, "schedule": {"type": "monthly", "tz": "UTC"}})")));
    }

    // Runs sort newest first by startedAt, or scheduledAt when no start is set, compared as text;
    // equal keys keep input order (same-1 before same-2), and a run with neither time sorts last.
    // Such a run also has an empty title.
    void runsSortStablyByTextKey()
    {
        const auto run = [](const char *id, std::optional<QString> started,
                            std::optional<QString> scheduled) {
            AutomationRun out;
            out.runId = QString::fromLatin1(id);
            out.status = QStringLiteral("completed");
            out.startedAt = std::move(started);
            out.scheduledAt = std::move(scheduled);
            return out;
        };
        const QList<AutomationRun> sorted = automationdetail::sortedRuns(
            {run("none", std::nullopt, std::nullopt),
             run("old", QStringLiteral("2025-03-01T08:00:00Z"), std::nullopt),
             run("same-1", QStringLiteral("2025-03-02T08:00:00Z"), std::nullopt),
             run("planned", std::nullopt, QStringLiteral("2025-03-03T08:00:00Z")),
             run("same-2", QStringLiteral("2025-03-02T08:00:00Z"), std::nullopt)});
        QStringList ids;
        for (const AutomationRun &entry : sorted)
            ids.append(entry.runId);
        QCOMPARE(ids, (QStringList{"planned", "same-1", "same-2", "old", "none"}));
        QCOMPARE(automationdetail::runTitle(run("none", std::nullopt, std::nullopt)), QString());
    }

    // The title quotes the task's title; the message gains a leading sentence about stopping the
    // current run only while the task is running.
    void deleteWording()
    {
        ScheduledTask task = rulesTask(QStringLiteral("Digest"), true);
        QCOMPARE(automationdetail::deleteTitle(task), QStringLiteral("删除「Digest」？"));
        QCOMPARE(automationdetail::deleteMessage(task), QStringLiteral("之前运行产生的会话不会删除。"));
        task.running = true;
        QCOMPARE(automationdetail::deleteMessage(task),
                 QStringLiteral("正在进行的这次运行会先停下。之前运行产生的会话不会删除。"));
    }
};

} // namespace testautomationrules

// The guiless main runs these checks without a GUI application, since no widgets are built here.
QTEST_GUILESS_MAIN(testautomationrules::TestAutomationRules)
#include "TestAutomationRules.moc"
