// A first message sent from the welcome screen of a host that has just been
// set up, the host stopped before the window learned anything more of it and
// started again: the next sync lists the conversation the host made, in the
// workspace and in the sidebar.
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "window/MiddleView.h"
#include "window/Sidebar.h"
#include "window/SidebarList.h"
#include "window/WelcomeView.h"

#include <QJsonArray>
#include <QTest>
#include <algorithm>

namespace testlistafterhostrestart {

namespace {
bool sidebarLists(ApplicationWorld &world, const QString &id)
{
    if (!world.desktop())
        return false;
    for (const SidebarEntry &entry : world.desktop()->sidebarWidget()->list()->listModel()->entries())
        if (entry.conversation && entry.conversation->id == id)
            return true;
    return false;
}

bool workspaceLists(ApplicationWorld &world, const QString &id)
{
    const QList<Conversation> &listed = world.workspace().sessions();
    return std::any_of(listed.begin(), listed.end(), [&id](const Conversation &c) { return c.id == id; });
}

// The conversation of the account's only job, once the host has made it;
// empty when it does not.
QString conversationOnHost(StandInHost &host)
{
    QString session;
    const bool made = QTest::qWaitFor(
        [&] {
            const QJsonArray jobs =
                host.call("GET", QStringLiteral("jobs?account=demo")).value("jobs").toArray();
            session = jobs.size() == 1 ? jobs.first().toObject().value("sessionId").toString() : QString();
            return !session.isEmpty();
        },
        30000);
    return made ? session : QString();
}
} // namespace

class TestListAfterHostRestart : public QObject
{
    Q_OBJECT

private slots:
    void theConversationOfAFirstMessageIsListedAfterTheHostRestarts()
    {
        TemporaryHome home;
        ApplicationWorld world({StandInHost::Options()});
        QVERIFY(world.start());
        QVERIFY(world.workspace().syncDate());
        QVERIFY(world.workspace().sessions().isEmpty());

        // Nothing more of the host reaches the window until it stops: it
        // never reads the job or the list again, as when the host goes
        // before the next sync.
        world.host.injectFaults(QJsonArray{
            QJsonObject{{"method", "GET"}, {"pathPrefix", "jobs/"}, {"drop", true}, {"times", 100000}},
            QJsonObject{{"method", "GET"}, {"path", "sessions"}, {"drop", true}, {"times", 100000}}});
        QVERIFY(!world.sendFromWelcome(QStringLiteral("plan the trip")).isEmpty());
        const QString conversation = conversationOnHost(world.host);
        QVERIFY(!conversation.isEmpty());

        // The host starts again, its counts of changes back where they were
        // when the window read the empty list.
        world.host.restart();
        await(world.workspace().sync(true));
        QVERIFY2(workspaceLists(world, conversation), qPrintable(conversation));
        QTRY_VERIFY_WITH_TIMEOUT(sidebarLists(world, conversation), 5000);
    }
};

} // namespace testlistafterhostrestart

QTEST_MAIN(testlistafterhostrestart::TestListAfterHostRestart)
#include "TestListAfterHostRestart.moc"
