/*
 * Checks the conversation screen's queue rules with table-driven cases. The cases cover when
 * send-now is offered given the archived flag, the host's capabilities and the engine, what the
 * queue tray state reports, when stopping a running job asks for confirmation, and how a
 * taken-back queued prompt merges with the draft. Small builders in the anonymous namespace make a
 * prompt job with a chosen status and steerable flag, a queued message whose prompt comes from its
 * id, and a host info whose capability map has flags only for the claude engine. The rules are
 * called directly, with no host or screen involved.
 */
#include "TestEnvironment.h"
#include "conversation/core/ConversationCardRules.h"
#include "compose/core/ConversationComposerStore.h"

#include <QTest>

namespace testconversationqueuerules {

namespace {
// Builds a job with a fixed id, account and kind, so cases differ only in status and in the
// steerable flag. The steerable flag may be left unknown as nullopt.
Job job(const QString &status, std::optional<bool> steerable)
{
    Job j;
    j.id = QStringLiteral("j");
    j.accountId = QStringLiteral("a");
    j.kind = QStringLiteral("prompt");
    j.status = status;
    j.steerable = steerable;
    return j;
}

// The prompt is the id with a prefix. For example, id "1" gives prompt "p-1", so each message's
// text is distinct.
QueuedMessage queued(const QString &id)
{
    QueuedMessage m;
    m.id = id;
    m.prompt = QStringLiteral("p-") + id;
    return m;
}

HostInfo infoWith(std::optional<bool> sendNow)
{
    HostInfo info;
    QMap<QString, HostInfo::CapabilityFlags> capabilities;
    HostInfo::CapabilityFlags flags;
    // With sendNow nullopt the queueSendNow key is left out entirely. This lets the "key missing"
    // case tell an absent flag apart from a false one.
    if (sendNow)
        flags.insert(QStringLiteral("queueSendNow"), *sendNow);
    // Only the claude engine gets a flag map, so asking about any other engine finds no
    // capabilities for it.
    capabilities.insert(QStringLiteral("claude"), flags);
    info.capabilities = capabilities;
    return info;
}
} // namespace

class TestConversationQueueRules final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void sendNowIsOfferedWhereTheHostSaysSo_data()
    {
        QTest::addColumn<bool>("archived");
        QTest::addColumn<std::optional<HostInfo>>("info");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("offered");
        QTest::newRow("on") << false << std::optional(infoWith(true)) << "claude" << true;
        QTest::newRow("archived") << true << std::optional(infoWith(true)) << "claude" << false;
        QTest::newRow("off") << false << std::optional(infoWith(false)) << "claude" << false;
        QTest::newRow("key missing") << false << std::optional(infoWith(std::nullopt)) << "claude" << false;
        // The capability is true, but only under claude, so codex is not offered send-now.
        QTest::newRow("other engine") << false << std::optional(infoWith(true)) << "codex" << false;
        // A default HostInfo has no claude entry at all, unlike infoWith(nullopt), which has an
        // empty claude map.
        QTest::newRow("no capabilities") << false << std::optional(HostInfo{}) << "claude" << false;
        QTest::newRow("no host info") << false << std::optional<HostInfo>() << "claude" << false;
    }
    void sendNowIsOfferedWhereTheHostSaysSo()
    {
        QFETCH(bool, archived);
        QFETCH(std::optional<HostInfo>, info);
        QFETCH(QString, engine);
        QFETCH(bool, offered);
        QCOMPARE(conversationqueue::canSendNow(archived, info, engine), offered);
    }

    void anEmptyQueueHasNoTray()
    {
        // An empty queue gives no tray, even while a steerable job runs.
        QVERIFY(!conversationqueue::trayState({}, job("running", true), true, false, std::nullopt));
        // One queued message and a running job whose steerable flag is unknown: the tray exists,
        // counts the unknown flag as not steerable, and reports the sending id it was given.
        const auto state = conversationqueue::trayState({queued("1")}, job("running", std::nullopt), true, true,
                                                  QStringLiteral("1"));
        QVERIFY(state);
        QVERIFY(state->running);
        QVERIFY(!state->steerable);
        QVERIFY(state->busy);
        QCOMPARE(state->sendingID, QStringLiteral("1"));
        // With no job at all the tray still appears for the queued message, but shows nothing
        // running, nothing steerable and nothing sendable now.
        const auto idle = conversationqueue::trayState({queued("1")}, std::nullopt, false, false, std::nullopt);
        QVERIFY(!idle->running && !idle->steerable && !idle->canSendNow);
    }

    void stoppingNeedsConfirmation_data()
    {
        QTest::addColumn<std::optional<Job>>("latest");
        QTest::addColumn<bool>("asks");
        QTest::newRow("running, not steerable") << std::optional(job("running", false)) << true;
        // An unknown steerable flag counts as not steerable, so stopping still asks first.
        QTest::newRow("running, steerable unknown") << std::optional(job("running", std::nullopt)) << true;
        QTest::newRow("running, steerable") << std::optional(job("running", true)) << false;
        // A job that is not running needs no confirmation, whatever its steerable flag.
        QTest::newRow("finished") << std::optional(job("exited", false)) << false;
        QTest::newRow("no job") << std::optional<Job>() << false;
    }
    void stoppingNeedsConfirmation()
    {
        QFETCH(std::optional<Job>, latest);
        QFETCH(bool, asks);
        QCOMPARE(conversationqueue::needsStopConfirmation(latest), asks);
    }

    void takeBackPutsTheQueuedTextFirst()
    {
        // With an empty draft the taken-back text is used as it is, with no newline added.
        QCOMPARE(ConversationComposerStore::takenBackDraft(QString(), QStringLiteral("queued")),
                 QStringLiteral("queued"));
        // The queued text comes first, then a newline, then what was already typed.
        QCOMPARE(ConversationComposerStore::takenBackDraft(QStringLiteral("mine"), QStringLiteral("queued")),
                 QStringLiteral("queued\nmine"));
    }
};

} // namespace testconversationqueuerules

// Runs with a core application only, without a GUI.
QTEST_GUILESS_MAIN(testconversationqueuerules::TestConversationQueueRules)
#include "TestConversationQueueRules.moc"
