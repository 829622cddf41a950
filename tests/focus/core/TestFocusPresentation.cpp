// How a card presents itself in both inbox models: status, tone, primary
// action, the reason line, search and the engines' names and colours.
#include "FocusItems.h"
#include "TestEnvironment.h"
#include "focus/core/FocusPresentation.h"
#include "model/EngineStyle.h"

#include <QtTest>

namespace testfocuspresentation {

using namespace focusitems;

// Exercises pure presentation functions on cards built by the newer() and older() helpers; the
// tests that compare user-facing text set a TestEnvironment language first, since the same call
// answers in Chinese or English.
class TestFocusPresentation : public QObject
{
    Q_OBJECT

private slots:
    // Tone is carried as an int, because the column holds the enum's value. Older cards take both
    // the title and the tone from their reason. Newer cards take their title from the kinds done,
    // closed and ended, and otherwise from the reason.
    void statusAndTone_data()
    {
        QTest::addColumn<bool>("isNewer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("tone");
        QTest::newRow("approval") << false << ""
                                  << "approval_pending"
                                  << "待批准" << int(Tone::brand);
        QTest::newRow("quota") << false << ""
                               << "quota_limited"
                               << "额度受限" << int(Tone::warning);
        QTest::newRow("failed") << false << ""
                                << "job_failed"
                                << "执行失败" << int(Tone::danger);
        QTest::newRow("running") << false << ""
                                 << "actively_running"
                                 << "执行中" << int(Tone::success);
        QTest::newRow("snooze due") << false << ""
                                    << "snooze_due"
                                    << "稍后到了" << int(Tone::brand);
        QTest::newRow("went quiet") << false << ""
                                    << "went_quiet"
                                    << "放了几天" << int(Tone::quiet);
        // An unknown reason yields an empty title and the quiet tone.
        QTest::newRow("unknown older") << false << ""
                                       << "mystery"
                                       << "" << int(Tone::quiet);
        // The kind names the status; the tone still follows the reason.
        QTest::newRow("done over failed") << true << "done"
                                          << "job_failed"
                                          << "已处理" << int(Tone::danger);
        // A closed kind is quiet here because its reason, recent_active, is.
        QTest::newRow("closed") << true << "closed"
                                << "recent_active"
                                << "不再提醒" << int(Tone::quiet);
        QTest::newRow("ended") << true << "ended"
                               << "closed"
                               << "已结束" << int(Tone::quiet);
        QTest::newRow("other kind falls to reason") << true << "todo"
                                                    << "manual_todo"
                                                    << "等我处理" << int(Tone::brand);
        QTest::newRow("no kind") << true << ""
                                 << "waiting_others"
                                 << "等别人" << int(Tone::quiet);
    }
    void statusAndTone()
    {
        // Chinese, so the titles compare against the Chinese literals in the rows.
        TestEnvironment environment(Language::chinese);
        QFETCH(bool, isNewer);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, title);
        QFETCH(int, tone);
        FocusInboxItem item = isNewer ? newer("a") : older("a");
        item.reason = reason;
        // An empty kind column leaves the helper's kind untouched instead of setting an empty one.
        if (!kind.isEmpty())
            item.kind = kind;
        QCOMPARE(focuspresent::statusTitle(item), title);
        QCOMPARE(int(focuspresent::statusTone(item)), tone);
    }

    // In English the title must exist and differ from the Chinese one, so a missing translation
    // would fail.
    void statusTitleIsLocalised()
    {
        TestEnvironment environment(Language::english);
        const QString title = focuspresent::statusTitle(older("a", "approval_pending"));
        QVERIFY(!title.isEmpty());
        QVERIFY(title != QString::fromUtf8("待批准"));
    }

    // Only the bucket value "resolved" counts; "closed" is not treated as resolved.
    void resolvedBucketIsOnlyResolved()
    {
        QVERIFY(focuspresent::isResolvedBucket(older("a", "x", "resolved")));
        QVERIFY(!focuspresent::isResolvedBucket(older("a", "x", "closed")));
    }

