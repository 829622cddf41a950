// The Secret Service as the keychain asks it, on a session bus of the test's
// own with a stand-in service: an item is asked once and later calls answer
// from what was read or written; a late answer fails the wait but is still
// taken; an error is an error, and the next read asks again; writes reach the
// service newest last, and a refused one is tried again and reported
// meanwhile. The store of a run is chosen by whether a Secret Service is on
// the bus, never by how it answers; items that runs without one kept in
// private files move into it, each file removed only once the service holds
// the item, and a removed item is gone from both.
#include "Await.h"
#include "ExpectThrow.h"
#include "StandInSecretService.h"
#include "platform/Keychain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace testkeychainsecretservice {

using namespace std::chrono_literals;

namespace {
bool g_bus = false;

const QString service = QStringLiteral("dev.virurevor.test");
const QString account = QStringLiteral("item");

// What the keychain answers at once for the item; empty while it cannot.
QByteArray heldAtOnce(Keychain &keychain)
{
    try {
        return keychain.get(service, account).value_or(QByteArray());
    } catch (const KeychainError &) {
        return QByteArray();
    }
}

// An empty text for no item, as the tables write it.
std::optional<QByteArray> item(const QByteArray &secret)
{
    return secret.isEmpty() ? std::nullopt : std::optional<QByteArray>(secret);
}

// The item as the private files of a run without a Secret Service hold it.
std::optional<QByteArray> inFiles(const QString &files)
{
    return Keychain::privateFiles(files)->get(service, account);
}

// A run's keychain as the application makes it, once it knows its store;
// patient enough that a busy machine does not turn a slow answer into none.
std::unique_ptr<Keychain> openedRun(const QString &files)
{
    auto keychain = Keychain::forSession(files, 30s);
    await(keychain->opened());
    return keychain;
}
} // namespace

class TestKeychainSecretService : public QObject
{
    Q_OBJECT

public:
    // Before the application object: nothing in the process has looked at
    // a session bus yet.
    static void initMain() { g_bus = SessionBusOfItsOwn::start(); }

    // One keyring for the whole run, as a session has, emptied for each
    // test: the keychain library keeps the service it found across tests.
    std::optional<StandInSecretService> m_secrets;
    StandInSecretService &fresh()
    {
        m_secrets->reset();
        return *m_secrets;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(g_bus, "the test's session bus did not start");
        m_secrets.emplace();
        QVERIFY(m_secrets->registered());
    }
    void cleanupTestCase() { m_secrets.reset(); }

