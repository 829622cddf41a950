// A new conversation's first message on a real X server under a window
// manager, as a person meets it on the welcome screen: sent while the host
// is down, the welcome screen left and opened again, its bubble retried and
// withdrawn; staged when the application ends and shown by the next one;
// landing while something new is typed; begun under one account of a host
// while the window shows another; and followed through a network that drops
// its replies for a while.
#include "../app/ApplicationWorld.h"
#include "Await.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "compose/core/DraftState.h"
#include "outbox/OutboxStaging.h"
#include "timeline/PendingBubbleView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace testwelcomestartondisplay {

namespace {
// The application opened as main opens it, on the first host paired as
// "studio"; the window manager activates it.
struct DisplayWorld : ApplicationWorld
{
    explicit DisplayWorld(StandInHost::Options options = StandInHost::Options()) : ApplicationWorld({options})
    {}

    bool open(bool pair = true)
    {
        app->open(QStringLiteral("chat"));
        if (!QTest::qWaitForWindowActive(app->chatWindow(), 30000) ||
            !QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        if (pair) {
            await(workspace().pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
            await(workspace().sync(true));
        }
        return QTest::qWaitFor([&] { return desktop() != nullptr; }, 10000);
    }

    // The application starts again on the same home, with what the one
    // before left on disk.
    bool reopen()
    {
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
        return open(false);
    }
    // The item of the start under way, while it has no conversation yet.
    std::optional<OutboxSender::Item> start(const QString &id)
    {
        const auto item = app->outbox().item(id);
        return item && !item->session ? item : std::nullopt;
    }
    int jobsPosted() { return host.requestCount(QStringLiteral("POST jobs")); }
};

// A folder of the home for the conversations to run in.
QString workFolder(const TemporaryHome &home)
{
    const QString folder = QDir(home.path()).filePath(QStringLiteral("journal"));
    QDir().mkpath(folder);
    return QFileInfo(folder).canonicalFilePath();
}

QWidget *bubbleChild(WelcomeView *welcome, const QString &name)
{
    PendingBubbleView *bubble = welcome ? welcome->pendingBubble() : nullptr;
    if (!bubble || !bubble->isVisible())
        return nullptr;
    auto *child = bubble->findChild<QWidget *>(name);
    return child && child->isVisible() ? child : nullptr;
}

// Where the starts of the outbox stand, for a failure's message.
QByteArray outboxState(DisplayWorld &world)
{
    QStringList lines;
    for (const OutboxSender::Item &item : world.app->outbox().items())
        lines << QStringLiteral("%1 account=%2 session=%3 phase=%4 %5 sent=%6 consumed=%7")
                     .arg(item.id, item.account, item.session.value_or(QStringLiteral("-")))
                     .arg(int(item.phase.kind))
                     .arg(item.phase.text)
                     .arg(item.sent.has_value())
                     .arg(item.consumed);
    const auto account = world.workspace().account();
    lines << QStringLiteral("account=%1 selection=%2 starting=%3")
                 .arg(account ? account->id : QStringLiteral("-"),
                      world.desktop() && world.desktop()->selection() ? world.desktop()->selection()->id
                                                                      : QStringLiteral("-"),
                      world.desktop() ? world.desktop()->startingID().value_or(QStringLiteral("-"))
                                      : QString());
    return lines.join(u"; ").toUtf8();
}

QAbstractButton *sendButton(WelcomeView *welcome)
{
    return welcome->findChild<QAbstractButton *>(QStringLiteral("desktopSend"));
}

// A refusal that is no passing fault: the start fails and waits for the
// person.
QJsonObject refusedPost()
{
    return QJsonObject{
        {"method", "POST"}, {"path", "jobs"}, {"status", 400}, {"body", R"({"error":"账号暂不可用"})"}};
}
} // namespace

class TestWelcomeStartOnDisplay : public QObject
{
    Q_OBJECT

    DisplayInput *m_input = nullptr;

    // Clicks the sidebar's "新对话" and gives the welcome screen it shows.
    WelcomeView *newConversation(DisplayWorld &world)
    {
        m_input->click(world.desktop()->findChild<QWidget *>(QStringLiteral("sidebarNewConversation")));
        WelcomeView *welcome = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return (welcome = world.welcome()) != nullptr && welcome->isVisible(); }, 30000);
        return shown ? welcome : nullptr;
    }

