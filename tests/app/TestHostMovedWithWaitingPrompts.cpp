// A host that moved keeps the prompts waiting for it, in the application as
// main builds it: the host stops while a prompt waits in each of three
// conversations, starts again at another port, and is saved there (with its
// token, or a new one) as the host settings save it. Each prompt arrives
// once, at the new address; nothing is taken back and no removal notice
// shows. Removing the host is still what takes its prompts back.
#include "ApplicationWorld.h"
#include "StandInHostTools.h"
#include "TemporaryHome.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"

#include <QMessageBox>
#include <QTest>

namespace testhostmovedwithwaitingprompts {

using standinhost::jobsWithPrompt;

namespace {
struct MovingHome
{
    TemporaryHome home;
};

struct MovingWorld : MovingHome, ApplicationWorld
{
    MovingWorld() : ApplicationWorld({StandInHost::Options()}) {}

    QMessageBox *notice(const QString &name)
    {
        return app->chatWindow() ? app->chatWindow()->findChild<QMessageBox *>(name) : nullptr;
    }
};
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
        const QStringList sessions = world.conversationsWhosePromptsWait();
        QVERIFY(!sessions.contains(QString()));
        QStringList texts;
        for (const QString &session : sessions) {
            ConversationView *view = world.showConversation(session);
            QVERIFY(view);
            texts.append(QStringLiteral("等主机搬家的消息 %1").arg(texts.size() + 1));
            QVERIFY(appworld::sendFromComposer(view, texts.last()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(appworld::eachWaitsOnce(outbox, sessions, formerScope), 30000);
        world.host.stop();

        // Started again at another port.
        StandInHost moved(standinhost::atAnotherPort(world.host));
        QVERIFY(moved.port() != world.host.port());
        Pairing pairing = moved.pairing();
        if (newToken)
            pairing.token = standinhost::deviceToken(moved);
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
            QTRY_COMPARE_WITH_TIMEOUT(jobsWithPrompt(moved, text), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(appworld::nothingInFlight(outbox), 30000);
        for (const QString &text : std::as_const(texts))
            QCOMPARE(jobsWithPrompt(moved, text), 1);
        for (const OutboxSender::Item &item : outbox.items())
            QCOMPARE(item.phase, OutboxSender::Phase::delivered());
        QVERIFY(OutboxStaging::entries(HostClient(pairing)).isEmpty());
        QVERIFY(!world.notice(QStringLiteral("removedHostWithdrawn")));
    }
};

} // namespace testhostmovedwithwaitingprompts

QTEST_MAIN(testhostmovedwithwaitingprompts::TestHostMovedWithWaitingPrompts)
#include "TestHostMovedWithWaitingPrompts.moc"
