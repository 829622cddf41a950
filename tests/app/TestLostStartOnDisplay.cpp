// A first message whose job the host lost, on a real X server under a window
// manager, as a person meets it: the message goes from the welcome screen,
// the host takes it, the application ends before it learns the
// conversation, and the host starts again without the job's record. The
// application, started again, shows the message failed with "重试" and
// "撤回", as any failed start; sent again it opens its conversation, and
// withdrawn it is back in the field, "发送" usable, and sends from there.
#include "ApplicationWorld.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "compose/core/DraftState.h"
#include "host-client/HostClient.h"
#include "outbox/DeliveredStarts.h"
#include "outbox/OutboxSender.h"
#include "timeline/PendingBubbleView.h"
#include "window/MiddleView.h"
#include "window/WelcomeView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QTest>

namespace testloststartondisplay {

using appworld::saveScreen;

namespace {
struct LostStartWorld : ApplicationWorld
{
    LostStartWorld() : ApplicationWorld({StandInHost::Options()}) {}

    QString lost; // the job the host lost

    // The application started again on the same home, as main starts it:
    // the window opens and the window manager activates it.
    bool reopen()
    {
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
        app->open(QStringLiteral("chat"));
        return QTest::qWaitForWindowActive(app->chatWindow(), 30000) &&
               QTest::qWaitFor([&] { return workspace().ready() && desktop() != nullptr; }, 30000);
    }

