#include "SharedLook.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "conversation/core/ConversationActions.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/core/ConversationSync.h"
#include "timeline/PendingBubbleView.h"
#include "compose/core/ConversationComposerStore.h"
#include "workspace/ConversationWarmCache.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QTest>

namespace testpendingwithdrawafterscreen {

// A prompt that failed to send is taken back from the outbox with "撤回".
// Once it was attempted the outbox first asks the host whether it holds the
// request; the screen may be closed while that answer is on its way. The
// text must then still reach the conversation's composer, never vanish with
// the closed screen.
class TestPendingWithdrawAfterScreen final : public QObject
{
    Q_OBJECT

    // One conversation screen's objects with its cards, as the window
    // builds them.
    struct Screen
    {
        std::unique_ptr<ConversationSync> sync;
        std::unique_ptr<ConversationSending> sending;
        std::unique_ptr<ConversationActions> actions;
        std::unique_ptr<ConversationCardsView> cards;
        ConversationComposerStore &composer() { return sync->state().composerStore(); }
    };

    TemporaryHome m_home;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<SharedLook> m_look;
    std::unique_ptr<StandInHost> m_host;
    std::unique_ptr<OutboxSender> m_outbox;
    Conversation m_session;
    ConversationWarmCache m_warmCache;

    ConversationScreenInputs inputs() const
    {
        ConversationScreenInputs in;
        in.session = m_session;
        in.host.pairing = m_host->pairing();
        return in;
    }

    Screen open()
    {
        Screen screen;
        ConversationSyncEnvironment environment;
        environment.outbox = m_outbox.get();
        screen.sync = std::make_unique<ConversationSync>(inputs(), m_warmCache, environment);
        screen.sending = std::make_unique<ConversationSending>(*screen.sync);
        screen.actions = std::make_unique<ConversationActions>(*screen.sync, ConversationActionContext());
        screen.cards = std::make_unique<ConversationCardsView>(*screen.sync, *screen.actions);
        return screen;
    }

    // The conversation's composer key, as its screens bind it.
    QString key() const
    {
        return ConversationComposerStore::conversationKey(inputs().host.contextID(), m_session.accountId,
                                                    m_session.id);
    }

    // Sends `text` (with `files`) from the screen while the host refuses the
    // post, and returns the failed prompt's bubble once the cards show it.
    PendingBubbleView *sendRefused(Screen &screen, const QString &text, const QList<DraftAttachment> &files)
    {
        m_host->injectFaults(QJsonArray{QJsonObject{
            {"method", "POST"}, {"path", "jobs"}, {"status", 400}, {"body", R"({"error":"refused"})"}}});
        const int posts = m_host->requestCount(QStringLiteral("POST jobs"));
        screen.sending->send(text, std::nullopt, files, {}, std::nullopt);
        const QList<OutboxSender::Item> sent =
            m_outbox->pending(m_session.id, screen.sync->state().client().localScope());
        if (sent.size() != 1)
            return nullptr;
        const QString id = sent.first().id;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(m_outbox->item(id) &&
                                         m_outbox->item(id)->phase.kind == OutboxSender::Phase::Kind::failed,
                                     30000);
        }();
        if (m_host->requestCount(QStringLiteral("POST jobs")) != posts + 1)
            return nullptr;
        screen.cards->rebuild();
        return screen.cards->findChild<PendingBubbleView *>(QStringLiteral("pending-") + id);
    }

    // The host answers the receipt lookup of the withdraw only after a while.
    void slowLookup()
    {
        m_host->injectFaults(QJsonArray{QJsonObject{{"method", "GET"}, {"path", "jobs"}, {"delayMs", 600}}});
    }

    static QAbstractButton *withdrawButton(PendingBubbleView *bubble)
    {
        return bubble ? bubble->findChild<QAbstractButton *>(QStringLiteral("pendingWithdraw")) : nullptr;
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
        m_look = std::make_unique<SharedLook>();
        m_host = std::make_unique<StandInHost>();
        m_session.id = QStringLiteral("conversation-with-a-failed-prompt");
        m_session.accountId = m_host->demoAccount();
        m_session.cwd = m_home.path();
        m_session.title = QStringLiteral("docs");
    }

    void init() { m_outbox = std::make_unique<OutboxSender>(); }

    void cleanup()
    {
        // The next test starts with nothing kept for the conversation.
        open();
        m_outbox.reset();
    }

    void cleanupTestCase()
    {
        m_host.reset();
        m_look.reset();
        m_env.reset();
    }

    // No screen of the conversation is open when the host answers: the text
    // is kept, the next screen of the conversation opens with it and says
    // that the file has to be added again; the host never ran the prompt.
    void theTextOutlivesTheClosedScreen()
    {
        std::optional<Screen> screen = open();
        QFile notes(m_home.path() + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("release notes") > 0);
        notes.close();
        const DraftAttachment file{QUuid::createUuid(), QStringLiteral("notes.txt"), notes.fileName(), false};
        PendingBubbleView *bubble = sendRefused(*screen, QStringLiteral("publish the docs"), {file});
        QAbstractButton *withdraw = withdrawButton(bubble);
        QVERIFY(withdraw);
        slowLookup();
        const int lookups = m_host->requestCount(QStringLiteral("GET jobs"));
        const int posts = m_host->requestCount(QStringLiteral("POST jobs"));
        withdraw->click();
        QVERIFY(bubble->withdrawing());
        screen.reset();

        QTRY_COMPARE_WITH_TIMEOUT(ConversationComposerStore::keptDraft(key()),
                                  std::optional<QString>(QStringLiteral("publish the docs")), 30000);
        QCOMPARE(m_host->requestCount(QStringLiteral("GET jobs")), lookups + 1);
        QVERIFY(m_outbox->items().isEmpty());
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), posts);

        Screen next = open();
        QCOMPARE(next.composer().draft(), QStringLiteral("publish the docs"));
        QCOMPARE(next.composer().actionError(), std::optional<QString>(L("附件需要重新添加")));
        QVERIFY(!ConversationComposerStore::keptDraft(key()));
    }

    // Another screen of the same conversation is open: its composer takes
    // the text at once, before what was typed there, and nothing is kept.
    void anOpenScreenOfTheConversationTakesIt()
    {
        std::optional<Screen> asking = open();
        Screen other = open();
        other.composer().setDraft(QStringLiteral("half a thought"));
        QAbstractButton *withdraw =
            withdrawButton(sendRefused(*asking, QStringLiteral("tag the release"), {}));
        QVERIFY(withdraw);
        slowLookup();
        withdraw->click();
        asking.reset();

        QTRY_COMPARE_WITH_TIMEOUT(other.composer().draft(), QStringLiteral("tag the release\nhalf a thought"),
                                  30000);
        QVERIFY(!other.composer().actionError());
        QVERIFY(!ConversationComposerStore::keptDraft(key()));
        QVERIFY(m_outbox->items().isEmpty());
    }
};

} // namespace testpendingwithdrawafterscreen

QTEST_MAIN(testpendingwithdrawafterscreen::TestPendingWithdrawAfterScreen)
#include "TestPendingWithdrawAfterScreen.moc"
