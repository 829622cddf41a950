// Host book activation, the start-up restore and the offline index.

#include "Await.h"
#include "FileTimes.h"
#include "HostFixture.h"
#include "model/HostError.h"
#include "platform/Defaults.h"
#include "storage/LocalRecords.h"
#include "text/Localization.h"
#include "workspace/ConversationWarmCache.h"
#include "workspace/IndexHeadStart.h"
#include "workspace/detail/IndexDecoding.h"
#include "workspace/detail/OfflineIndex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

namespace testworkspacestartup {

using namespace fixtures;
using namespace hostfixture;

namespace {
// A keychain whose host book item cannot be read while `lockedReads` > 0.
class LockingKeychain final : public Keychain
{
public:
    // Wraps another keychain and forwards every call to it; only reads of the host book item are
    // counted and can be made to fail.
    explicit LockingKeychain(Keychain &inner) : m_inner(inner) {}
    int lockedReads = 0;
    int bookReads = 0;
    // Each read of the host book service counts in bookReads; while lockedReads is above zero,
    // that read uses up one locked read and throws a denied error instead of reaching the inner
    // keychain. For example, with lockedReads at 2 the first two book reads throw and the third
    // returns the stored book.
    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        if (service == HostBook::keychainService) {
            ++bookReads;
            if (lockedReads > 0) {
                --lockedReads;
                throw KeychainError(KeychainError::Kind::denied, QStringLiteral("locked"));
            }
        }
        return m_inner.get(service, account);
    }
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        m_inner.set(service, account, secret);
    }
    void remove(const QString &service, const QString &account) override { m_inner.remove(service, account); }

private:
    Keychain &m_inner;
};

// Runs the restore to its end, moving the hand clock whenever it sleeps.
void restoreWithClock(Workspace &workspace, ManualClock &clock)
{
    bool done = false;
    // The flag is the only way the loop below learns that the restore has ended.
    auto run = [](Workspace &w, bool &flag) -> QCoro::Task<> {
        co_await w.restore();
        flag = true;
    };
    auto task = run(workspace, done);
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 60000) {
        if (clock.sleepers() > 0)
            clock.advance(1);
        QEventLoop turn;
        QTimer::singleShot(2, &turn, &QEventLoop::quit);
        turn.exec();
    }
    QVERIFY(done);
}

// Builds the stored index bytes, with one conversation per id in the given order; an empty list
// gives an index with no sessions.
QByteArray sessionsBody(const QStringList &ids)
{
    QJsonArray sessions;
    for (const QString &id : ids)
        sessions.append(conversationJson(id));
    return bytes(indexJson(sessions));
}

// The key under which a host's offline index is saved and removed: the local scope of a client
// built from its pairing, a colon, then the host's context id.
QString recordID(const SavedHost &host)
{
    return HostClient(host.pairing).localScope() + u':' + host.contextID();
}

void waitForIndexRestores()
{
    // The reads run on the thread pool; their results come back through the
    // event loop, where they may start more.
    QThreadPool &pool = *QThreadPool::globalInstance();
    // Results posted from the pool are delivered by sendPostedEvents and handled by processEvents.
    // The loop repeats while those handlers have started more pool work.
    do {
        pool.waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (pool.activeThreadCount() > 0);
}

// The many-conversation list decodes in pieces on the pool; the short one whole.
QStringList ids(int count, const QString &stem)
{
    // For example, ids(3, "a") gives a0, a1, a2.
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << stem + QString::number(i);
    return list;
}

QStringList sessionIDs(const SessionIndex &index)
{
    // Keeps the index order, so comparisons of these lists also check order.
    QStringList list;
    for (const Conversation &conversation : index.sessions)
        list << conversation.id;
    return list;
}
} // namespace

