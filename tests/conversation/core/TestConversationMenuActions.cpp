// What the options menu's host actions do, with the world around the screen
// given by the test: continuing an archived desktop conversation (the
// permission mode it remembers, the restore it asks for, its failure), the
// focus marks (which mark, on or off, and which failures are shown) and the
// menu's view of the inbox item.
#include "../OfflinePort.h"
#include "Await.h"
#include "SettleWork.h"
#include "SharedClock.h"
#include "TestEnvironment.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationActions.h"
#include "conversation/core/ConversationSync.h"
#include "library/core/BatchSelection.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "workspace/ConversationWarmCache.h"

#include <QTest>

namespace testconversationmenuactions {

namespace {
// One call recorded by the fake focus port: the mark kind, on or off, and the conversation id. The
// defaulted equality lets a test compare whole lists of calls.
struct Mark
{
    QString kind;
    bool on = false;
    QString session;
    bool operator==(const Mark &) const = default;
};

// The conversation under test: id s-1 on account a1 with engine claude. The restore and mark
// checks below expect these values back.
Conversation conversation()
{
    Conversation c;
    c.id = QStringLiteral("s-1");
    c.accountId = QStringLiteral("a1");
    c.title = QStringLiteral("旧会话");
    c.engine = QStringLiteral("claude");
    return c;
}

// The item's session is the test conversation moved to the given account, so an item on another
// account still carries id s-1 and must be told apart by account alone.
FocusInboxItem inboxItem(const QString &account, bool followed, const QString &bucket)
{
    FocusInboxItem item;
    item.accountId = account;
    item.session = conversation();
    item.session.accountId = account;
    item.followed = followed;
    item.bucket = bucket;
    return item;
}
} // namespace

class TestConversationMenuActions : public QObject
{
    Q_OBJECT

    struct World
    {
        TestEnvironment environment{Language::chinese};
        OutboxSender outbox;
        ManualClock clock;
        // Wraps the manual clock so code reading the shared clock sees the test's time.
        SharedClock sharedClock{clock};
        // Requests and sleeps a screen leaves end before the clock goes.
        settlework::Settler settler{&clock};
        ConversationWarmCache warmCache;
        std::unique_ptr<ConversationSync> sync;
        std::unique_ptr<ConversationActions> actions;
        // The modes the fake workspace reports as supported; a test can replace the list before
        // acting, as the no-fitting-mode test does.
        QList<PermissionMode> supported{PermissionMode::ask, PermissionMode::acceptEdits,
                                        PermissionMode::plan};
        // Starts as a marker value so a test can tell whether `supportedPermissionModes` was
        // called, since each call overwrites it with the engine it was asked about.
        std::optional<QString> supportedFor = QStringLiteral("unset");
        // Every mode passed to `rememberPermissionMode`, in call order.
        QList<PermissionMode> remembered;
        // Every `organize` call, with its choice and the host it targeted.
        QList<std::pair<LibraryChoice, SavedHost>> organized;
        // When set, the fake library rethrows it after recording the call, so a failed restore
        // still appears in `organized`.
        std::exception_ptr organizeFails;
        // Every `mark` call, in order.
        QList<Mark> marks;
        // When set, the fake focus port rethrows it after recording the call, so a failed mark
        // still appears in `marks`.
        std::exception_ptr markFails;
        // Read live by the fake focus port on each `items()` call, so a test may change it after
        // the actions are built.
        QList<FocusInboxItem> inbox;

        // The workspace's permission modes, the library and the focus inbox,
        // each recording what it is asked into the world.
        class Modes final : public ConversationWorkspace
        {
        public:
            explicit Modes(World &world) : m_world(world) {}
            QList<PermissionMode>
            supportedPermissionModes(const std::optional<QString> &engine) const override
            {
                // Records the engine it was asked about, which lets a test check that the
                // conversation's engine was passed.
                m_world.supportedFor = engine;
                return m_world.supported;
            }
            void rememberPermissionMode(PermissionMode mode) override { m_world.remembered.append(mode); }

        private:
            World &m_world;
        };
        class Library final : public ConversationLibraryPort
        {
        public:
            explicit Library(World &world) : m_world(world) {}
            QCoro::Task<> organize(LibraryChoice choice, std::optional<QString>, SavedHost host) override
            {
                m_world.organized.append({choice, host});
                if (m_world.organizeFails)
                    std::rethrow_exception(m_world.organizeFails);
                co_return;
            }

        private:
            World &m_world;
        };
        class Focus final : public ConversationFocusPort
        {
        public:
            explicit Focus(World &world) : m_world(world) {}
            // Always reports an inbox, so the focus actions and the menu's inbox view are in play.
            bool hasFocusInbox() const override { return true; }
            QList<FocusInboxItem> items() const override { return m_world.inbox; }
            QCoro::Task<> mark(QString kind, bool on, Conversation session) override
            {
                m_world.marks.append({kind, on, session.id});
                if (m_world.markFails)
                    std::rethrow_exception(m_world.markFails);
                co_return;
            }

        private:
            World &m_world;
        };

