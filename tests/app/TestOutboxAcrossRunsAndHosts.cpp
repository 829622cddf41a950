// The outbox as the application builds it, against the stand-in host, across
// what happens outside a conversation: a process killed as the window empties
// its field (a child process of this test, killed right then, with and
// without a large attachment), the host removed while prompts wait, the host
// saved again under another token while prompts wait or after the old token
// was refused, and a quit right after a pairing while the keyring has not
// taken it yet (a child process on a session bus of the test's own).
#include "ApplicationWorld.h"
#include "Await.h"
#include "ChildProcesses.h"
#include "ConversationWindowProbes.h"
#include "StandInHost.h"
#include "StandInHostTools.h"
#include "StandInSecretService.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "window/RemovedHostNotice.h"
#include "compose/core/DraftAttachmentImport.h"
#include "compose/core/ConversationComposerStore.h"
#include "model/HostBook.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "platform/Keychain.h"
#include "storage/LocalRecords.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <cstdio>
#include <qcoro/qcorosignal.h>
#include <unistd.h>

namespace testoutboxacrossrunsandhosts {

using appworld::sendFromComposer;
using standinhost::deviceToken;
using standinhost::jobsWithPromptHolding;

namespace {
bool g_bus = false;

Pairing pairingWith(const StandInHost &host, const QString &token)
{
    Pairing pairing = host.pairing();
    pairing.token = token;
    return pairing;
}

// One run of the application as main builds it, without hosts of its own.
struct Run
{
    TestEnvironment environment{Language::chinese};
    SystemTheme theme{false};
    Look look{theme};
    Look *previousLook = Look::setShared(&look);
    std::unique_ptr<Keychain> keychain;
    Keychain *previousKeychain = nullptr;
    std::unique_ptr<Application> app;

    // With `keychainFiles`, the keychain as main chooses it.
    explicit Run(const QString &keychainFiles = {})
    {
        if (!keychainFiles.isEmpty()) {
            keychain = Keychain::forSession(keychainFiles);
            previousKeychain = Keychain::setShared(keychain.get());
        }
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
    }
    ~Run()
    {
        app.reset();
        if (keychain)
            Keychain::setShared(previousKeychain);
        Look::setShared(previousLook);
        QApplication::setPalette(QPalette());
    }
    Q_DISABLE_COPY_MOVE(Run)

    Workspace &workspace() { return app->workspace(); }
    MiddleView *desktop() { return app->chat() ? app->chat()->middleView() : nullptr; }

    // Pairs the host once the workspace has restored and opens the window.
    bool start(const Pairing &pairing)
    {
        if (!QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        await(workspace().pair(pairing, QStringLiteral("studio"), std::nullopt));
        await(workspace().sync(true));
        app->open(QStringLiteral("chat"));
        QMainWindow *window = app->chatWindow();
        window->resize(1200, 800);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) &&
               QTest::qWaitFor([&] { return desktop() != nullptr; }, 10000);
    }

    // The conversation shown in the window with its transcript.
    ConversationView *open(const QString &session) { return appworld::showConversation(*app, session); }
};


QList<OutboxSender::Item> itemsOf(const OutboxSender &outbox, const QString &scope)
{
    QList<OutboxSender::Item> found;
    for (const OutboxSender::Item &item : outbox.items())
        if (item.scope == scope)
            found.append(item);
    return found;
}

QMessageBox *notice(Application &app, const QString &name)
{
    return app.chatWindow() ? app.chatWindow()->findChild<QMessageBox *>(name) : nullptr;
}

// ---- the child processes

// Opens the application on the host and the conversation, as main does, and
// sends a prompt from its composer; the process kills itself as soon as the
// field has emptied, from the event loop, the first moment anyone could see
// it empty.
int runSendingChild(char **argv)
{
    const QUrl address(QString::fromUtf8(argv[2]));
    const QString token = QString::fromUtf8(argv[3]);
    const QString session = QString::fromUtf8(argv[4]);
    const QString text = QString::fromUtf8(argv[5]);
    const QString file = QString::fromUtf8(argv[6]);
    Run run;
    if (!run.start(Pairing(address, token)))
        return 3;
    ConversationView *view = run.open(session);
    if (!view)
        return 5;
    QList<DraftAttachment> files;
    if (!file.isEmpty())
        files.append(draftattachment::document(file));
    QObject::connect(&view->state().composerStore(), &ConversationComposerStore::draftChanged, view, [view] {
        if (view->state().composerStore().draft().isEmpty())
            QTimer::singleShot(0, [] { ::kill(::getpid(), SIGKILL); });
    });
    sendFromComposer(view, text, files);
    QApplication::exec();
    return 6; // never killed
}

// Pairs the host in a run whose keychain is the Secret Service on the bus,
// as main chooses it, and quits at once.
int runPairingChild(char **argv)
{
    const QUrl address(QString::fromUtf8(argv[2]));
    const QString token = QString::fromUtf8(argv[3]);
    const QString files = QString::fromUtf8(argv[4]);
    Run run(files);
    Workspace &workspace = run.workspace();
    int status = 7;
    [](Workspace &workspace, Pairing pairing, int &status) -> QCoro::Task<> {
        while (!workspace.ready())
            co_await qCoro(&workspace, &Workspace::readyChanged);
        try {
            co_await workspace.pair(std::move(pairing), QStringLiteral("studio"), std::nullopt);
            status = 0;
        } catch (...) {
            status = 8;
        }
        QCoreApplication::quit();
    }(workspace, Pairing(address, token), status);
    QApplication::exec();
    return status;
}
} // namespace

class TestOutboxAcrossRunsAndHosts : public QObject
{
    Q_OBJECT