// Each test builds its own fixture and removes the offline records it wrote, so the next test
// starts without them.
class TestWorkspaceStartup : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    // The "same" and "account" rows keep the selected host; "host" and "none" change it.
    void activationResetsEverythingOfTheHost_data()
    {
        QTest::addColumn<QString>("change");
        // Whether the selected host stays, so that its focus inbox is kept.
        QTest::addColumn<bool>("focusKept");
        QTest::newRow("fresh information") << "same" << true;
        QTest::newRow("account switch") << "account" << true;
        QTest::newRow("other host") << "host" << false;
        QTest::newRow("no host") << "none" << false;
    }
    // Activation must raise the generation and the host version by exactly one and clear
    // everything loaded for the previous state, whichever way the book changed.
    void activationResetsEverythingOfTheHost()
    {
        QFETCH(QString, change);
        QFETCH(bool, focusKept);
        HostFixture f;
        WorkspaceTestAccess::setSessions(f.workspace, {conversation("s1")});
        WorkspaceTestAccess::setRemovedProjects(f.workspace, {"/gone"});
        LibrarySettings library;
        library.pinnedSessions.insert("s1");
        WorkspaceTestAccess::setLibrary(f.workspace, library);
        QSignalSpy otherHost(&f.workspace, &Workspace::selectedHostChanged);
        // What was kept of the host's conversations follows its activation,
        // as the application's warm cache does.
        ConversationWarmCache cache;
        // The clear is connected before activation and one entry is stored, so a size of zero
        // afterwards shows that the activated signal fired.
        QObject::connect(&f.workspace, &Workspace::activated, &f.workspace, [&cache] { cache.clear(); });
        cache.store("k", 1, 2, std::nullopt);
        // Read before activation, so the comparisons below measure a single step.
        const int generation = WorkspaceTestAccess::generation(f.workspace);
        const int hostVersion = WorkspaceTestAccess::hostVersion(f.workspace);

        const HostBook book = f.bookAfter(change);
        WorkspaceTestAccess::activate(f.workspace, book, info(f.info));

        QCOMPARE(f.workspace.book(), book);
        QCOMPARE(WorkspaceTestAccess::generation(f.workspace), generation + 1);
        QCOMPARE(WorkspaceTestAccess::hostVersion(f.workspace), hostVersion + 1);
        QVERIFY(f.workspace.sessions().isEmpty());
        QVERIFY(f.workspace.removedProjects().isEmpty());
        QCOMPARE(f.workspace.libraryState().settings(), LibrarySettings());
        QVERIFY(!f.workspace.syncDate() && !f.workspace.reachableAt());
        QVERIFY(!WorkspaceTestAccess::lastIndex(f.workspace));
        QCOMPARE(cache.size(), 0);
        // selectedHostChanged fires only when the selected host itself changes.
        QCOMPARE(otherHost.count(), focusKept ? 0 : 1);
        // The book stays saved in the shared keychain after activation.
        QCOMPARE(Keychain::shared().get(HostBook::keychainService, HostBook::keychainAccount).has_value(), true);
        // Activation may start offline index reads on the pool; they must end before the fixture
        // is destroyed.
        waitForIndexRestores();
    }

    // A locked keychain may still hold the saved hosts: the restore asks
    // again, with growing pauses, for as long as it stays locked, says why
    // meanwhile, and is ready only with the book it then reads, never with
    // an empty one that would show the first-run screen.
    void theKeychainIsAskedAgainWhileLocked_data()
    {
        // Each expected pause is 0.3 s times the attempt number, capped at 5.0 s. For example,
        // attempt 3 gives 0.9 and attempt 17 gives 5.1, which is capped to 5.0. Two locked reads
        // give the pauses 0.3 and 0.6.
        QTest::addColumn<int>("locked");
        QTest::addColumn<QList<double>>("sleeps");
        QTest::newRow("open at once") << 0 << QList<double>{};
        QTest::newRow("open at the third read") << 2 << QList<double>{0.3, 0.6};
        QList<double> long_;
        for (int attempt = 1; attempt <= 20; ++attempt)
            long_.append(std::min(attempt * 0.3, 5.0));
        QTest::newRow("locked for twenty reads") << 20 << long_;
    }
    void theKeychainIsAskedAgainWhileLocked()
    {
        QFETCH(int, locked);
        QFETCH(QList<double>, sleeps);
        HostFixture f;
        HostBook saved;
        saved.hosts = {f.saved};
        saved.selected = f.saved.id();
        saved.save();
        // An old defaults key that the restore must remove, as checked at the end of the test.
        Defaults::shared().set(QStringLiteral("library.projectScope.old"), true);
        LockingKeychain keychain(Keychain::shared());
        keychain.lockedReads = locked;
        // setShared returns the keychain it replaces; it is put back right after the restore so
        // later code uses the fixture's keychain.
        Keychain *previous = Keychain::setShared(&keychain);
        Workspace workspace;
        QList<std::optional<QString>> errors;
        connect(&workspace, &Workspace::loadErrorChanged, this,
                [&] { errors.append(workspace.loadError()); });
        int readyWithHosts = 0;
        connect(&workspace, &Workspace::readyChanged, this,
                [&] { readyWithHosts += workspace.book().hosts.size() == 1 ? 1 : 100; });
        restoreWithClock(workspace, f.clock);
        Keychain::setShared(previous);

        // One failed read per locked attempt, plus the read that succeeds.
        QCOMPARE(keychain.bookReads, locked + 1);
        QCOMPARE(f.clock.requestedSleeps().size(), sleeps.size());
        for (qsizetype i = 0; i < sleeps.size(); ++i)
            QVERIFY(qFuzzyCompare(f.clock.requestedSleeps().at(i), sleeps.at(i)));
        QVERIFY(workspace.ready());
        QCOMPARE(readyWithHosts, 1);
        QCOMPARE(workspace.book().hosts.size(), 1);
        QVERIFY(!workspace.loadError());
        if (locked > 0) {
            // One change sets the unlock message; the other clears it, since loadError ends empty.
            QCOMPARE(errors.size(), 2);
            QCOMPARE(errors.first(), std::optional<QString>(L("请解锁系统密钥环后重试")));
        } else {
            QVERIFY(errors.isEmpty());
        }
        QVERIFY(!Defaults::shared().contains(QStringLiteral("library.projectScope.old")));
        waitForIndexRestores();
    }

    // The application begins the restore before its window asks for it: the
    // window's restore waits for the running one instead of starting over.
    void aSecondRestoreWaitsForTheRunningOne()
    {
        HostFixture f;
        HostBook saved;
        saved.hosts = {f.saved};
        saved.selected = f.saved.id();
        saved.save();
        // Written at the clock's current time, so it is young enough for the restore to list its
        // two sessions.
        offlineindex::save(recordID(f.saved), sessionsBody({"s1", "s2"}), f.clock.now(), std::nullopt);
        LockingKeychain keychain(Keychain::shared());
        Keychain *previous = Keychain::setShared(&keychain);
        Workspace workspace;
        QSignalSpy ready(&workspace, &Workspace::readyChanged);
        bool first = false, second = false;
        auto run = [](Workspace &w, bool &flag) -> QCoro::Task<> {
            co_await w.restore();
            flag = true;
        };
        // Both restores start before either ends; the second must join the first rather than read
        // the keychain again.
        auto a = run(workspace, first);
        auto b = run(workspace, second);
        // QTRY_VERIFY spins the event loop until both restores have ended or its timeout runs out.
        QTRY_VERIFY(first && second);
        Keychain::setShared(previous);
        // One keychain read and one readyChanged together show that a single restore ran.
        QCOMPARE(keychain.bookReads, 1);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(workspace.sessions().size(), 2);

        // Once it has ended, a restore runs again.
        bool third = false;
        // With the first restore ended, a new one must read the keychain once more.
        keychain.bookReads = 0;
        previous = Keychain::setShared(&keychain);
        auto c = run(workspace, third);
        QTRY_VERIFY(third);
        Keychain::setShared(previous);
        QCOMPARE(keychain.bookReads, 1);
        // Removes the saved index so later tests do not find it.
        LocalRecords::remove(offlineindex::group, recordID(f.saved));
    }

    // Ages are in seconds, and a week is 604800 seconds. The bound is exclusive, so 604799 is used
    // and 604800 is not. A negative age is a copy dated in the future, and it is used.
    void theOfflineIndexIsUsedWhileYoungerThanAWeek_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("used");
        QTest::newRow("a second younger than a week") << 604799.0 << true;
        QTest::newRow("exactly a week") << 604800.0 << false;
        QTest::newRow("older") << 700000.0 << false;
        QTest::newRow("dated in the future") << -3600.0 << true;
    }
    void theOfflineIndexIsUsedWhileYoungerThanAWeek()
    {
        QFETCH(double, age);
        QFETCH(bool, used);
        HostFixture f;
        // Dated age seconds before now: for 604799 that is 604799000 ms earlier. The revision is
        // kept only when the copy is used.
        offlineindex::save(recordID(f.saved), sessionsBody({"s1", "s2"}),
                           f.clock.now().addMSecs(qint64(-age * 1000)), QStringLiteral("\"r1\""));
        await(WorkspaceTestAccess::restoreIndex(f.workspace));
        QCOMPARE(f.workspace.sessions().size(), used ? 2 : 0);
        QCOMPARE(WorkspaceTestAccess::indexRevision(f.workspace).has_value(), used);
        LocalRecords::remove(offlineindex::group, recordID(f.saved));
    }

    // The first activation starts reading the old account's copy. Switching to the second account
    // before that read returns means the late result must be discarded. The second account has no
    // copy, so the list stays empty.
    void aLateIndexOfThePreviousAccountNeverFillsTheList()
    {
        HostFixture f;
        // The host's current account has a young copy; the second account none.
        offlineindex::save(recordID(f.saved), sessionsBody({"old1", "old2"}), f.clock.now(), std::nullopt);
        HostBook first = f.workspace.book();
        WorkspaceTestAccess::activate(f.workspace, first, info(f.info));
        HostBook second;
        // Same pairing as the fixture's host but saved with account "a2".
        second.hosts = {savedHost(f.host.pairing(), QStringLiteral("a2"))};
        second.selected = second.hosts.first().id();
        // Switch before the first restore could come back.
        WorkspaceTestAccess::activate(f.workspace, second, info(f.info));
        waitForIndexRestores();
        QVERIFY(f.workspace.sessions().isEmpty());
        LocalRecords::remove(offlineindex::group, recordID(f.saved));
    }

    // A copy read ahead goes to the one who asks for its file, once, decoded
    // as the restore decodes it; asked for by another file, it is dropped.
    void aCopyReadAheadIsHandedOutOnceForItsOwnFile()
    {
        // Written a minute ago, so both copies are well within a week.
        const QDateTime written = QDateTime::currentDateTimeUtc().addSecs(-60);
        offlineindex::save(u"older"_qs, sessionsBody(ids(2, u"a"_qs)), written, std::nullopt);
        // Two hundred conversations, enough to take the many-conversation decoding path, and saved
        // with a revision.
        offlineindex::save(u"newer"_qs, sessionsBody(ids(200, u"b"_qs)), written, QStringLiteral("\"r7\""));
        filetimes::setModified(offlineindex::file(u"older"_qs), written);
        // The newer copy's file is modified 5 s later, so it is the one read ahead.
        filetimes::setModified(offlineindex::file(u"newer"_qs), written.addSecs(5));

        indexheadstart::begin(offlineindex::folder());
        // Asking for a file other than the one read ahead drops the copy. The take of the right
        // file that follows therefore finds nothing.
        QVERIFY(!indexheadstart::take(offlineindex::file(u"older"_qs)));
        QVERIFY(!indexheadstart::take(offlineindex::file(u"newer"_qs)));

        // A fresh read ahead, this time asked for by its own file.
        indexheadstart::begin(offlineindex::folder());
        const auto copy = indexheadstart::take(offlineindex::file(u"newer"_qs));
        QVERIFY(copy);
        QCOMPARE(sessionIDs(copy->index), ids(200, u"b"_qs));
        // The read-ahead copy must decode to the same sessions as the restore's own decoding of
        // the same bytes.
        QCOMPARE(sessionIDs(copy->index), sessionIDs(decodeSessionIndex(sessionsBody(ids(200, u"b"_qs)))));
        // The date is the one saved in the copy, not the file time, which was set 5 s later.
        QCOMPARE(copy->date, written);
        QCOMPARE(copy->revision, std::optional<QString>(u"\"r7\""_qs));
        // A second take of the same file gets nothing: the copy is handed out once.
        QVERIFY(!indexheadstart::take(offlineindex::file(u"newer"_qs)));
        offlineindex::remove(u"older"_qs);
        offlineindex::remove(u"newer"_qs);
    }

    void aCopyChangedAfterItsReadingIsNotHandedOut_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("written again") << "save";
        QTest::newRow("removed") << "remove";
        QTest::newRow("modified later") << "touch";
    }
    // Each row changes the file after the read ahead has ended: it is rewritten with other
    // sessions, removed, or given a modified time 30 s later. In every case the copy read earlier
    // must not be handed out.
    void aCopyChangedAfterItsReadingIsNotHandedOut()
    {
        QFETCH(QString, change);
        const QDateTime written = QDateTime::currentDateTimeUtc().addSecs(-60);
        offlineindex::save(u"one"_qs, sessionsBody(ids(2, u"a"_qs)), written, std::nullopt);
        indexheadstart::begin(offlineindex::folder());
        // Waits until reading ends, so the change below comes after it.
        indexheadstart::wait();
        if (change == u"save")
            offlineindex::save(u"one"_qs, sessionsBody(ids(3, u"n"_qs)), written, std::nullopt);
        else if (change == u"remove")
            offlineindex::remove(u"one"_qs);
        else
            filetimes::setModified(offlineindex::file(u"one"_qs), written.addSecs(30));
        QVERIFY(!indexheadstart::take(offlineindex::file(u"one"_qs)));
        offlineindex::remove(u"one"_qs);
    }

    void nothingIsReadAheadWithoutAWholeCopy_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no folder") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{\"data\": \"AAAA");
        QTest::newRow("no date") << QByteArray("{\"data\": \"e30=\"}");
        QTest::newRow("data not a session list") << QByteArray("{\"data\": \"WzFd\", \"date\": \"2026-12-01T00:00:00.000Z\"}");
    }
    // Rows: no folder at all, a truncated JSON file, data without a date, and data that does not
    // decode to a session list. An empty file value means nothing is written.
    void nothingIsReadAheadWithoutAWholeCopy()
    {
        QFETCH(QByteArray, file);
        const QString path = offlineindex::file(u"damaged"_qs);
        // Starts every row from no index folder.
        QDir(offlineindex::folder()).removeRecursively();
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(offlineindex::folder()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The file closes when out leaves this block, before the read ahead begins.
            out.write(file);
        }
        indexheadstart::begin(offlineindex::folder());
        QVERIFY(!indexheadstart::take(path));
        QDir(offlineindex::folder()).removeRecursively();
    }

    // Whichever copy was read ahead, the restore lists the selected host's
    // own, and only while it is young.
    void theRestoreListsTheSelectedHostsOwnCopy_data()
    {
        // newest chooses the case: which copy's file is modified last, whether the own copy is
        // rewritten after the read ahead, or whether the own copy is past the week limit.
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("its own copy") << "own" << ids(100, u"own"_qs);
        QTest::newRow("another account's copy") << "other" << ids(100, u"own"_qs);
        QTest::newRow("its own copy, written again since") << "rewritten" << ids(3, u"new"_qs);
        QTest::newRow("its own copy, a week old") << "old" << QStringList();
    }
    void theRestoreListsTheSelectedHostsOwnCopy()
    {
        QFETCH(QString, newest);
        QFETCH(QStringList, listed);
        HostFixture f;
        const QString own = recordID(f.saved);
        // The "old" row dates the own copy eight days back, beyond the week, so nothing is listed.
        const QDateTime written = newest == u"old" ? f.clock.now().addDays(-8) : f.clock.now();
        offlineindex::save(own, sessionsBody(ids(100, u"own"_qs)), written, std::nullopt);
        offlineindex::save(u"other"_qs, sessionsBody(ids(100, u"other"_qs)), f.clock.now(), std::nullopt);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // File times decide which copy is read ahead: the other account's file is 10 s newer only
        // in the "other" row; otherwise the own file is.
        filetimes::setModified(offlineindex::file(own), newest == u"other" ? now.addSecs(-10) : now);
        filetimes::setModified(offlineindex::file(u"other"_qs), newest == u"other" ? now : now.addSecs(-10));
        indexheadstart::begin(offlineindex::folder());
        // Rewritten only after the read ahead has ended, so the restore must notice the change and
        // list the three new conversations rather than the hundred it read ahead.
        if (newest == u"rewritten") {
            indexheadstart::wait();
            offlineindex::save(own, sessionsBody(ids(3, u"new"_qs)), written, std::nullopt);
        }
        await(WorkspaceTestAccess::restoreIndex(f.workspace));
        QStringList shown;
        for (const Conversation &conversation : f.workspace.sessions())
            shown << conversation.id;
        QCOMPARE(shown, listed);
        // Taken or dropped by the restore, whichever it was.
        QVERIFY(!indexheadstart::take(offlineindex::file(own)));
        offlineindex::remove(own);
        offlineindex::remove(u"other"_qs);
    }

    void aLiveListWinsOverTheIndex()
    {
        HostFixture f;
        offlineindex::save(recordID(f.saved), sessionsBody({"old"}), f.clock.now(), std::nullopt);
        // The live list is set before the restore, so the index read afterwards must not replace
        // it.
        WorkspaceTestAccess::setSessions(f.workspace, {conversation("live")});
        await(WorkspaceTestAccess::restoreIndex(f.workspace));
        QCOMPARE(f.workspace.sessions().first().id, QStringLiteral("live"));
        LocalRecords::remove(offlineindex::group, recordID(f.saved));
    }
};

} // namespace testworkspacestartup

QTEST_GUILESS_MAIN(testworkspacestartup::TestWorkspaceStartup)
#include "TestWorkspaceStartup.moc"
