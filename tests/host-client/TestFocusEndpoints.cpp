/*
 * Drives a HostClient against a StandInHost to check the focus inbox endpoints end to end. Each
 * test starts a conversation through the host's jobs endpoint and polls until the host gives it a
 * session id. It then polls the inbox until that session's card reaches the wanted state, and
 * checks the card's column, section, actions and revisions. Marks sent through markFocusAction and
 * markFocus are checked by reading the inbox again, so the order of calls matters: a card read
 * before a mark carries an older revision and is refused as a conflict.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "host-client/HostClientFocus.h"

#include <QDeadlineTimer>
#include <QTest>

namespace testfocusendpoints {

namespace {
// Starts a conversation of the demo account and returns its session id once
// the host has named it.
QString startConversation(StandInHost &host, const QString &prompt)
{
    // Posts a prompt job for the demo account, run in the host's data directory; only the job id
    // of the reply is kept, for polling.
    const QJsonObject sent = host.call("POST", QStringLiteral("jobs"),
                                       QJsonObject{{QStringLiteral("kind"), QStringLiteral("prompt")},
                                                   {QStringLiteral("accountId"), host.demoAccount()},
                                                   {QStringLiteral("prompt"), prompt},
                                                   {QStringLiteral("cwd"), host.dataDir()}});
    const QString jobId = sent.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString();
    // Polls every 20 ms for up to 60 s. An empty string on time-out lets the caller's isEmpty
    // check fail instead of hanging the test.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const QJsonObject job =
            host.call("GET", QStringLiteral("jobs/") + jobId).value(QStringLiteral("job")).toObject();
        // The id is taken only once the field is a JSON string; until the host names the
        // conversation it is absent or of another type.
        if (job.value(QStringLiteral("sessionId")).isString())
            return job.value(QStringLiteral("sessionId")).toString();
        QTest::qWait(20);
    }
    return {};
}

// Fetches the inbox until the card of `session` satisfies `ready`.
template <class Ready>
std::optional<FocusInboxItem> waitForCard(const HostClient &client, const QString &session, Ready ready)
{
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // A fresh inbox is awaited on each pass, so a card that changes between passes is seen in
        // its newest state.
        const FocusInbox focus = await(client.focusInboxFresh());
        for (const FocusInboxItem &item : focus.items) {
            if (item.session.id == session && ready(item))
                return item;
        }
        QTest::qWait(20);
    }
    // No card of that session met `ready` within 60 s.
    return std::nullopt;
}

// Looks up the card of `session` in an inbox already read, with no request; nullopt when the
// session has no card there.
std::optional<FocusInboxItem> cardOf(const FocusInbox &focus, const QString &session)
{
    for (const FocusInboxItem &item : focus.items) {
        if (item.session.id == session)
            return item;
    }
    return std::nullopt;
}
} // namespace

// Each slot builds its own StandInHost and client; m_env is rebuilt by init and dropped by
// cleanup, so a default set in one test, such as the older-host flag, does not carry into the
// next.
class TestFocusEndpoints : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    // The host's refusal and conflict texts checked below are expected in this language.
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    void approvalCardWithTagsMarksAndConflicts()
    {
        StandInHost host;
        const HostClient client(host.pairing());
        // The test relies on the marker in this prompt to get a card whose reason is
        // approval_pending.
        const QString session = startConversation(host, QStringLiteral("clean up [[demo:approval]]"));
        QVERIFY(!session.isEmpty());
        const auto card = waitForCard(
            client, session, [](const FocusInboxItem &item) { return item.reason == u"approval_pending"; });
        QVERIFY(card);
        QVERIFY(card->is138());
        QCOMPARE(card->effectiveColumn(), QStringLiteral("you"));
        QCOMPARE(card->effectiveSection(), QStringLiteral("act"));
        QCOMPARE(card->primary, std::optional<QString>(QStringLiteral("approve")));
        // While the approval waits, approve is the primary action and done is not offered.
        QVERIFY(!card->allows(QStringLiteral("done")));
        QVERIFY(card->activeJob && card->activeJob->approvals.size() == 1);
        QVERIFY(card->activeJob->approvals.first().pending());
        // approvalIds must list exactly the one pending approval of the active job.
        QCOMPARE(card->approvalIds,
                 std::optional<QStringList>(QStringList{card->activeJob->approvals.first().id}));
        // The revision is required here: the stale mark further down sends this same revision
        // back.
        QVERIFY(card->rev);

        // The entity tag: unchanged inbox, 304, the held inbox stays.
        const auto first = await(client.focusInbox(std::nullopt));
        QVERIFY(first && first->etag);
        QCOMPARE(first->focus.badge, std::optional<qint64>(1));
        QVERIFY(first->focus.desk && !first->focus.desk->act.isEmpty());
        // Sending the etag back with nothing changed yields an empty optional, the not-modified
        // path.
        QVERIFY(!await(client.focusInbox(first->etag)));

        // A mark on the card: the approval still waits, so the mark is held.
        const FocusActionResult marked = await(client.markFocusAction(QStringLiteral("todo"), *card));
        QVERIFY(marked.succeeded());
        QVERIFY(marked.item);
        QCOMPARE(marked.item->held, std::optional<QString>(QStringLiteral("todo")));
        QVERIFY(marked.item->isHeld() && marked.item->isTodo());
        // Each change to a card raises its revision.
        QVERIFY(*marked.item->rev > *card->rev);
        // The same old etag now brings a new inbox and a new etag, because the mark changed it.
        const auto changed = await(client.focusInbox(first->etag));
        QVERIFY(changed);
        QVERIFY(changed->etag != first->etag);
        QCOMPARE(cardOf(changed->focus, session), marked.item);

        // The card read before the mark is stale: a conflict with the host's card.
        const FocusActionResult stale = await(client.markFocusAction(QStringLiteral("later"), *card));
        QVERIFY(stale.conflict);
        QVERIFY(!stale.succeeded());
        QCOMPARE(stale.error, std::optional<QString>(QStringLiteral("这张卡刚刚变了，已刷新")));
        // The conflict reply carries the host's current card, which equals the one the mark
        // returned.
        QCOMPARE(stale.item, marked.item);
        // A revision given in the fields wins over the item's own.
        const FocusActionResult forced = await(client.markFocusAction(
            QStringLiteral("later"), *marked.item, QJsonObject{{QStringLiteral("rev"), *card->rev}}));
        QVERIFY(forced.conflict);
        QCOMPARE(cardOf(await(client.focusInboxFresh()), session), marked.item); // nothing changed

        // The older model: no columns; the held mark shows as manual state.
        m_env->defaults().set(QStringLiteral("qarn.inboxOldHost"), true);
        const auto older = await(client.focusInbox(std::nullopt));
        QVERIFY(older && !older->focus.is138() && !older->focus.desk);
        const auto olderCard = cardOf(older->focus, session);
        QVERIFY(olderCard && !olderCard->is138() && !olderCard->rev);
        QVERIFY(olderCard->isHeld() && olderCard->isTodo());
        QVERIFY(!olderCard->canResolve());
        QVERIFY(!await(client.focusInboxFresh()).is138());
    }

    void replyCardThroughItsMarks()
    {
        StandInHost host;
        const HostClient client(host.pairing());
        const QString session = startConversation(host, QStringLiteral("hello"));
        QVERIFY(!session.isEmpty());
        // No marker in the prompt, so the card waits for a reply; `card` is not const because it
        // is read again after the follow mark.
        auto card = waitForCard(client, session,
                                [](const FocusInboxItem &item) { return item.reason == u"awaiting_reply"; });
        QVERIFY(card);
        QCOMPARE(card->effectiveSection(), QStringLiteral("read"));
        QCOMPARE(card->lane, std::optional<QString>(QStringLiteral("review")));
        QVERIFY(card->canResolve() && card->showsDone());

        // Conversation marks: the client's own keys win over the fields.
        await(client.markFocus(QStringLiteral("follow"), card->session,
                               QJsonObject{{QStringLiteral("action"), QStringLiteral("bogus")},
                                           {QStringLiteral("accountId"), QStringLiteral("nobody")},
                                           {QStringLiteral("sessionId"), QStringLiteral("none")}}));
        // markFocus's result is not used; the followed flag is checked on a freshly read card.
        card = cardOf(await(client.focusInboxFresh()), session);
        QVERIFY(card && card->followed);

        // Snooze until a set time, then done, then closed.
        const QString until = QStringLiteral("2099-05-06T07:08:09.500Z");
        // A later disposition with an until time parks the card.
        FocusActionResult result = await(
            client.markFocusAction(QStringLiteral("set"), *card,
                                   QJsonObject{{QStringLiteral("disp"),
                                                QJsonObject{{QStringLiteral("kind"), QStringLiteral("later")},
                                                            {QStringLiteral("until"), until}}}}));
        QVERIFY(result.succeeded() && result.item);
        QCOMPARE(result.item->effectiveColumn(), QStringLiteral("parked"));
        // The until string is read back as a UTC instant, keeping its 500 milliseconds.
        QCOMPARE(result.item->snoozeDate(),
                 std::optional<QDateTime>(QDateTime(QDate(2099, 5, 6), QTime(7, 8, 9, 500), Qt::UTC)));

        // Done and close are separate steps: after done the card is not yet closed.
        result = await(client.markFocusAction(QStringLiteral("done"), *result.item));
        QVERIFY(result.succeeded());
        QCOMPARE(result.item->kind, std::optional<QString>(QStringLiteral("done")));
        QVERIFY(!result.item->isClosed());
        result = await(client.markFocusAction(QStringLiteral("close"), *result.item));
        QVERIFY(result.succeeded() && result.item->isClosed());
        const FocusInbox focus = await(client.focusInboxFresh());
        // The one closed card is counted and also listed among the desk's settled cards.
        QCOMPARE(focus.counts.closed, std::optional<qint64>(1));
        QCOMPARE(focus.desk->settled.size(), 1);
    }

    void unknownConversationIsTheHostsRefusal()
    {
        StandInHost host;
        Conversation nobody;
        nobody.id = QStringLiteral("missing");
        nobody.accountId = host.demoAccount();
        // The thrown HostError is bound to `e`; the host's 404 and its own text reach the caller
        // unchanged.
        EXPECT_THROW(HostError, e,
                     await(HostClient(host.pairing()).markFocus(QStringLiteral("follow"), nobody)));
        QCOMPARE(e->statusCode(), std::optional<int>(404));
        QCOMPARE(e->message(), QStringLiteral("没有这条会话"));
    }
};

} // namespace testfocusendpoints

QTEST_GUILESS_MAIN(testfocusendpoints::TestFocusEndpoints)
#include "TestFocusEndpoints.moc"