    // One home for the whole run: the paths of the process are read once.
    TemporaryHome m_home;

private slots:
    void aPromptTheWindowTookSurvivesAKill_data()
    {
        QTest::addColumn<qint64>("attachment");
        QTest::newRow("text") << qint64(0);
        QTest::newRow("large attachment") << qint64(19) * 1024 * 1024;
    }
    void aPromptTheWindowTookSurvivesAKill()
    {
        QFETCH(qint64, attachment);
        StandInHost host(appworld::twoAccounts());
        const QString text =
            QStringLiteral("杀掉之前发出的消息 ") + QString::fromLatin1(QTest::currentDataTag());
        QString file;
        if (attachment > 0) {
            file = m_home.path() + QStringLiteral("/large.bin");
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.resize(attachment));
        }
        const QString session = finishedConversationOn(host);
        QVERIFY(!session.isEmpty());
        const int before = host.requestCount(QStringLiteral("POST jobs"));

        QProcess child;
        childprocess::dieWithTest(child);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--sending-child"), host.address().toString(),
                     QString::fromUtf8(host.token()), session, text, file});
        QVERIFY(child.waitForStarted());
        QSignalSpy finished(&child, &QProcess::finished);
        QVERIFY(finished.wait(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(host.requestCount(QStringLiteral("POST jobs")), before);

        // The next run of the application sends it, once.
        Run next;
        QVERIFY(next.start(host.pairing()));
        QTRY_COMPARE_WITH_TIMEOUT(jobsWithPromptHolding(host, text), 1, 60000);
        OutboxSender &outbox = next.app->outbox();
        QTRY_VERIFY_WITH_TIMEOUT(appworld::nothingInFlight(outbox), 30000);
        QCOMPARE(jobsWithPromptHolding(host, text), 1);
        QCOMPARE(host.requestCount(QStringLiteral("POST jobs")), before + 1);
        if (attachment > 0)
            QVERIFY(host.lastBody(QStringLiteral("POST jobs"))
                        .value(QStringLiteral("attachments"))
                        .toArray()
                        .size() == 1);
        QVERIFY(OutboxStaging::entries(HostClient(host.pairing())).isEmpty());
    }

    void aRemovedHostGetsNoneOfItsWaitingPrompts()
    {
        StandInHost host(appworld::twoAccounts());
        const QString token = deviceToken(host);
        QVERIFY(token.startsWith(Workspace::deviceTokenPrefix));
        Run world;
        const Pairing pairing = pairingWith(host, token);
        QVERIFY(world.start(pairing));
        const QString first = finishedConversationOn(host);
        const QString second = finishedConversationOn(host);
        const QString scope = HostClient(pairing).localScope();
        OutboxSender &outbox = world.app->outbox();

        // The host is busy for every post: two prompts of two conversations,
        // one with a file, wait for it.
        host.injectFaults(
            {QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"status", 503}, {"times", 1000}}});
        ConversationView *view = world.open(first);
        QVERIFY(view);
        QVERIFY(sendFromComposer(view, QStringLiteral("第一条等待的消息")));
        view = world.open(second);
        QVERIFY(view);
        QVERIFY(sendFromComposer(view, QStringLiteral("第二条等待的消息")));
        // And one with a file staged on disk that no prompt of this run
        // holds (left by an earlier run to the records).
        QFile note(m_home.path() + QStringLiteral("/note.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly) && note.write("note") == 4);
        note.close();
        const QJsonObject left{{"kind", "prompt"},
                               {"accountId", "demo"},
                               {"prompt", "第三条留在磁盘上的消息"},
                               {"sessionId", first},
                               {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        OutboxStaging::stage(HostClient(pairing), left, {draftattachment::document(note.fileName())},
                             QStringLiteral("第三条留在磁盘上的消息"), std::nullopt);
        // Both ends from one list: two calls make two lists, and a walk from
        // the first item of one to the end of the other reads whatever lies
        // between them.
        const auto bothWaiting = [&] {
            const QList<OutboxSender::Item> items = itemsOf(outbox, scope);
            return items.size() == 2 &&
                   std::all_of(items.cbegin(), items.cend(), [](const OutboxSender::Item &item) {
                       return item.attempts >= 1 && item.phase.kind == OutboxSender::Phase::Kind::waiting;
                   });
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothWaiting(), 30000);
        const QList<OutboxEntry> staged = OutboxStaging::entries(HostClient(pairing));
        QCOMPARE(staged.size(), 3);
        QStringList copies;
        for (const OutboxEntry &entry : staged)
            if (!entry.files.isEmpty())
                copies.append(OutboxStaging::copyFolder(entry.recordId()));
        QCOMPARE(copies.size(), 1);
        QVERIFY(QDir(copies.first()).exists());

        // Removed while it cannot be reached.
        host.stop();
        world.workspace().removeCurrent();

        // Nothing of the host is left to send, on disk or in memory.
        QVERIFY(itemsOf(outbox, scope).isEmpty());
        QVERIFY(OutboxStaging::entries(HostClient(pairing)).isEmpty());
        QVERIFY2(!QDir(copies.first()).exists(), qPrintable(copies.first()));
        // The person is told how many went, with their texts, until the
        // notice is dismissed; and that the host was not reached to revoke
        // this computer.
        QMessageBox *withdrawn = notice(*world.app, QStringLiteral("removedHostWithdrawn"));
        QVERIFY(withdrawn);
        QCOMPARE(withdrawn->text(), removedhostnotice::withdrawnText(3));
        for (const QString &text : {QStringLiteral("第一条等待的消息"), QStringLiteral("第二条等待的消息"),
                                    QStringLiteral("第三条留在磁盘上的消息")})
            QVERIFY2(withdrawn->informativeText().contains(text), qPrintable(text));
        // The texts are the person's own: every label of the notice shows
        // them as written, never as markup.
        for (const QLabel *label : withdrawn->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QTRY_VERIFY_WITH_TIMEOUT(notice(*world.app, QStringLiteral("removedHostUnreached")), 30000);
        QCOMPARE(notice(*world.app, QStringLiteral("removedHostUnreached"))->text(),
                 removedhostnotice::unreachedText(QStringLiteral("studio")));
        QVERIFY(withdrawn->isVisible());
        withdrawn->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!notice(*world.app, QStringLiteral("removedHostWithdrawn")));

        // Back, no longer busy, with the network back: the host receives
        // none of them.
        host.restart();
        outbox.networkChanged(false);
        outbox.networkChanged(true);
        outbox.wake(scope);
        QTRY_VERIFY_WITH_TIMEOUT(!outbox.isDraining(scope), 30000);
        QCOMPARE(host.requestCount(QStringLiteral("POST jobs")), 0);
        QCOMPARE(jobsWithPromptHolding(host, QStringLiteral("等待的消息")), 0);
        QCOMPARE(jobsWithPromptHolding(host, QStringLiteral("留在磁盘上的消息")), 0);
    }

    void aNewTokenSendsTheWaitingPromptsOnce()
    {
        StandInHost host(appworld::twoAccounts());
        const QString first = deviceToken(host);
        const QString second = deviceToken(host);
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
        Run world;
        const Pairing before = pairingWith(host, first);
        const Pairing after = pairingWith(host, second);
        QVERIFY(world.start(before));
        const QString one = finishedConversationOn(host);
        const QString two = finishedConversationOn(host);
        const QString three = finishedConversationOn(host);
        OutboxSender &outbox = world.app->outbox();
        const QString was = HostClient(before).localScope();
        const QString is = HostClient(after).localScope();

        // A prompt the host refuses (401) stays in its conversation as
        // failed.
        host.injectFaults({QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"status", 401}, {"times", 1}}});
        ConversationView *view = world.open(three);
        QVERIFY(view);
        QVERIFY(sendFromComposer(view, QStringLiteral("被拒绝的消息")));
        QTRY_VERIFY_WITH_TIMEOUT(outbox.pending(three, was).size() == 1 &&
                                     outbox.pending(three, was).first().phase.kind ==
                                         OutboxSender::Phase::Kind::failed,
                                 30000);
        const QString refused = outbox.pending(three, was).first().id;

        // Two more, of two conversations, wait while the host is busy.
        host.injectFaults(
            {QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"status", 503}, {"times", 1000}}});
        for (const auto &[session, text] : {std::pair{one, QStringLiteral("等待新口令的消息一")},
                                            std::pair{two, QStringLiteral("等待新口令的消息二")}}) {
            view = world.open(session);
            QVERIFY(view);
            QVERIFY(sendFromComposer(view, text));
        }
        QTRY_VERIFY_WITH_TIMEOUT(outbox.pending(one, was).size() == 1 &&
                                     outbox.pending(two, was).size() == 1 &&
                                     outbox.pending(one, was).first().attempts >= 1 &&
                                     outbox.pending(two, was).first().attempts >= 1,
                                 30000);

        // Saved again with the new token (as the host form does); the old
        // one is revoked on the host right after, so whatever arrives came
        // with the new one.
        await(world.workspace().pair(after, QStringLiteral("studio"), world.workspace().selected()));
        QVERIFY(httpJson("DELETE", QUrl(host.address().toString() + "/api/pair"), {}, first.toUtf8())
                    .value(QStringLiteral("ok"))
                    .toBool());
        for (const QString &session : {one, two, three}) {
            QVERIFY(outbox.pending(session, was).isEmpty());
            QCOMPARE(outbox.pending(session, is).size(), 1);
        }
        QVERIFY(OutboxStaging::entries(HostClient(before)).isEmpty());
        QCOMPARE(OutboxStaging::entries(HostClient(after)).size(), 3);
        host.resetTestState();
        outbox.wake(is);
        QTRY_VERIFY_WITH_TIMEOUT(jobsWithPromptHolding(host, QStringLiteral("等待新口令的消息一")) == 1 &&
                                     jobsWithPromptHolding(host, QStringLiteral("等待新口令的消息二")) == 1,
                                 60000);
        // The refused one is still there, failed, and goes with the new
        // token when retried.
        const auto failed = outbox.item(refused);
        QVERIFY(failed);
        QCOMPARE(failed->scope, is);
        QCOMPARE(failed->phase.kind, OutboxSender::Phase::Kind::failed);
        QCOMPARE(jobsWithPromptHolding(host, QStringLiteral("被拒绝的消息")), 0);
        outbox.retry(refused);
        QTRY_COMPARE_WITH_TIMEOUT(jobsWithPromptHolding(host, QStringLiteral("被拒绝的消息")), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(appworld::nothingInFlight(outbox), 30000);
        for (const QString &text : {QStringLiteral("等待新口令的消息一"),
                                    QStringLiteral("等待新口令的消息二"), QStringLiteral("被拒绝的消息")})
            QCOMPARE(jobsWithPromptHolding(host, text), 1);
        QVERIFY(OutboxStaging::entries(HostClient(after)).isEmpty());
    }

    void aHostPairedJustBeforeAQuitIsFoundByTheNextRun()
    {
        QVERIFY2(g_bus, "the test's session bus did not start");
        StandInHost host(appworld::twoAccounts());
        StandInSecretService secrets;
        QVERIFY(secrets.registered());
        // The keyring refuses the first write: it is taken when tried again,
        // a second later, by a run that is still there.
        secrets.failingStores = 1;
        const QString files = m_home.path() + QStringLiteral("/KeychainFiles");
        QProcess child;
        childprocess::dieWithTest(child);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--pairing-child"), host.address().toString(),
                     QString::fromUtf8(host.token()), files});
        QVERIFY(child.waitForStarted());
        QSignalSpy finished(&child, &QProcess::finished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(secrets.stores >= 2);

        QVERIFY(secrets.secret(HostBook::keychainService, HostBook::keychainAccount));

        // The next run finds the host in the keyring.
        Run next(files);
        QTRY_VERIFY_WITH_TIMEOUT(next.workspace().ready(), 30000);
        QVERIFY(next.workspace().selected());
        QCOMPARE(next.workspace().selected()->pairing, host.pairing());
        QVERIFY(!QDir(files).exists());
    }
};

} // namespace testoutboxacrossrunsandhosts

int main(int argc, char **argv)
{
    if (argc >= 7 && qstrcmp(argv[1], "--sending-child") == 0) {
        QApplication app(argc, argv);
        return testoutboxacrossrunsandhosts::runSendingChild(argv);
    }
    if (argc >= 5 && qstrcmp(argv[1], "--pairing-child") == 0) {
        QApplication app(argc, argv);
        return testoutboxacrossrunsandhosts::runPairingChild(argv);
    }
    // Before anything in the process has looked at a session bus.
    testoutboxacrossrunsandhosts::g_bus = SessionBusOfItsOwn::start();
    QApplication app(argc, argv);
    testoutboxacrossrunsandhosts::TestOutboxAcrossRunsAndHosts test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestOutboxAcrossRunsAndHosts.moc"