    // For newer cards, a known primary id picks the action. An unknown id falls to the kind, where
    // done or closed offer "back to inbox" only when the exits list "clear", and running offers
    // nothing. Older cards pick the action from their reason alone.
    void primaryAction_data()
    {
        QTest::addColumn<bool>("isNewer");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("exits");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("title"); // empty: none
        QTest::addColumn<QString>("symbol");
        QTest::newRow("approve") << true << "approve"
                                 << "" << QStringList{} << ""
                                 << "去批准"
                                 << "checkmark.shield";
        QTest::newRow("open remote") << true << "open_remote"
                                     << "" << QStringList{} << ""
                                     << "打开"
                                     << "arrow.up.right";
        QTest::newRow("end live") << true << "end_live"
                                  << "" << QStringList{} << ""
                                  << "拒绝，停掉它"
                                  << "stop.circle";
        QTest::newRow("recover") << true << "recover"
                                 << "" << QStringList{} << ""
                                 << "找回"
                                 << "arrow.counterclockwise";
        // "wave" is no known primary, so the done kind with a "clear" exit decides the action.
        QTest::newRow("unknown primary falls to kind") << true << "wave"
                                                       << "done" << QStringList{"clear"} << ""
                                                       << "放回收件箱"
                                                       << "tray.and.arrow.down";
        QTest::newRow("closed with clear") << true << ""
                                           << "closed" << QStringList{"clear"} << ""
                                           << "放回收件箱"
                                           << "tray.and.arrow.down";
        // Closed without a "clear" exit leaves no way back, so no action is offered.
        QTest::newRow("closed without clear") << true << ""
                                              << "closed" << QStringList{"done"} << ""
                                              << ""
                                              << "";
        QTest::newRow("running kind") << true << ""
                                      << "running" << QStringList{"clear"} << ""
                                      << ""
                                      << "";
        QTest::newRow("older reply") << false << ""
                                     << "" << QStringList{} << "snooze_due"
                                     << "查看回复"
                                     << "arrow.up.right";
        QTest::newRow("older failed") << false << ""
                                      << "" << QStringList{} << "outcome_unknown"
                                      << "去处理"
                                      << "arrow.up.right";
        // A manual to-do on an older card just opens the conversation.
        QTest::newRow("older todo") << false << ""
                                    << "" << QStringList{} << "manual_todo"
                                    << "打开"
                                    << "arrow.up.right";
        QTest::newRow("older other") << false << ""
                                     << "" << QStringList{} << "recent_active"
                                     << ""
                                     << "";
        // An older item ignores a primary id altogether.
        QTest::newRow("older with primary") << false << "approve"
                                            << "" << QStringList{} << "went_quiet"
                                            << ""
                                            << "";
    }
    void primaryAction()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(bool, isNewer);
        QFETCH(QString, primary);
        QFETCH(QString, kind);
        QFETCH(QStringList, exits);
        QFETCH(QString, reason);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        // Only newer cards take the exits list; older cards are built from the id alone.
        FocusInboxItem item = isNewer ? newer("a", "you", exits) : older("a");
        item.reason = reason;
        if (!primary.isEmpty())
            item.primary = primary;
        if (!kind.isEmpty())
            item.kind = kind;
        const auto action = focuspresent::primaryAction(item);
        // An empty expected title means the card must offer no action at all, and the test stops
        // there.
        if (title.isEmpty()) {
            QVERIFY(!action);
            return;
        }
        QVERIFY(action);
        QCOMPARE(action->title, title);
        QCOMPARE(action->symbol, symbol);
    }