    // The host stops, loses the record of `job` from its data folder, and
    // starts again on the same port.
    bool loseJob(const QString &job)
    {
        lost = job;
        host.stop();
        const QDir jobs(host.dataDir() + QStringLiteral("/jobs"));
        bool removed = false;
        for (const QString &name : jobs.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(jobs.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            if (stored.value("job").toObject().value("id").toString() == job)
                removed = QFile::remove(jobs.filePath(name));
        }
        host.restart();
        // The host is up again and says it has no such job.
        const QJsonObject answer = host.call("GET", QStringLiteral("jobs/") + job);
        return removed && answer.contains(QStringLiteral("error")) && !answer.contains(QStringLiteral("job"));
    }

    // The start's bubble on the welcome screen, once it shows failed with
    // both of its buttons.
    PendingBubbleView *failedBubble()
    {
        WelcomeView *view = welcome();
        PendingBubbleView *bubble = view ? view->pendingBubble() : nullptr;
        if (!bubble || !bubble->isVisible())
            return nullptr;
        auto *failed = bubble->findChild<QWidget *>(QStringLiteral("pendingFailed"));
        return failed && failed->isVisible() && button(bubble, QStringLiteral("pendingRetry")) &&
                       button(bubble, QStringLiteral("pendingWithdraw"))
                   ? bubble
                   : nullptr;
    }

    // What the outbox and the host hold, for a step that never came.
    QString state()
    {
        QStringList out;
        for (const OutboxSender::Item &item : app->outbox().items())
            out.append(
                QStringLiteral("item %1 phase %2 \"%3\" session %4 started failed %5 entry %6 consumed %7")
                    .arg(item.id)
                    .arg(int(item.phase.kind))
                    .arg(item.phase.text, item.session.value_or(QStringLiteral("-")))
                    .arg(item.startFailed)
                    .arg(item.entry ? item.entry->id : QStringLiteral("-"))
                    .arg(item.consumed));
        out.append(
            QStringLiteral("followed %1, bubble %2, account %3")
                .arg(desktop() && desktop()->startingID() ? *desktop()->startingID() : QStringLiteral("-"))
                .arg(welcome() && welcome()->pendingBubble() ? welcome()->pendingBubble()->item().id
                                                             : QStringLiteral("-"))
                .arg(workspace().account() ? workspace().account()->id : QStringLiteral("-")));
        out.append(QStringLiteral("the host %1")
                       .arg(host.call("GET", QStringLiteral("bootstrap")).isEmpty()
                                ? QStringLiteral("does not answer")
                                : QStringLiteral("answers")));
        out.append(QStringLiteral("POST jobs %1, GET jobs %2, reads of the lost job %3")
                       .arg(host.requestCount(QStringLiteral("POST jobs")))
                       .arg(host.requestCount(QStringLiteral("GET jobs")))
                       .arg(host.requestCount(QStringLiteral("GET jobs/") + lost)));
        return out.join(u'\n');
    }

    static QAbstractButton *button(QWidget *in, const QString &name)
    {
        auto *found = in->findChild<QAbstractButton *>(name);
        return found && found->isVisible() && found->isEnabled() ? found : nullptr;
    }
};
} // namespace

class TestLostStartOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void aStartWhoseJobTheHostLostFailsAndGoesAgain_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("sent again") << QStringLiteral("pendingRetry");
        QTest::newRow("withdrawn and sent") << QStringLiteral("pendingWithdraw");
    }
    void aStartWhoseJobTheHostLostFailsAndGoesAgain()
    {
        QFETCH(QString, then);
        TemporaryHome home;
        DisplayInput input;
        QVERIFY(input.ready());
        const QString folder = QDir(home.path()).filePath(QStringLiteral("journal"));
        QVERIFY(QDir().mkpath(folder));
        LostStartWorld world;
        QVERIFY(world.openOnDisplay());
        const HostClient client(world.host.pairing());

        // The host takes the message; none of its answers about the job
        // arrive in this run.
        world.host.injectFaults(QJsonArray{
            QJsonObject{{"method", "GET"}, {"pathPrefix", "jobs/"}, {"drop", true}, {"times", 100000}}});
        world.desktop()->setDirectory(QFileInfo(folder).canonicalFilePath());
        WelcomeView *welcome = world.welcome();
        QVERIFY(welcome);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(welcome->prompt()),
                                  30000);
        const QString text = QStringLiteral("tidy the logs");
        input.type(text);
        QTRY_VERIFY_WITH_TIMEOUT(welcome->canSend(), 30000);
        input.key(Qt::Key_Return);
        QString job;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<DeliveredStart> kept = DeliveredStarts::of(client);
                job = kept.isEmpty() ? QString() : kept.first().job;
                return !job.isEmpty();
            }(),
            30000);

        // The application ends; the host starts again without the job.
        world.app.reset();
        QVERIFY(world.loseJob(job));
        QVERIFY(world.reopen());

        // The message shows failed, with both ways on.
        PendingBubbleView *bubble = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((bubble = world.failedBubble()) != nullptr, qPrintable(world.state()),
                                  60000);
        QCOMPARE(bubble->item().draftText, text);
        QVERIFY(!world.welcome()->findChild<QWidget *>(QStringLiteral("pendingSyncing"))->isVisible());
        QVERIFY(DeliveredStarts::of(client).isEmpty());
        saveScreen(QStringLiteral("lost-start-failed"));

        QAbstractButton *act = LostStartWorld::button(bubble, then);
        QVERIFY(act);
        input.click(act);
        if (then == u"pendingWithdraw") {
            // The message is back in the field, and "发送" sends it to the
            // folder chosen again (this run has none chosen yet).
            welcome = world.welcome();
            QTRY_COMPARE_WITH_TIMEOUT(welcome->draft().text(), text, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!welcome->pendingBubble(), 30000);
            world.desktop()->setDirectory(QFileInfo(folder).canonicalFilePath());
            auto *send = welcome->findChild<QAbstractButton *>(QStringLiteral("desktopSend"));
            QVERIFY(send);
            QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 30000);
            saveScreen(QStringLiteral("lost-start-withdrawn"));
            input.click(send);
        }

        // The conversation opens, from one new job on the host.
        MiddleView *desktop = world.desktop();
        QTRY_VERIFY2_WITH_TIMEOUT(desktop->selection() && !desktop->selection()->startingRequestID(),
                                  qPrintable(world.state()), 60000);
        QCOMPARE(desktop->selection()->title, text);
        QCOMPARE(world.host.requestCount(QStringLiteral("POST jobs")), 1);
        QVERIFY(DeliveredStarts::of(client).isEmpty());
    }
};

} // namespace testloststartondisplay

QTEST_MAIN(testloststartondisplay::TestLostStartOnDisplay)
#include "TestLostStartOnDisplay.moc"