        // Wires an archived conversation to an offline host port that reports events as
        // unsupported. The workspace fake is bound to this World, and so are the library and focus
        // fakes given to the actions. The fakes hold a reference to this World and write into its
        // fields.
        explicit World(Conversation session = conversation())
        {
            ConversationScreenInputs inputs;
            inputs.session = std::move(session);
            inputs.host.pairing =
                Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
            inputs.archived = true;
            ConversationSyncEnvironment env;
            env.outbox = &outbox;
            auto port = std::make_shared<OfflinePort>();
            port->eventsUnsupported = true;
            env.host = port;
            env.workspace = std::make_shared<Modes>(*this);
            // The sync is built first because the actions are constructed over it.
            sync = std::make_unique<ConversationSync>(std::move(inputs), warmCache, std::move(env));
            ConversationActionContext context;
            context.library = std::make_shared<Library>(*this);
            context.focus = std::make_shared<Focus>(*this);
            actions = std::make_unique<ConversationActions>(*sync, std::move(context));
        }
        void settle()
        {
            // Waits up to five seconds for every operation the actions started to finish,
            // recording a test failure if any are still running.
            QVERIFY(QTest::qWaitFor([this] { return actions->runningOperations() == 0; }, 5000));
        }
        // Failures the actions surface land in the composer store's action line.
        std::optional<QString> actionError() { return sync->state().composerStore().actionError(); }
    };

private slots:
    // Desktop mode strings are mapped to our modes and fitted to what the host offers (ask,
    // acceptEdits, plan). acceptEdits and plan are kept. full is wider than anything offered, so
    // it is fitted down to acceptEdits. An unknown name, or no mode at all, remembers nothing.
    void reopenRemembersTheDesktopMode_data()
    {
        QTest::addColumn<std::optional<QString>>("desktopMode");
        QTest::addColumn<std::optional<PermissionMode>>("remembered");
        QTest::newRow("a mode the host offers") << std::optional<QString>(QStringLiteral("acceptEdits"))
                                                << std::optional(PermissionMode::acceptEdits);
        QTest::newRow("wider than the host allows: fitted down")
            << std::optional<QString>(QStringLiteral("full")) << std::optional(PermissionMode::acceptEdits);
        QTest::newRow("plan") << std::optional<QString>(QStringLiteral("plan"))
                              << std::optional(PermissionMode::plan);
        QTest::newRow("not a mode of ours")
            << std::optional<QString>(QStringLiteral("bypassPermissions")) << std::optional<PermissionMode>();
        QTest::newRow("none") << std::optional<QString>() << std::optional<PermissionMode>();
    }
    void reopenRemembersTheDesktopMode()
    {
        QFETCH(std::optional<QString>, desktopMode);
        QFETCH(std::optional<PermissionMode>, remembered);
        Conversation session = conversation();
        session.desktopPermissionMode = desktopMode;
        World world(session);
        world.actions->performReopen();
        world.settle();
        QCOMPARE(world.remembered, remembered ? QList<PermissionMode>{*remembered} : QList<PermissionMode>{});
        // The engine is checked only when a mode was remembered, since the other rows need not ask
        // the workspace at all.
        if (remembered)
            QCOMPARE(world.supportedFor, std::optional<QString>(QStringLiteral("claude")));
        // The restore goes out in every case, for this conversation on this host.
        QCOMPARE(world.organized.size(), 1);
        QCOMPARE(
            world.organized.first().first,
            (LibraryChoice{LibraryChoice::Action::restore, QStringLiteral("s-1"), QStringLiteral("旧会话")}));
        // The restore targets the screen's own host, compared by `contextID`.
        QCOMPARE(world.organized.first().second.contextID(), world.sync->state().host().contextID());
        QVERIFY(!world.actionError());
    }

    // A host that offers no mode at or below the desktop's: nothing is
    // remembered, the restore still goes out.
    void reopenWithNoFittingMode()
    {
        Conversation session = conversation();
        session.desktopPermissionMode = QStringLiteral("default");
        World world(session);
        // Only full is offered, and it is wider than the desktop's mode, so fitting finds nothing
        // to remember.
        world.supported = {PermissionMode::full};
        world.actions->performReopen();
        world.settle();
        QVERIFY(world.remembered.isEmpty());
        QCOMPARE(world.organized.size(), 1);
    }

    // Any failure of the restore is said, a transient one too; the mode stays
    // remembered.
    void reopenFailureShowsInTheActionLine_data()
    {
        QTest::addColumn<bool>("temporary");
        QTest::newRow("refused") << false;
        QTest::newRow("unreachable") << true;
    }
    void reopenFailureShowsInTheActionLine()
    {
        QFETCH(bool, temporary);
        Conversation session = conversation();
        session.desktopPermissionMode = QStringLiteral("acceptEdits");
        World world(session);
        // `HostError` carries the message and a temporary flag. For a restore, both kinds show the
        // message, unlike the mark failures tested below.
        world.organizeFails =
            std::make_exception_ptr(HostError(QStringLiteral("这条会话无法恢复"), temporary));
        world.actions->performReopen();
        world.settle();
        QCOMPARE(world.actionError(), std::optional<QString>(QStringLiteral("这条会话无法恢复")));
        // The failed restore leaves the remembered mode in place.
        QCOMPARE(world.remembered, QList<PermissionMode>{PermissionMode::acceptEdits});
    }

