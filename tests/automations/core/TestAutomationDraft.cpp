/*
 * Tests for AutomationDraft, the editable form of a scheduled task, and for
 * AutomationEngineSupport, which decides whether an account may run automations and which
 * permission modes it may choose. Every test runs in a Chinese-language environment, so expected
 * problem and reason texts are the Chinese messages. A manual shared clock fixed at local noon
 * makes a new draft's default date always the next day. Helpers build a signed-in account, decode
 * host per-account records from JSON, and produce a complete draft and a task with stored
 * full-access consent. Most checks are data-driven rows run through problem(),
 * AutomationEngineSupport::of() and AutomationEngineSupport::modes().
 */
#include "TestEnvironment.h"
#include "automations/core/AutomationDraft.h"
#include "automations/core/AutomationEditorRules.h"
#include "platform/Clock.h"
#include "platform/JsonReader.h"

#include <QTest>
#include <QTimeZone>

namespace testautomationdraft {

namespace {
// Builds a signed-in account whose label repeats its id; an engine of nullopt leaves the engine
// unset, and api gives it an empty provider record.
Account draftAccount(const QString &id, const std::optional<QString> &engine, bool api = false)
{
    Account account;
    account.id = id;
    account.label = id;
    account.engine = engine;
    account.signedIn = true;
    if (api)
        account.provider = Account::Provider{};
    return account;
}

// Decodes the host's per-account verdict JSON into the same AutomationAccount type that the host's
// automations listing returns.
AutomationAccount hostRecord(const QByteArray &json)
{
    return decodeJson<AutomationAccount>(json);
}

// A draft with title, account, absolute folder and prompt all set, so tests can change one field
// against an otherwise complete draft.
AutomationDraft filledDraft()
{
    AutomationDraft draft;
    draft.title = QStringLiteral("Digest");
    draft.accountId = QStringLiteral("acc");
    draft.cwd = QStringLiteral("/home/me/repo");
    draft.prompt = QStringLiteral("read the changes");
    return draft;
}

// A task saved in full mode with a stored consent timestamp, used to check when that earlier
// agreement still covers a draft.
ScheduledTask consentedTask()
{
    ScheduledTask task;
    task.id = QStringLiteral("t");
    task.title = QStringLiteral("Digest");
    task.accountId = QStringLiteral("acc");
    task.cwd = QStringLiteral("/home/me/repo");
    task.permissionMode = QStringLiteral("full");
    task.fullAccessConsentAt = QStringLiteral("2025-03-01T08:00:00Z");
    task.schedule.type = QStringLiteral("daily");
    task.schedule.tz = QStringLiteral("UTC");
    return task;
}
} // namespace

class TestAutomationDraft : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ManualClock> m_clock;
    Clock *m_previousClock = nullptr;

private slots:
    // The manual clock reads local noon on a fixed day in the system zone, so the next day is the
    // same calendar date in every zone.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
        m_clock = std::make_unique<ManualClock>(
            QDateTime(QDate(2025, 3, 1), QTime(12, 0), QTimeZone::systemTimeZone()));
        // setShared returns the clock it replaces, and cleanup puts that clock back.
        m_previousClock = Clock::setShared(m_clock.get());
    }
    void cleanup()
    {
        // The previous clock is restored before the manual clock is destroyed, so the shared
        // pointer never refers to a freed object.
        Clock::setShared(m_previousClock);
        m_clock.reset();
        m_env.reset();
    }

    void newDraftIsForTomorrowDailyAtNine()
    {
        // A default-constructed draft reads the shared clock: at noon, the next day becomes its
        // date, and time defaults to 09:00.
        const AutomationDraft draft;
        QCOMPARE(draft.date, QStringLiteral("2025-03-02"));
        QCOMPARE(draft.permissionMode, PermissionMode::auto_);
        QCOMPARE(draft.maxRuntimeMinutes, 60);
        QCOMPARE(draft.dailyRunCap, 4);
        const QJsonObject schedule =
            draft.body(false, std::nullopt).value(QStringLiteral("schedule")).toObject();
        QCOMPARE(schedule.value(QStringLiteral("time")).toString(), QStringLiteral("09:00"));
        // A daily schedule sends only its time; the draft's date stays out of the body.
        QVERIFY(!schedule.contains(QStringLiteral("date")));
        QCOMPARE(schedule.value(QStringLiteral("type")).toString(), QStringLiteral("daily"));
    }

    void fromTaskFallsBack()
    {
        // The task carries a mode ("ask") and a schedule type ("monthly") that the checks below
        // show fromTask replaces with its defaults.
        ScheduledTask task = consentedTask();
        task.permissionMode = QStringLiteral("ask");
        task.schedule.type = QStringLiteral("monthly");
        const AutomationDraft draft = AutomationDraft::fromTask(task);
        QCOMPARE(draft.permissionMode, PermissionMode::auto_);
        QCOMPARE(draft.kind, AutomationKind::daily);
        QCOMPARE(draft.time, QStringLiteral("09:00"));
        QCOMPARE(draft.date, QStringLiteral("2025-03-02"));
        QVERIFY(!draft.model);
        // Even though the task has a stored consent timestamp, consented stays false; that earlier
        // agreement is checked through stillAgreed instead.
        QVERIFY(!draft.consented);
    }

    void problemInOrder_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("problem");
        const QString ok = QStringLiteral("x");
        // Every field is wrong here, yet only the title problem is reported, so problem() checks
        // title, account, folder and prompt in that order and stops at the first failure.
        QTest::newRow("blank title first") << " \n "
                                           << ""
                                           << "~/repo"
                                           << ""
                                           << "填写名称";
        QTest::newRow("no account") << ok << ""
                                    << "~/repo"
                                    << ""
                                    << "选择 AI 账号";
        // A folder starting with ~ is rejected while /repo is accepted, so the folder must be an
        // absolute path.
        QTest::newRow("home-relative folder") << ok << "acc"
                                              << "~/repo"
                                              << ""
                                              << "选择目录";
        QTest::newRow("blank prompt") << ok << "acc"
                                      << "/repo"
                                      << " \n\t"
                                      << "填写要 AI 做的事";
        // 8000 ASCII letters are exactly 8000 bytes, the largest prompt that passes.
        QTest::newRow("8000 bytes pass") << ok << "acc"
                                         << "/repo" << QString(8000, u'a') << "";
        // The prompt is trimmed before it is measured: the surrounding newlines and spaces do not
        // push it over the limit.
        QTest::newRow("blank lines around do not count") << ok << "acc"
                                                         << "/repo"
                                                         << "\n\n" + QString(8000, u'a') + "\n  \n"
                                                         << "";
        // The limit is in UTF-8 bytes, not characters: U+4E2D takes 3 bytes, so 2667 of them are
        // 8001 bytes, although the prompt is far under 8000 characters.
        QTest::newRow("8001 bytes fail")
            << ok << "acc"
            << "/repo" << QString(2667, QChar(0x4E2D)) << "提示词太长（最多 8000 字节）";
    }
    void problemInOrder()
    {
        QFETCH(QString, title);
        QFETCH(QString, account);
        QFETCH(QString, cwd);
        QFETCH(QString, prompt);
        QFETCH(QString, problem);
        AutomationDraft draft;
        draft.title = title;
        draft.accountId = account;
        draft.cwd = cwd;
        draft.prompt = prompt;
        // An empty expected problem means problem() returned nullopt.
        QCOMPARE(draft.problem().value_or(QString()), problem);
    }

    void bodyKeys()
    {
        AutomationDraft draft = filledDraft();
        // Two leading spaces, 79 letters, an e plus a combining accent, then zz and trailing
        // spaces; after trimming, the title is cut after 80 grapheme clusters, dropping the zz.
        draft.title =
            QStringLiteral("  ") + QString(79, u'a') + QStringLiteral("e\u0301") + QStringLiteral("zz  ");
        draft.prompt = QStringLiteral("\n do it \n");
        // An empty model name still gives a selection key whose value is null.
        draft.model = QString();
        draft.kind = AutomationKind::hourly;
        const QJsonObject body = draft.body(false, std::nullopt);
        // 80 user-perceived characters: the accented e is one of them.
        QCOMPARE(body.value(QStringLiteral("title")).toString(),
                 QString(79, u'a') + QStringLiteral("e\u0301"));
        QCOMPARE(body.value(QStringLiteral("prompt")).toString(), QStringLiteral("do it"));
        QVERIFY(body.contains(QStringLiteral("selection")));
        QVERIFY(body.value(QStringLiteral("selection")).isNull());
        // With the first body() argument false, dailyRunCap is left out even though the draft
        // holds the default of 4.
        QVERIFY(!body.contains(QStringLiteral("dailyRunCap")));
        QVERIFY(!body.contains(QStringLiteral("fullAccessConsent")));
        QCOMPARE(body.value(QStringLiteral("permissionMode")).toString(), QStringLiteral("auto"));
        // An hourly schedule sends only type and tz, with no time.
        QCOMPARE(body.value(QStringLiteral("schedule")).toObject().keys(), (QStringList{"type", "tz"}));
        QCOMPARE(body.value(QStringLiteral("maxRuntimeMinutes")).toInt(), 60);

        draft.model = QStringLiteral("atlas-2");
        draft.dailyRunCap = 7;
        // With the first argument true, the body carries the model in a selection object and
        // includes dailyRunCap.
        const QJsonObject api = draft.body(true, std::nullopt);
        QCOMPARE(api.value(QStringLiteral("selection")).toObject(),
                 (QJsonObject{{QStringLiteral("model"), QStringLiteral("atlas-2")}}));
        QCOMPARE(api.value(QStringLiteral("dailyRunCap")).toInt(), 7);
    }

    void consentCoverage()
    {
        AutomationDraft draft = AutomationDraft::fromTask(consentedTask());
        QCOMPARE(draft.permissionMode, PermissionMode::full);
        // stillAgreed matches the draft against the stored task, so reopening a consented task
        // needs no new consent and the body repeats fullAccessConsent.
        QVERIFY(AutomationDraft::stillAgreed(draft, consentedTask()));
        QVERIFY(!draft.needsConsent(consentedTask()));
        QCOMPARE(draft.body(false, consentedTask()).value(QStringLiteral("fullAccessConsent")),
                 QJsonValue(true));

        // Moving the folder means the stored consent no longer covers the draft.
        draft.cwd = QStringLiteral("/elsewhere");
        QVERIFY(draft.needsConsent(consentedTask()));
        QVERIFY(!draft.body(false, consentedTask()).contains(QStringLiteral("fullAccessConsent")));
        // Fresh agreement in the editor covers any folder and puts fullAccessConsent back in the
        // body.
        draft.consented = true;
        QVERIFY(!draft.needsConsent(consentedTask()));
        QCOMPARE(draft.body(false, consentedTask()).value(QStringLiteral("fullAccessConsent")),
                 QJsonValue(true));

        AutomationDraft fresh = filledDraft();
        fresh.permissionMode = PermissionMode::full;
        // A new draft in full mode has no stored task to rely on, so it always asks.
        QVERIFY(fresh.needsConsent(std::nullopt));
        ScheduledTask withoutConsent = consentedTask();
        // Without a consent timestamp, a task in full mode is not counted as agreed, even when the
        // draft came from that same task.
        withoutConsent.fullAccessConsentAt.reset();
        QVERIFY(!AutomationDraft::stillAgreed(AutomationDraft::fromTask(withoutConsent), withoutConsent));
    }

    void verdicts_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("api");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        using K = AutomationEngineSupport::Kind;
        // An empty host column makes verdicts() call of() with no host record, so these rows test
        // the built-in rules for each engine.
        QTest::newRow("claude cli")
            << "claude" << false << QByteArray() << int(K::unsupported)
            << "通过网页登录的 Claude 账号暂时不能运行定时任务，请改用 API 模型或其他 CLI。";
        // The account has no engine but does have a provider; unlike the claude CLI row, it is
        // supported.
        QTest::newRow("no engine counts as claude") << "" << true << QByteArray() << int(K::supported) << "";
        QTest::newRow("codex") << "codex" << false << QByteArray() << int(K::supported) << "";
        QTest::newRow("deepseek") << "deepseek" << false << QByteArray() << int(K::needsConsent) << "";
        QTest::newRow("cursor") << "cursor" << false << QByteArray() << int(K::experimental) << "";
        QTest::newRow("other") << "hal" << false << QByteArray() << int(K::unsupported)
                               << "这个 CLI 暂不支持定时任务";
        // A host record can lift the claude CLI ban, but a fullOnly policy makes the verdict
        // needsConsent rather than supported.
        QTest::newRow("claude cli the host allows with fullOnly")
            << "claude" << false
            << QByteArray(
                   R"({"accountId": "a", "available": true, "policy": {"modes": ["full"], "fullOnly": true}})")
            << int(K::needsConsent) << "";
        QTest::newRow("host experimental")
            << "codex" << false
            << QByteArray(
                   R"({"accountId": "a", "available": true, "policy": {"modes": [], "status": "experimental"}})")
            << int(K::experimental) << "";
        // When the host refuses, its own reason is passed through; without one, the generic
        // unsupported-CLI text from the "other" row is used.
        QTest::newRow("host refuses with reason")
            << "codex" << false
            << QByteArray(R"({"accountId": "a", "available": false, "reason": "配额不足"})")
            << int(K::unsupported) << "配额不足";
        QTest::newRow("host refuses without reason")
            << "codex" << false << QByteArray(R"({"accountId": "a", "available": false})")
            << int(K::unsupported) << "这个 CLI 暂不支持定时任务";
    }
    void verdicts()
    {
        QFETCH(QString, engine);
        QFETCH(bool, api);
        QFETCH(QByteArray, host);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        const Account account =
            draftAccount(QStringLiteral("a"), engine.isEmpty() ? std::nullopt : std::optional(engine), api);
        // The cast picks the of() overload that takes a HostInfo pointer; otherwise the decoded
        // record goes through the optional overload.
        const auto verdict =
            host.isEmpty() ? AutomationEngineSupport::of(account, static_cast<const HostInfo *>(nullptr))
                           : AutomationEngineSupport::of(account, std::optional(hostRecord(host)));
        QCOMPARE(int(verdict.kind), kind);
        QCOMPARE(verdict.reason, reason);
    }

    void demoAndDisabledComeFirst()
    {
        // Codex alone would be supported, so the demo and disabled reasons here must be checked
        // before the engine rules.
        Account demo = draftAccount(QStringLiteral("a"), QStringLiteral("codex"));
        demo.demo = true;
        QCOMPARE(AutomationEngineSupport::of(demo, static_cast<const HostInfo *>(nullptr)).reason,
                 QStringLiteral("演示账号不能建定时任务"));
        Account off = draftAccount(QStringLiteral("a"), QStringLiteral("codex"));
        off.disabled = true;
        QCOMPARE(AutomationEngineSupport::of(off, static_cast<const HostInfo *>(nullptr)).reason,
                 QStringLiteral("这个账号已在主机上停用"));
    }

    void offeredModes_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QList<PermissionMode>>("modes");
        // The host lists auto, default and plan, but the flags deny plan and the result never
        // includes default, so only auto is left.
        QTest::newRow("host order filtered by flags")
            << QByteArray(R"({"permissionFull": true, "permissionAuto": true, "planMode": false})")
            << QByteArray(
                   R"({"accountId": "a", "available": true, "policy": {"modes": ["auto", "default", "plan"]}})")
            << QList<PermissionMode>{PermissionMode::auto_};
        // Auto is allowed, yet without permissionFull only plan is offered; with no flags at all,
        // plan is still offered.
        QTest::newRow("without permissionFull at most plan")
            << QByteArray(R"({"permissionAuto": true})") << QByteArray()
            << QList<PermissionMode>{PermissionMode::plan};
        QTest::newRow("no flags") << QByteArray() << QByteArray()
                                  << QList<PermissionMode>{PermissionMode::plan};
        // Without a host policy the order is plan, auto, full; default is not offered even when
        // its flag is set.
        QTest::newRow("everything")
            << QByteArray(
                   R"({"permissionFull": true, "permissionAuto": true, "planMode": true, "permissionDefault": true})")
            << QByteArray()
            << QList<PermissionMode>{PermissionMode::plan, PermissionMode::auto_, PermissionMode::full};
        // With a host policy, its order wins (full before plan); the unknown "bogus" is dropped,
        // and auto is missing because the host does not list it.
        QTest::newRow("host order kept")
            << QByteArray(R"({"permissionFull": true, "permissionAuto": true, "planMode": true})")
            << QByteArray(
                   R"({"accountId": "a", "available": true, "policy": {"modes": ["full", "plan", "bogus"]}})")
            << QList<PermissionMode>{PermissionMode::full, PermissionMode::plan};
    }
    void offeredModes()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, host);
        QFETCH(QList<PermissionMode>, modes);
        HostInfo info;
        // Flags are stored as capabilities of the codex engine, which the account below uses; with
        // no flags the HostInfo has no capabilities at all.
        if (!flags.isEmpty()) {
            QMap<QString, bool> parsed;
            const QJsonObject object = JsonReader::parse(flags).object();
            for (auto it = object.begin(); it != object.end(); ++it)
                parsed.insert(it.key(), it.value().toBool());
            info.capabilities = QMap<QString, HostInfo::CapabilityFlags>{{QStringLiteral("codex"), parsed}};
        }
        const Account account = draftAccount(QStringLiteral("a"), QStringLiteral("codex"));
        // An empty host column means no host record, so the mode list comes from the capability
        // flags alone.
        const auto record = host.isEmpty() ? std::nullopt : std::optional(hostRecord(host));
        QCOMPARE(AutomationEngineSupport::modes(account, record, &info), modes);
    }
};

} // namespace testautomationdraft

// The tests need an event loop but no widgets.
QTEST_GUILESS_MAIN(testautomationdraft::TestAutomationDraft)
#include "TestAutomationDraft.moc"
