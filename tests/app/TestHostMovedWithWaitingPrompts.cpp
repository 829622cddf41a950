// A host that moved keeps the prompts waiting for it, in the application as
// main builds it: the host stops while a prompt waits in each of three
// conversations, starts again at another port, and is saved there (with its
// token, or a new one) as the host settings save it. Each prompt arrives
// once, at the new address; nothing is taken back and no removal notice
// shows. Removing the host is still what takes its prompts back.
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "compose/core/ConversationComposerStore.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QMessageBox>
#include <QTcpServer>
#include <QTest>

namespace testhostmovedwithwaitingprompts {

namespace {
struct MovingHome
{
    TemporaryHome home;
};

struct MovingWorld : MovingHome, ApplicationWorld
{
    MovingWorld() : ApplicationWorld({StandInHost::Options()}) {}

    // Sends `text` from the shown conversation's own composer.
    bool send(ConversationView *view, const QString &text)
    {
        auto *button = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        if (!button)
            return false;
        view->state().composerStore().setDraft(text);
        if (!QTest::qWaitFor([&] { return button->isEnabled(); }, 10000))
            return false;
        button->click();
        return view->state().composerStore().draft().isEmpty();
    }

    // The conversation `session` shown in the window with its transcript.
    ConversationView *show(const QString &session)
    {
        selectConversation(session);
        ConversationView *view = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                view = conversationwindow::conversationView(desktop());
                return view && view->state().session().id == session &&
                       view->state().transcript().has_value();
            },
            30000);
        return shown ? view : nullptr;
    }

    QMessageBox *notice(const QString &name)
    {
        return app->chatWindow() ? app->chatWindow()->findChild<QMessageBox *>(name) : nullptr;
    }
};

// A free loopback port other than `taken`.
quint16 otherPort(int taken)
{
    for (;;) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0) && probe.serverPort() != taken)
            return probe.serverPort();
    }
}

// The jobs of the host's demo account whose prompt is `text`.
int jobsHolding(StandInHost &host, const QString &text)
{
    int count = 0;
    const QJsonArray jobs =
        host.call("GET", QStringLiteral("jobs?account=demo")).value(QStringLiteral("jobs")).toArray();
    for (const QJsonValue &job : jobs)
        if (job.toObject()
                .value(QStringLiteral("retry"))
                .toObject()
                .value(QStringLiteral("prompt"))
                .toString() == text)
            ++count;
    return count;
}

// A device token `host` hands out for its own token.
QString deviceToken(const StandInHost &host)
{
    return httpJson("POST",
                    QUrl(host.address().toString() + QStringLiteral("/api/pair?action=exchange&name=test")),
                    "{}", host.token())
        .value(QStringLiteral("token"))
        .toString();
}
} // namespace

class TestHostMovedWithWaitingPrompts : public QObject
{
    Q_OBJECT

private slots:
    void aMovedHostGetsEachWaitingPromptOnce_data()
    {
        QTest::addColumn<bool>("newToken");
        QTest::newRow("its token") << false;
        QTest::newRow("a new token") << true;
    }
    void aMovedHostGetsEachWaitingPromptOnce()
    {
        QFETCH(bool, newToken);
        MovingWorld world;
        QVERIFY(world.start());
        OutboxSender &outbox = world.app->outbox();
        const SavedHost before = *world.workspace().selected();
        const QString formerScope = HostClient(before.pairing).localScope();

        // One prompt waits in each of three conversations: the host is busy
        // for every post, then stops.
        const QStringList sessions{world.finishedConversation(), world.finishedConversation(),
                                   world.finishedConversation()};
        QVERIFY(!sessions.contains(QString()));
        world.host.injectFaults(
            {QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"status", 503}, {"times", 1000}}});
        QStringList texts;
        for (const QString &session : sessions) {
            ConversationView *view = world.show(session);
            QVERIFY(view);
            texts.append(QStringLiteral("等主机搬家的消息 %1").arg(texts.size() + 1));
            QVERIFY(world.send(view, texts.last()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sessions.cbegin(), sessions.cend(),
                                             [&](const QString &session) {
                                                 const auto pending = outbox.pending(session, formerScope);
                                                 return pending.size() == 1 &&
                                                        pending.first().attempts >= 1 &&
                                                        pending.first().phase.inFlight();
                                             }),
                                 30000);
        world.host.stop();

        // Started again at another port.
        StandInHost::Options options;
        options.dataDir = world.host.dataDir();
        options.extraEnvironment.insert(QStringLiteral("PORT"),
                                        QString::number(otherPort(world.host.port())));
        StandInHost moved(options);
        QVERIFY(moved.port() != world.host.port());
        Pairing pairing = moved.pairing();
        if (newToken)
            pairing.token = deviceToken(moved);
        QVERIFY(!pairing.token.isEmpty());

        // Saved there as the host settings save the edited entry.
        await(world.workspace().pair(pairing, before.alias, before));
        QCOMPARE(world.workspace().book().hosts.size(), 1);
        QCOMPARE(world.workspace().selected()->pairing, pairing);
        const QString scope = HostClient(pairing).localScope();
        for (const QString &session : std::as_const(sessions)) {
            QVERIFY(outbox.pending(session, formerScope).isEmpty());
            QCOMPARE(outbox.pending(session, scope).size(), 1);
        }
        QVERIFY(OutboxStaging::entries(HostClient(before.pairing)).isEmpty());
        QVERIFY(!world.notice(QStringLiteral("removedHostWithdrawn")));

        for (const QString &text : std::as_const(texts))
            QTRY_COMPARE_WITH_TIMEOUT(jobsHolding(moved, text), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::none_of(outbox.items().cbegin(), outbox.items().cend(),
                         [](const OutboxSender::Item &item) { return item.phase.inFlight(); }),
            30000);
        for (const QString &text : std::as_const(texts))
            QCOMPARE(jobsHolding(moved, text), 1);
        for (const OutboxSender::Item &item : outbox.items())
            QCOMPARE(item.phase, OutboxSender::Phase::delivered());
        QVERIFY(OutboxStaging::entries(HostClient(pairing)).isEmpty());
        QVERIFY(!world.notice(QStringLiteral("removedHostWithdrawn")));
    }
};

} // namespace testhostmovedwithwaitingprompts

QTEST_MAIN(testhostmovedwithwaitingprompts::TestHostMovedWithWaitingPrompts)
#include "TestHostMovedWithWaitingPrompts.moc"