    // Types `text` into the welcome screen's message field and sends it;
    // gives the request identifier of the placeholder the window selects.
    QString send(DisplayWorld &world, const QString &text)
    {
        WelcomeView *welcome = world.welcome();
        if (!welcome)
            return {};
        m_input->click(welcome->prompt());
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == welcome->prompt(); }, 30000)) {
            qWarning() << "focus" << QApplication::focusWidget() << welcome->prompt()
                       << QApplication::activeWindow();
            return {};
        }
        m_input->type(text);
        if (!QTest::qWaitFor([&] { return welcome->draft().text() == text && welcome->canSend(); }, 30000)) {
            qWarning() << "not sendable" << welcome->draft().text() << welcome->canSend();
            return {};
        }
        m_input->key(Qt::Key_Return);
        MiddleView *desktop = world.desktop();
        if (!QTest::qWaitFor(
                [&] { return desktop->selection() && desktop->selection()->startingRequestID(); }, 30000))
            return {};
        return *desktop->selection()->startingRequestID();
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
    void init()
    {
        m_input = new DisplayInput;
        QVERIFY(m_input->ready());
    }
    void cleanup()
    {
        delete m_input;
        m_input = nullptr;
    }

    // Sent while the host is down, the first message waits in a bubble on
    // the welcome screen, also once it is left and opened again; refused, it
    // offers retry and withdraw there; withdrawn, its text is the draft
    // again; retried, its conversation opens.
    void aStartSentWithTheHostDownShowsOnTheWelcomeScreen()
    {
        TemporaryHome home;
        DisplayWorld world;
        QVERIFY(world.open());
        // A conversation to go to meanwhile.
        const QString earlier = world.finishedConversation(QStringLiteral("demo"), workFolder(home));
        QVERIFY(!earlier.isEmpty());
        await(world.workspace().sync(true));
        MiddleView *desktop = world.desktop();
        desktop->setDirectory(workFolder(home));

        world.host.stop();
        const QString id = send(world, QStringLiteral("summarise the minutes"));
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            world.start(id) && world.start(id)->phase.kind == OutboxSender::Phase::Kind::waiting, 30000);

        // Back on the welcome screen: the bubble says the message waits for
        // the network, and "发送" stays off however much is typed.
        WelcomeView *welcome = newConversation(world);
        QVERIFY(welcome);
        QTRY_VERIFY_WITH_TIMEOUT(bubbleChild(welcome, QStringLiteral("pendingWaiting")), 30000);
        QVERIFY(welcome->pendingBubble()->findChild<QWidget *>(QStringLiteral("pendingText")));
        m_input->click(welcome->prompt());
        m_input->type(QStringLiteral("something else"));
        QTRY_COMPARE_WITH_TIMEOUT(welcome->draft().text(), QStringLiteral("something else"), 10000);
        QVERIFY(!sendButton(welcome)->isEnabled());
        if (const QByteArray path = qgetenv("VR_WELCOME_RENDER"); !path.isEmpty())
            world.app->chatWindow()->grab().save(QString::fromLocal8Bit(path) +
                                                 QStringLiteral("-waiting.png"));
        welcome->draft().setText(QString());

        // Left for another conversation and opened again, it still shows.
        m_input->click(welcome->findChild<QWidget *>(QStringLiteral("welcomeRecent-") + earlier));
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && desktop->selection()->id == earlier, 30000);
        welcome = newConversation(world);
        QVERIFY(welcome);
        QTRY_VERIFY_WITH_TIMEOUT(bubbleChild(welcome, QStringLiteral("pendingWaiting")), 30000);

        // The host comes back and refuses it: retry and withdraw show.
        world.host.restart();
        world.host.injectFaults(QJsonArray{refusedPost()});
        world.app->outbox().wake(world.start(id)->scope);
        QTRY_VERIFY_WITH_TIMEOUT(bubbleChild(welcome, QStringLiteral("pendingRetry")), 60000);
        QVERIFY(bubbleChild(welcome, QStringLiteral("pendingWithdraw")));
        if (const QByteArray path = qgetenv("VR_WELCOME_RENDER"); !path.isEmpty())
            world.app->chatWindow()->grab().save(QString::fromLocal8Bit(path) +
                                                 QStringLiteral("-failed.png"));

        // Withdrawn: the message is the draft again, and a send may go.
        m_input->click(bubbleChild(welcome, QStringLiteral("pendingWithdraw")));
        QTRY_COMPARE_WITH_TIMEOUT(welcome->draft().text(), QStringLiteral("summarise the minutes"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!welcome->pendingBubble(), 10000);
        QVERIFY(!world.app->outbox().item(id));
        QVERIFY(OutboxStaging::entries(world.workspace().clientFor(world.host.pairing())).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(sendButton(welcome)->isEnabled(), 10000);
        QCOMPARE(world.jobsPosted(), 1); // the refused one

        // Sent again and refused again: the placeholder makes way for the
        // welcome screen, whose bubble retries it, and the conversation opens.
        world.host.injectFaults(QJsonArray{refusedPost()});
        m_input->click(welcome->prompt());
        m_input->key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop->selection() && world.welcome() &&
                                     bubbleChild(world.welcome(), QStringLiteral("pendingRetry")),
                                 30000);
        // Pressed as its own handler takes it: under load, a click made by the
        // X server just as the placeholder makes way for the welcome screen
        // was not taken by the retry button in any of twelve runs side by
        // side (and in each alone it was). The withdraw above is a click by
        // the X server.
        qobject_cast<QAbstractButton *>(bubbleChild(world.welcome(), QStringLiteral("pendingRetry")))->click();
        QTRY_VERIFY2_WITH_TIMEOUT(desktop->selection() && !desktop->selection()->startingRequestID() &&
                                      desktop->selection()->id != earlier,
                                  qPrintable(QString::fromUtf8(outboxState(world)) +
                                             QStringLiteral("; jobs posted %1").arg(world.jobsPosted())),
                                  30000);
        QCOMPARE(desktop->selection()->title, QStringLiteral("summarise the minutes"));
        QCOMPARE(world.jobsPosted(), 3);
        QVERIFY(!desktop->startingID());
    }

    // A start staged when the application ends is shown by the next run's
    // welcome screen while it goes, and opens once it landed.
    void aStartStagedWhenTheApplicationEndedShowsInTheNextRun()
    {
        TemporaryHome home;
        DisplayWorld world;
        QVERIFY(world.open());
        world.desktop()->setDirectory(workFolder(home));
        world.host.stop();
        const QString id = send(world, QStringLiteral("send me the weekly report"));
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(world.start(id) && world.start(id)->entry, 30000);

        // The application ends; the host is back, slow to take the message.
        world.app.reset();
        world.host.restart();
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"delayMs", 6000}}});
        QVERIFY(world.reopen());
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((welcome = world.welcome()) && welcome->pendingBubble(), outboxState(world),
                                  30000);
        QCOMPARE(welcome->pendingBubble()->item().draftText, QStringLiteral("send me the weekly report"));
        QVERIFY(!sendButton(welcome)->isEnabled());

        MiddleView *desktop = world.desktop();
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && !desktop->selection()->startingRequestID(), 90000);
        QCOMPARE(desktop->selection()->title, QStringLiteral("send me the weekly report"));
        QCOMPARE(world.jobsPosted(), 1);
    }

    // A start that lands while something new is typed on the welcome screen
    // leaves the screen with it; with nothing typed, the conversation opens.
    void aDraftTypedWhileAStartLandsStays()
    {
        TemporaryHome home;
        DisplayWorld world;
        QVERIFY(world.open());
        MiddleView *desktop = world.desktop();
        desktop->setDirectory(workFolder(home));
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"delayMs", 4000}}});
        const QString id = send(world, QStringLiteral("the first thing"));
        QVERIFY(!id.isEmpty());
        QPointer<WelcomeView> welcome = newConversation(world);
        QVERIFY(welcome);
        QVERIFY(bubbleChild(welcome, QStringLiteral("pendingSending")));
        m_input->click(welcome->prompt());
        m_input->type(QStringLiteral("the second thing"));

        QTRY_VERIFY_WITH_TIMEOUT(!world.start(id), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!welcome->pendingBubble(), 10000);
        QVERIFY(welcome);
        QCOMPARE(world.welcome(), welcome.data());
        QVERIFY(!desktop->selection());
        QCOMPARE(welcome->draft().text(), QStringLiteral("the second thing"));
        QTRY_VERIFY_WITH_TIMEOUT(sendButton(welcome)->isEnabled(), 10000);
        // The conversation it became is listed to go to.
        const QString session = *world.app->outbox().item(id)->session;
        QTRY_VERIFY_WITH_TIMEOUT(welcome->findChild<QWidget *>(QStringLiteral("welcomeRecent-") + session),
                                 30000);

        // The second goes and, with nothing typed meanwhile, opens.
        m_input->key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && !desktop->selection()->startingRequestID(), 30000);
        QCOMPARE(desktop->selection()->title, QStringLiteral("the second thing"));
    }

    // A start made under one account of a host is that account's: the
    // window of the other account shows nothing of it and may start its
    // own, and it opens when its own account is shown again, with that
    // account's engine.
    void aStartBelongsToItsAccount()
    {
        TemporaryHome home;
        DisplayWorld world(appworld::twoAccounts());
        QVERIFY(world.open());
        world.desktop()->setDirectory(workFolder(home));
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"delayMs", 5000}}});
        const QString id = send(world, QStringLiteral("for the first account"));
        QVERIFY(!id.isEmpty());
        const QString engine = world.workspace().account()->engine.value_or(QString());

        QMenu *menu = appworld::openAccountMenu(world.app->chatWindow());
        QVERIFY(menu);
        QAction *other = nullptr;
        for (QAction *action : menu->actions())
            if (action->objectName() == u"cliAccount-demo-b")
                other = action;
        QVERIFY(other);
        other->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop() && world.desktop()->host().cliAccountID == u"demo-b", 30000);
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((welcome = world.welcome()) != nullptr, 30000);
        world.desktop()->setDirectory(workFolder(home));
        m_input->click(welcome->prompt());
        m_input->type(QStringLiteral("for the second"));
        QTRY_VERIFY_WITH_TIMEOUT(sendButton(welcome)->isEnabled(), 30000);
        QVERIFY(!welcome->pendingBubble());
        // Landed meanwhile, it is not taken into this account's window.
        QTRY_VERIFY_WITH_TIMEOUT(world.app->outbox().item(id) && world.app->outbox().item(id)->phase.kind ==
                                                                     OutboxSender::Phase::Kind::delivered,
                                 30000);
        QVERIFY(!world.desktop()->selection());
        QVERIFY(world.start(id));

        // Back to the first account: its start opens there.
        menu = appworld::openAccountMenu(world.app->chatWindow());
        QVERIFY(menu);
        for (QAction *action : menu->actions())
            if (action->objectName() == u"cliAccount-demo")
                action->trigger();
        MiddleView *desktop = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((desktop = world.desktop()) && desktop->host().cliAccountID != u"demo-b" &&
                                     desktop->selection() &&
                                     desktop->selection()->title == u"for the first account",
                                 30000);
        QCOMPARE(desktop->selection()->accountId, QStringLiteral("demo"));
        QCOMPARE(desktop->selection()->engine.value_or(QString()), engine);
    }

    // The host's replies to the job's reads are dropped for a while after
    // it took the first message: the start is followed on until the host
    // names its conversation, which opens.
    void aStartIsFollowedThroughANetworkBlip()
    {
        TemporaryHome home;
        DisplayWorld world;
        QVERIFY(world.open());
        MiddleView *desktop = world.desktop();
        desktop->setDirectory(workFolder(home));
        // More dropped reads than one round of following asks.
        world.host.injectFaults(QJsonArray{
            QJsonObject{{"method", "GET"}, {"pathPrefix", "jobs/"}, {"drop", true}, {"times", 70}}});
        const QString id = send(world, QStringLiteral("followed through the blip"));
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(world.app->outbox().item(id) && world.app->outbox().item(id)->phase.kind ==
                                                                     OutboxSender::Phase::Kind::delivered,
                                 30000);
        // Meanwhile the welcome screen says what it waits for.
        WelcomeView *welcome = newConversation(world);
        QVERIFY(welcome);
        QTRY_VERIFY_WITH_TIMEOUT(
            welcome->findChild<QWidget *>(QStringLiteral("pendingSyncing")) &&
                welcome->findChild<QWidget *>(QStringLiteral("pendingSyncing"))->isVisible(),
            30000);
        if (const QByteArray path = qgetenv("VR_WELCOME_RENDER"); !path.isEmpty())
            world.app->chatWindow()->grab().save(QString::fromLocal8Bit(path) +
                                                 QStringLiteral("-syncing.png"));
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && !desktop->selection()->startingRequestID(), 90000);
        QCOMPARE(desktop->selection()->title, QStringLiteral("followed through the blip"));
        QCOMPARE(world.jobsPosted(), 1);
        const auto item = world.app->outbox().item(id);
        QVERIFY(!item || item->phase.kind == OutboxSender::Phase::Kind::delivered);
    }
};

} // namespace testwelcomestartondisplay

QTEST_MAIN(testwelcomestartondisplay::TestWelcomeStartOnDisplay)
#include "TestWelcomeStartOnDisplay.moc"