    // `item` describes the inbox: empty for none, otherwise bucket:followed, with "other" meaning
    // a followed item on account a2. Follow turns following on unless this account's own item is
    // already followed; an item on another account is ignored. Resolve sets the resolve mark on
    // and reactivate sets it off.
    void focusMarks_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("on");
        QTest::newRow("follow without an inbox item") << ""
                                                      << "follow"
                                                      << "follow" << true;
        QTest::newRow("follow an unfollowed item") << "following:0"
                                                   << "follow"
                                                   << "follow" << true;
        QTest::newRow("unfollow a followed item") << "following:1"
                                                  << "follow"
                                                  << "follow" << false;
        QTest::newRow("another account's item does not count") << "other:1"
                                                               << "follow"
                                                               << "follow" << true;
        QTest::newRow("resolve") << ""
                                 << "resolve"
                                 << "resolve" << true;
        QTest::newRow("reactivate") << "resolved:0"
                                    << "reactivate"
                                    << "resolve" << false;
    }
    void focusMarks()
    {
        QFETCH(QString, item);
        QFETCH(QString, operation);
        QFETCH(QString, kind);
        QFETCH(bool, on);
        World world;
        if (!item.isEmpty()) {
            // Splitting on the colon gives the bucket (or "other") first and the followed flag
            // last.
            const QStringList parts = item.split(u':');
            const bool other = parts.first() == u"other";
            // For "other", the account becomes a2 and the bucket is fixed to following.
            world.inbox = {inboxItem(other ? QStringLiteral("a2") : QStringLiteral("a1"),
                                     parts.last() == u"1",
                                     other ? QStringLiteral("following") : parts.first())};
        }
        // Follow is a toggle whose direction comes from the inbox item. Resolve and reactivate
        // both go through `setFocusResolved`, with on or off.
        if (operation == u"follow")
            world.actions->toggleFocusFollowed();
        else
            world.actions->setFocusResolved(operation == u"resolve");
        world.settle();
        // Exactly one mark call goes out, always for s-1, and success leaves the action line
        // empty.
        QCOMPARE(world.marks, (QList<Mark>{{kind, on, QStringLiteral("s-1")}}));
        QVERIFY(!world.actionError());
    }

    // A transient failure of a mark passes silently (the next inbox sync
    // shows the mark as the host keeps it); any other is said.
    void focusFailures_data()
    {
        QTest::addColumn<bool>("temporary");
        QTest::addColumn<std::optional<QString>>("shown");
        QTest::newRow("syncing") << true << std::optional<QString>();
        QTest::newRow("refused") << false << std::optional<QString>(QStringLiteral("没有这条会话"));
    }
    // Both rows fail the same follow call; only the temporary flag decides whether the action line
    // shows the message.
    void focusFailures()
    {
        QFETCH(bool, temporary);
        QFETCH(std::optional<QString>, shown);
        World world;
        world.markFails = std::make_exception_ptr(HostError(QStringLiteral("没有这条会话"), temporary));
        world.actions->toggleFocusFollowed();
        world.settle();
        QCOMPARE(world.actionError(), shown);
    }

    // The menu's input reads the inbox item of this conversation only, and
    // resolving is offered as the item allows.
    void menuInputReadsTheInboxItem()
    {
        World world;
        world.inbox = {inboxItem(QStringLiteral("a2"), true, QStringLiteral("following"))};
        // The only item is on account a2, so this conversation has no inbox item.
        QVERIFY(!world.actions->focusItem());
        QVERIFY(world.actions->canResolveHere()); // no item, no job
        FocusInboxItem running = inboxItem(QStringLiteral("a1"), true, QStringLiteral("running"));
        world.inbox.append(running);
        QCOMPARE(world.actions->focusItem(), std::optional(running));
        // With its own item in the running bucket, resolving is no longer offered.
        QVERIFY(!world.actions->canResolveHere());
        // The menu input gathers the same answers: `archived` comes from the screen inputs, and
        // the inbox flag, item and resolve offer come from the actions.
        const conversationmenu::MenuInput input = world.actions->menuInput();
        QVERIFY(input.archived);
        QVERIFY(input.hasFocusInbox);
        QCOMPARE(input.focusItem, std::optional(running));
        QVERIFY(!input.canResolveHere);
        QVERIFY(!input.canManageSessions);
        QVERIFY(!input.hasTranscript);
        // The manage scope here is all sessions.
        QCOMPARE(world.actions->manageScope(), BatchSessionScope::all());
    }
};

} // namespace testconversationmenuactions

// Runs the test class with a `QCoreApplication`, without a GUI application object.
QTEST_GUILESS_MAIN(testconversationmenuactions::TestConversationMenuActions)
#include "TestConversationMenuActions.moc"