    // The reason text is translated piece by piece. The prefix "高风险，" becomes "High risk: ", and a
    // trailing "（共 N 件）" with full-width brackets becomes "(N in all)". The body must be a known
    // phrase, or the whole text stays in Chinese, prefix and count included.
    void inboxWhyShapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        QTest::newRow("whole text") << "跑失败了"
                                    << "The run failed";
        QTest::newRow("wants to run") << "想运行：rm -rf build"
                                      << "Wants to run: rm -rf build";
        QTest::newRow("risky, counted") << "高风险，想运行：make（共 3 件）"
                                        << "High risk: Wants to run: make (3 in all)";
        QTest::newRow("one operation") << "等你批准：一次操作"
                                       << "Waiting for your approval: one operation";
        QTest::newRow("plan") << "在跑，计划 2/5"
                              << "Running, plan 2/5";
        // The plan form is translated only with an n/m count, so "两步" leaves the text unchanged.
        QTest::newRow("plan without slash") << "在跑，计划 两步"
                                            << "在跑，计划 两步";
        QTest::newRow("unknown with prefix and count") << "高风险，奇怪的事（共 2 件）"
                                                       << "高风险，奇怪的事（共 2 件）";
        // The count is recognized only at the very end; here the failure prefix is translated and
        // the rest is kept as written.
        QTest::newRow("count not at the end") << "跑失败了：x（共 2 件）y"
                                              << "Run failed: x（共 2 件）y";
        // ASCII parentheses are not taken as a count, so the whole text stays as it is.
        QTest::newRow("ascii parentheses") << "在跑(共 2 件)"
                                           << "在跑(共 2 件)";
        QTest::newRow("failure detail") << "跑失败了：exit 1"
                                        << "Run failed: exit 1";
    }
    void inboxWhyShapes()
    {
        TestEnvironment environment(Language::english);
        QFETCH(QString, text);
        QFETCH(QString, english);
        QCOMPARE(inboxWhy(text), english);
    }

    // In Chinese the reason text comes back exactly as the host wrote it.
    void inboxWhyKeepsTheSourceInChinese()
    {
        TestEnvironment environment(Language::chinese);
        QCOMPARE(inboxWhy("高风险，想运行：make（共 3 件）"),
                 QString::fromUtf8("高风险，想运行：make（共 3 件）"));
    }

    // Search is a case-insensitive substring match over the title, note, project, engine, source
    // name and account label, where project and account come from the older() helper. An empty
    // query matches everything, the preview and the why text are never searched, and the query is
    // not trimmed.
    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("title, any case") << "title A" << true;
        QTest::newRow("note") << "marek" << true;
        QTest::newRow("project") << "PROJ" << true;
        QTest::newRow("engine name") << "codex" << true;
        QTest::newRow("agent name") << "helper" << true;
        QTest::newRow("account label") << "demo" << true;
        QTest::newRow("preview is not searched") << "secret preview" << false;
        QTest::newRow("why is not searched") << "because" << false;
        QTest::newRow("not trimmed") << " title a" << false;
    }
    void matches()
    {
        QFETCH(QString, query);
        QFETCH(bool, found);
        FocusInboxItem item = older("a");
        item.engine = QStringLiteral("codex");
        item.note = QStringLiteral("wait for Marek");
        // Only the second Source value, "Helper", is matched by the "agent name" row.
        item.source = FocusInboxItem::Source{QStringLiteral("api"), QStringLiteral("Helper")};
        item.lastMessagePreview = QStringLiteral("secret preview");
        item.why = QStringLiteral("because");
        QCOMPARE(focuspresent::matches(item, query), found);
    }

    void lanes()
    {
        TestEnvironment environment(Language::chinese);
        // Raw lane values match exactly: any change of case or leading whitespace gives no lane.
        QCOMPARE(inboxlane::fromRawValue("stuck"), InboxLane::stuck);
        QVERIFY(!inboxlane::fromRawValue("Stuck"));
        QVERIFY(!inboxlane::fromRawValue(" stuck"));
        QCOMPARE(inboxlane::title(InboxLane::review), QString::fromUtf8("做完待看"));
        // The aggregate's order is waiting, running, review, stuck, as the four counts below show.
        const FocusInbox::Inbox inbox{1, 2, 3, 4};
        QCOMPARE(inboxlane::count(InboxLane::waiting, inbox), 1);
        QCOMPARE(inboxlane::count(InboxLane::running, inbox), 2);
        QCOMPARE(inboxlane::count(InboxLane::review, inbox), 3);
        QCOMPARE(inboxlane::count(InboxLane::stuck, inbox), 4);
    }

    // The name and hue are those the EngineStyle constructor picks for an engine id. No engine, an
    // id with a capital letter, or an unknown service id all fall back to the Claude style.
    void engineStyles_data()
    {
        QTest::addColumn<QString>("engine"); // "-": none
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hue");
        QTest::newRow("none") << "-"
                              << "Claude" << int(EngineHue::orange);
        QTest::newRow("claude") << "claude"
                                << "Claude" << int(EngineHue::orange);
        QTest::newRow("codex") << "codex"
                               << "Codex" << int(EngineHue::green);
        QTest::newRow("antigravity") << "antigravity"
                                     << "Antigravity" << int(EngineHue::purple);
        QTest::newRow("cursor") << "cursor"
                                << "Cursor" << int(EngineHue::cyan);
        QTest::newRow("copilot") << "copilot"
                                 << "Copilot" << int(EngineHue::blue);
        QTest::newRow("deepseek") << "deepseek"
                                  << "DeepSeek" << int(EngineHue::indigo);
        QTest::newRow("grok") << "grok"
                              << "Grok" << int(EngineHue::gray);
        QTest::newRow("capital is no id") << "Grok"
                                          << "Claude" << int(EngineHue::orange);
        QTest::newRow("api service") << "openai-api"
                                     << "Claude" << int(EngineHue::orange);
    }
    void engineStyles()
    {
        QFETCH(QString, engine);
        QFETCH(QString, name);
        QFETCH(int, hue);
        // The "-" marker becomes nullopt, so the constructor sees no engine rather than an empty
        // id.
        const EngineStyle style(engine == u"-" ? std::nullopt : std::optional<QString>(engine));
        QCOMPARE(style.name, name);
        QCOMPARE(int(style.hue), hue);
    }

    // forName matches names case-insensitively but keeps the spelling it is given, so "CODEX"
    // stays "CODEX" with Codex's green; a name matching no engine gets gray, not the Claude
    // fallback.
    void engineStyleForName()
    {
        QCOMPARE(EngineStyle::forName("DeepSeek").name, QStringLiteral("DeepSeek"));
        QCOMPARE(int(EngineStyle::forName("DeepSeek").hue), int(EngineHue::indigo));
        QCOMPARE(EngineStyle::forName("CODEX").name, QStringLiteral("CODEX"));
        QCOMPARE(int(EngineStyle::forName("CODEX").hue), int(EngineHue::green));
        QCOMPARE(int(EngineStyle::forName("Work account").hue), int(EngineHue::gray));
    }
};

} // namespace testfocuspresentation

// A test main with no GUI application; every function here is pure and needs no windows.
QTEST_GUILESS_MAIN(testfocuspresentation::TestFocusPresentation)
#include "TestFocusPresentation.moc"