    void anItemIsAskedOnceAndThenAnsweredAtOnce_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("missing") << false;
    }
    void anItemIsAskedOnceAndThenAnsweredAtOnce()
    {
        QFETCH(bool, stored);
        StandInSecretService &secrets = fresh();
        QVERIFY(secrets.registered());
        if (stored)
            secrets.put(service, account, QByteArray("secret\0bytes", 12));
        auto keychain = Keychain::secretService();
        const std::optional<QByteArray> expected =
            stored ? std::optional<QByteArray>(QByteArray("secret\0bytes", 12)) : std::nullopt;

        QCOMPARE(await(keychain->read(service, account)), expected);
        const int asked = secrets.lookups;
        QVERIFY(asked > 0);
        QCOMPARE(await(keychain->read(service, account)), expected);
        QCOMPARE(keychain->get(service, account), expected);
        QCOMPARE(secrets.lookups, asked);
    }

    // The service answers after the reader stopped waiting: the reader is
    // told it did not answer, and the answer, when it comes, is kept
    // without asking again. The answer is held until the reader has given
    // up, so it never comes first however slow the machine.
    void aLateAnswerFailsTheWaitAndIsStillTaken()
    {
        StandInSecretService &secrets = fresh();
        secrets.put(service, account, "late");
        secrets.holdAnswers = true;
        auto keychain = Keychain::secretService(200ms);

        EXPECT_THROW(KeychainError, error, await(keychain->read(service, account)));
        QCOMPARE(error->kind(), KeychainError::Kind::unavailable);
        secrets.releaseAnswers();
        QTRY_COMPARE_WITH_TIMEOUT(heldAtOnce(*keychain), QByteArray("late"), 10000);
        const int asked = secrets.lookups;
        QCOMPARE(await(keychain->read(service, account)), std::optional<QByteArray>("late"));
        QCOMPARE(secrets.lookups, asked);
    }

    // A read that waits again while the first question is unanswered waits
    // for the same answer instead of asking a second time. The keyring holds
    // its answer until the second reader waits: the first reader's wait runs
    // out and the second is there when the answer comes, however slow the
    // machine, not only when two clocks happen to run in step. (The library
    // makes two lookup calls for one read, the second once the first is
    // answered.)
    void aSecondReaderWaitsForTheSameQuestion()
    {
        StandInSecretService &secrets = fresh();
        secrets.put(service, account, "slow");
        secrets.holdAnswers = true;
        auto keychain = Keychain::secretService(3s);

        QVERIFY_THROWS_EXCEPTION(KeychainError, await(keychain->read(service, account)));
        QTRY_COMPARE_WITH_TIMEOUT(secrets.lookups, 1, 10000);
        // Started, and waiting, while the question is still open.
        QCoro::Task<std::optional<QByteArray>> second = keychain->read(service, account);
        QVERIFY(!second.isReady());
        secrets.releaseAnswers();
        QCOMPARE(await(std::move(second)), std::optional<QByteArray>("slow"));
        QCOMPARE(secrets.lookups, 2);
    }

    void anErrorIsThrownAndTheNextReadAsksAgain()
    {
        StandInSecretService &secrets = fresh();
        secrets.put(service, account, "kept");
        secrets.failingLookups = 1;
        auto keychain = Keychain::secretService();

        EXPECT_THROW(KeychainError, error, await(keychain->read(service, account)));
        QCOMPARE(error->kind(), KeychainError::Kind::failed);
        // Not taken for a missing item.
        QVERIFY_THROWS_EXCEPTION(KeychainError, keychain->get(service, account));
        QCOMPARE(await(keychain->read(service, account)), std::optional<QByteArray>("kept"));
    }

    // A call that answers at once, for an item not read yet: an error now,
    // the item asked for meanwhile.
    void anItemNotReadYetIsFetchedInTheBackground()
    {
        StandInSecretService &secrets = fresh();
        secrets.put(service, account, "fetched");
        auto keychain = Keychain::secretService();

        EXPECT_THROW(KeychainError, error, keychain->get(service, account));
        QCOMPARE(error->kind(), KeychainError::Kind::unavailable);
        QTRY_COMPARE_WITH_TIMEOUT(heldAtOnce(*keychain), QByteArray("fetched"), 10000);
    }

    void writesAnswerAtOnceAndReachTheServiceNewestLast()
    {
        StandInSecretService &secrets = fresh();
        secrets.lateBy = 100;
        auto keychain = Keychain::secretService();

        keychain->set(service, account, "first");
        keychain->set(service, account, "second");
        QCOMPARE(keychain->get(service, account), std::optional<QByteArray>("second"));
        keychain->set(service, account, "third");
        QTRY_COMPARE_WITH_TIMEOUT(secrets.secret(service, account).value_or(QByteArray()),
                                  QByteArray("third"), 10000);
        // What the service holds is what the keychain answers; a read does
        // not overwrite it with an older answer.
        QCOMPARE(await(keychain->read(service, account)), std::optional<QByteArray>("third"));
        QVERIFY(secrets.stores <= 3);

        keychain->remove(service, account);
        QCOMPARE(keychain->get(service, account), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!secrets.secret(service, account), 10000);
    }

    void aRefusedWriteIsTriedAgainAndReportedMeanwhile()
    {
        StandInSecretService &secrets = fresh();
        secrets.failingStores = 1;
        auto keychain = Keychain::secretService();
        QVERIFY(keychain->notifier());
        QSignalSpy changes(keychain->notifier(), &KeychainSignals::changed);
        QVERIFY(!keychain->trouble());

        keychain->set(service, account, "kept");
        QTRY_VERIFY_WITH_TIMEOUT(keychain->trouble().has_value(), 10000);
        QVERIFY(changes.count() >= 1);
        QCOMPARE(keychain->get(service, account), std::optional<QByteArray>("kept"));
        QTRY_COMPARE_WITH_TIMEOUT(secrets.secret(service, account).value_or(QByteArray()), QByteArray("kept"),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(!keychain->trouble(), 10000);
        QCOMPARE(secrets.stores, 2);
    }

    // A write the service does not answer in time is trouble until it is
    // answered. (The answer is held until the trouble shows.)
    void aWriteWithoutAnswerIsTrouble()
    {
        StandInSecretService &secrets = fresh();
        secrets.holdAnswers = true;
        auto keychain = Keychain::secretService(200ms);

        keychain->set(service, account, "slow");
        QTRY_VERIFY_WITH_TIMEOUT(keychain->trouble().has_value(), 10000);
        secrets.releaseAnswers();
        QTRY_COMPARE_WITH_TIMEOUT(secrets.secret(service, account).value_or(QByteArray()), QByteArray("slow"),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(!keychain->trouble(), 10000);
    }

    // An item that a run without the keyring kept in a file answers from
    // there and moves into the keyring, over the keyring's own copy too: a
    // run without the keyring that came after one with it (whose person
    // paired again, the keyring unseen) kept the newer copy. The keyring and
    // the file are each looked at as the next run would, once nothing is
    // being written any more: a quit waits for that.
    void itemsInPrivateFilesMoveIntoTheKeyring_data()
    {
        QTest::addColumn<QByteArray>("inFile");
        QTest::addColumn<QByteArray>("inKeyring");
        QTest::addColumn<bool>("askedAtOnce");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("only in a file")
            << QByteArray("from a file") << QByteArray() << false << QByteArray("from a file");
        QTest::newRow("only in a file, asked at once")
            << QByteArray("from a file") << QByteArray() << true << QByteArray("from a file");
        QTest::newRow("in both") << QByteArray("from a file") << QByteArray("in the keyring") << false
                                 << QByteArray("from a file");
        QTest::newRow("the same in both")
            << QByteArray("in both") << QByteArray("in both") << false << QByteArray("in both");
        QTest::newRow("only in the keyring")
            << QByteArray() << QByteArray("in the keyring") << false << QByteArray("in the keyring");
        QTest::newRow("in neither") << QByteArray() << QByteArray() << false << QByteArray();
    }
    void itemsInPrivateFilesMoveIntoTheKeyring()
    {
        QFETCH(QByteArray, inFile);
        QFETCH(QByteArray, inKeyring);
        QFETCH(bool, askedAtOnce);
        QFETCH(QByteArray, expected);
        StandInSecretService &secrets = fresh();
        QTemporaryDir folder;
        const QString files = folder.path() + QStringLiteral("/Keychain");
        if (!inFile.isEmpty())
            Keychain::privateFiles(files)->set(service, account, inFile);
        if (!inKeyring.isEmpty())
            secrets.put(service, account, inKeyring);

        {
            auto keychain = openedRun(files);
            if (askedAtOnce) {
                QVERIFY_THROWS_EXCEPTION(KeychainError, keychain->get(service, account));
                QTRY_COMPARE_WITH_TIMEOUT(heldAtOnce(*keychain), expected, 30000);
            } else {
                QCOMPARE(await(keychain->read(service, account)), item(expected));
            }
            QTRY_VERIFY_WITH_TIMEOUT(!keychain->writing(), 30000);
            QCOMPARE(secrets.secret(service, account), item(expected));
            QCOMPARE(inFiles(files), std::nullopt);
            QCOMPARE(keychain->get(service, account), item(expected));
            // Only a copy the keyring does not hold yet is written to it.
            QCOMPARE(secrets.stores, !inFile.isEmpty() && inFile != inKeyring ? 1 : 0);
            QVERIFY(!keychain->privateFileFolder());
            QVERIFY(!keychain->trouble());
        }
        if (inFile.isEmpty())
            QVERIFY(!QDir(files).exists());

        auto next = openedRun(files);
        QCOMPARE(await(next->read(service, account)), item(expected));
    }

    // Until the keyring has taken the item, its file stays and the item
    // reads: later in the run when the keyring takes it then, or in the
    // next run when this one ended first.
    void aFileStaysUntilTheKeyringHoldsItsItem_data()
    {
        QTest::addColumn<bool>("runEndsFirst");
        QTest::newRow("the keyring takes it later in the run") << false;
        QTest::newRow("the run ends first") << true;
    }
    void aFileStaysUntilTheKeyringHoldsItsItem()
    {
        QFETCH(bool, runEndsFirst);
        StandInSecretService &secrets = fresh();
        QTemporaryDir folder;
        const QString files = folder.path() + QStringLiteral("/Keychain");
        Keychain::privateFiles(files)->set(service, account, "kept");
        // Refused until the test lets it take stores again.
        secrets.failingStores = 1000000;

        auto keychain = openedRun(files);
        QCOMPARE(await(keychain->read(service, account)), std::optional<QByteArray>("kept"));
        QTRY_VERIFY_WITH_TIMEOUT(keychain->trouble().has_value(), 30000);
        QVERIFY(keychain->writing());
        QCOMPARE(inFiles(files), std::optional<QByteArray>("kept"));
        QCOMPARE(secrets.secret(service, account), std::nullopt);
        QCOMPARE(keychain->get(service, account), std::optional<QByteArray>("kept"));
        if (runEndsFirst) {
            keychain.reset();
            QCOMPARE(inFiles(files), std::optional<QByteArray>("kept"));
            keychain = openedRun(files);
            secrets.failingStores = 0;
            QCOMPARE(await(keychain->read(service, account)), std::optional<QByteArray>("kept"));
        } else {
            secrets.failingStores = 0;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!keychain->writing(), 30000);
        QCOMPARE(secrets.secret(service, account), std::optional<QByteArray>("kept"));
        QCOMPARE(inFiles(files), std::nullopt);
        QVERIFY(!keychain->trouble());
    }

    // A change the keyring has not taken yet waits in the file that still
    // holds the item, so that a run ending first leaves it, not an older
    // copy, to the next run.
    void aChangeNotTakenYetWaitsInTheFile()
    {
        StandInSecretService &secrets = fresh();
        QTemporaryDir folder;
        const QString files = folder.path() + QStringLiteral("/Keychain");
        Keychain::privateFiles(files)->set(service, account, "from a file");
        secrets.put(service, account, "in the keyring");
        // Refused until the test lets it take stores again.
        secrets.failingStores = 1000000;
        {
            auto keychain = openedRun(files);
            QCOMPARE(await(keychain->read(service, account)), std::optional<QByteArray>("from a file"));
            keychain->set(service, account, "newer");
            QTRY_COMPARE_WITH_TIMEOUT(inFiles(files), std::optional<QByteArray>("newer"), 30000);
            QVERIFY(keychain->writing());
            QCOMPARE(secrets.secret(service, account), std::optional<QByteArray>("in the keyring"));
        }
        secrets.failingStores = 0;
        auto next = openedRun(files);
        QCOMPARE(await(next->read(service, account)), std::optional<QByteArray>("newer"));
        QTRY_VERIFY_WITH_TIMEOUT(!next->writing(), 30000);
        QCOMPARE(secrets.secret(service, account), std::optional<QByteArray>("newer"));
        QCOMPARE(inFiles(files), std::nullopt);
    }

    // A change this run makes replaces the file's copy too: the file goes
    // once the keyring holds the change, and a removed item is removed from
    // the files at once, so that no later run finds the old copy.
    void aChangeLeavesNoFileBehind_data()
    {
        QTest::addColumn<QByteArray>("inKeyring");
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<QByteArray>("changedTo");
        QTest::addColumn<bool>("runEndsAtOnce");
        QTest::newRow("removed before it was read, the run ending at once")
            << QByteArray() << false << QByteArray() << true;
        QTest::newRow("removed once moved") << QByteArray() << true << QByteArray() << false;
        QTest::newRow("removed from both") << QByteArray("in the keyring") << false << QByteArray() << false;
        QTest::newRow("set before it was read") << QByteArray() << false << QByteArray("newer") << false;
        QTest::newRow("set with one in both")
            << QByteArray("in the keyring") << true << QByteArray("newer") << false;
    }
    void aChangeLeavesNoFileBehind()
    {
        QFETCH(QByteArray, inKeyring);
        QFETCH(bool, readFirst);
        QFETCH(QByteArray, changedTo);
        QFETCH(bool, runEndsAtOnce);
        StandInSecretService &secrets = fresh();
        QTemporaryDir folder;
        const QString files = folder.path() + QStringLiteral("/Keychain");
        Keychain::privateFiles(files)->set(service, account, "from a file");
        if (!inKeyring.isEmpty())
            secrets.put(service, account, inKeyring);

        {
            auto keychain = openedRun(files);
            if (readFirst)
                QVERIFY(await(keychain->read(service, account)));
            if (changedTo.isEmpty())
                keychain->remove(service, account);
            else
                keychain->set(service, account, changedTo);
            QCOMPARE(keychain->get(service, account), item(changedTo));
            if (!runEndsAtOnce) {
                QTRY_VERIFY_WITH_TIMEOUT(!keychain->writing(), 30000);
                QCOMPARE(secrets.secret(service, account), item(changedTo));
            }
        }
        QCOMPARE(inFiles(files), std::nullopt);

        auto next = openedRun(files);
        QCOMPARE(await(next->read(service, account)), item(changedTo));
    }

    // The run's store: the Secret Service whenever one is on the bus, even
    // one that answers with errors; private files only without one.
    void theStoreIsChosenByTheBusNotByTheAnswer_data()
    {
        QTest::addColumn<bool>("onBus");
        QTest::addColumn<bool>("failing");
        QTest::newRow("a service that answers") << true << false;
        QTest::newRow("a service that fails") << true << true;
        QTest::newRow("no service") << false << false;
    }
    void theStoreIsChosenByTheBusNotByTheAnswer()
    {
        QFETCH(bool, onBus);
        QFETCH(bool, failing);
        // Whether a keyring is on the bus is what this decides: the run's
        // own keyring goes, and each row brings its own or none.
        m_secrets.reset();
        QTemporaryDir folder;
        const QString files = folder.path() + QStringLiteral("/Keychain");
        std::optional<StandInSecretService> secrets;
        if (onBus) {
            secrets.emplace();
            secrets->put(service, account, "on the bus");
            secrets->failingLookups = failing ? 1000 : 0;
        }
        auto keychain = Keychain::forSession(files);
        // Nothing is known before the bus has answered.
        QVERIFY(!keychain->privateFileFolder());
        QVERIFY_THROWS_EXCEPTION(KeychainError, keychain->get(service, account));
        await(keychain->opened());

        QCOMPARE(keychain->privateFileFolder(), onBus ? std::nullopt : std::optional<QString>(files));
        if (!onBus) {
            QCOMPARE(await(keychain->read(service, account)), std::nullopt);
            keychain->set(service, account, "in a file");
            QCOMPARE(Keychain::privateFiles(files)->get(service, account),
                     std::optional<QByteArray>("in a file"));
        } else if (failing) {
            EXPECT_THROW(KeychainError, error, await(keychain->read(service, account)));
            QCOMPARE(error->kind(), KeychainError::Kind::failed);
            QVERIFY(!keychain->privateFileFolder());
            QVERIFY(!QDir(files).exists());
        } else {
            QCOMPARE(await(keychain->read(service, account)), std::optional<QByteArray>("on the bus"));
        }
    }
};

} // namespace testkeychainsecretservice

QTEST_GUILESS_MAIN(testkeychainsecretservice::TestKeychainSecretService)
#include "TestKeychainSecretService.moc"
