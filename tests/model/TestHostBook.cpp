/*
 * Tests HostBook, the list of paired hosts that is kept as one keychain item. The tests cover
 * saving and loading it, reading the older single-pairing form, refusing to replace an item that
 * can't be loaded, and the errors raised when the keychain is locked or unavailable. Each test's
 * init installs a fresh TestKeychain as the shared keychain, so HostBook::load and save reach its
 * in-memory store, and cleanup puts the previous one back. Chinese is set as the language, so the
 * compared messages are the localized ones. The tests also cover
 * KeychainAccess::withoutInteraction and the book's views: current host, pairing notes, menu
 * titles and route sections.
 */
#include "ExpectThrow.h"
#include "TestEnvironment.h"
#include "model/HostBook.h"
#include "model/HostError.h"
#include "model/KeychainAccess.h"
#include "model/RelayRouteView.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QTest>

namespace testhostbook {

namespace {
// The service and account under which the tests expect HostBook's item to live; peek() and store()
// read and write this exact key, so the tests only work if HostBook uses the same names.
const QString kService = QStringLiteral("dev.virurevor.host");
const QString kAccount = QStringLiteral("paired-host");

// An in-memory keychain that can be locked, refuse writes or fail to tell
// whether it may prompt, and that remembers the interaction setting seen by
// every read and write.
class TestKeychain final : public Keychain
{
public:
    // The interaction setting is recorded before the lock check, so a denied read still shows up
    // in seenInteraction.
    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        seenInteraction.append(interactionAllowed());
        if (locked)
            throw KeychainError(KeychainError::Kind::denied, QStringLiteral("locked"));
        return m_store->get(service, account);
    }
    // writes is only bumped after both checks pass, so a refused or locked write leaves the count
    // unchanged, which unloadableItemIsNeverOverwritten and lockedKeychain rely on.
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        seenInteraction.append(interactionAllowed());
        if (locked || refuseWrites)
            throw KeychainError(KeychainError::Kind::denied, QStringLiteral("locked"));
        ++writes;
        m_store->set(service, account, secret);
    }
    // Removal is neither recorded nor blocked by the lock or refusal flags.
    void remove(const QString &service, const QString &account) override
    {
        m_store->remove(service, account);
    }
    // The item as stored, read without counting as an access.
    QByteArray peek() const { return m_store->get(kService, kAccount).value_or(QByteArray()); }
    // get and set call this before appending, so when unavailable is set the throw happens before
    // anything is recorded and before the store is touched; keychainUnavailable checks that
    // seenInteraction stays empty.
    bool interactionAllowed() const override
    {
        if (unavailable)
            throw KeychainError(KeychainError::Kind::unavailable, QStringLiteral("no service"));
        return Keychain::interactionAllowed();
    }

    // Test switches: locked makes reads and writes fail as denied, refuseWrites fails only writes,
    // and unavailable fails every interaction probe.
    bool locked = false;
    bool refuseWrites = false;
    bool unavailable = false;
    // Counts successful set calls, including those made through store().
    int writes = 0;
    QList<bool> seenInteraction;

private:
    // The real storage is delegated to the in-memory keychain, so the overrides only add the
    // failure switches and the recording.
    std::unique_ptr<Keychain> m_store = Keychain::inMemory();
};

// Key bytes are fixed lengths of constant letters, so two channels built for the same hostID
// compare equal. The round-trip and older-form tests compare decoded relays against this.
RelayChannel channel(const QString &hostID)
{
    return RelayChannel{hostID, QByteArray(16, 'd'), QByteArray(32, 'q'), QByteArray(32, 'r')};
}

// Token is always "tok"; as olderSinglePairing shows, the entry's id comes from its address.
SavedHost direct(const QString &address, const QString &alias = {})
{
    SavedHost host;
    host.pairing = Pairing(QUrl(address), QStringLiteral("tok"));
    host.alias = alias;
    return host;
}

// The address is relayBase + "/h/" + hostID, so entries that differ only in relayBase get distinct
// ids while sharing a hostID.
SavedHost relayed(const QString &hostID, const QString &alias,
                  const QString &relayBase = QStringLiteral("https://r.example"))
{
    SavedHost host;
    host.pairing = Pairing::relayed(QUrl(relayBase + QStringLiteral("/h/") + hostID), QStringLiteral("tok"),
                                    channel(hostID));
    host.alias = alias;
    return host;
}

QStringList ids(const QList<SavedHost> &hosts)
{
    QStringList out;
    for (const SavedHost &host : hosts)
        out.append(host.id());
    return out;
}
} // namespace

class TestHostBook : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<TestKeychain> m_keychain;
    Keychain *m_previousKeychain = nullptr;

    QByteArray stored() const { return m_keychain->peek(); }
    // Writes raw bytes through the test keychain and then clears the recorded accesses, so later
    // checks see only what HostBook did. It does bump writes, which is why tests snapshot the
    // count after calling it.
    void store(const QByteArray &bytes)
    {
        m_keychain->set(kService, kAccount, bytes);
        m_keychain->seenInteraction.clear();
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_env->localization().setLanguage(Language::chinese);
        m_keychain = std::make_unique<TestKeychain>();
        m_previousKeychain = Keychain::setShared(m_keychain.get());
    }
    // The previous shared keychain is restored before the test keychain is destroyed, so the
    // shared pointer never refers to a freed object.
    void cleanup()
    {
        Keychain::setShared(m_previousKeychain);
        m_keychain.reset();
        m_env.reset();
    }

    // A missing item loads as an empty book rather than throwing, and an empty book has no current
    // host and no sections.
    void noItemIsAnEmptyBook()
    {
        const HostBook book = HostBook::load();
        QVERIFY(book.hosts.isEmpty());
        QVERIFY(!book.selected);
        QVERIFY(!book.current());
        QVERIFY(book.routeSections().isEmpty());
    }

    void roundTrip()
    {
        HostBook book;
        SavedHost bound = direct(QStringLiteral("http://10.0.0.2:43117"), QStringLiteral("Studio"));
        bound.identity = QStringLiteral("me@example.com");
        bound.cliAccountID = QStringLiteral("acc-1");
        bound.computerName = QStringLiteral("Mac mini");
        book.hosts = {bound, relayed(QStringLiteral("h1"), QStringLiteral("Laptop"))};
        book.selected = book.hosts.at(1).id();
        book.save(); // creates the item
        // One write for the first save confirms the item is created in a single set.
        QCOMPARE(m_keychain->writes, 1);
        QCOMPARE(HostBook::load(), book);

        book.hosts.append(direct(QStringLiteral("https://build.example")));
        book.selected.reset();
        book.save(); // replaces it
        const HostBook again = HostBook::load();
        QCOMPARE(again, book);
        QVERIFY(!again.selected);
        // A reset selection is left out of the stored JSON entirely rather than written as null.
        QVERIFY(!JsonReader::parse(stored()).contains(QLatin1String("selected")));
        QCOMPARE(again.hosts.at(1).pairing.relay, std::optional<RelayChannel>(channel(QStringLiteral("h1"))));
        // Every access ran with interaction off, and the setting came back.
        QVERIFY(!m_keychain->seenInteraction.isEmpty());
        QVERIFY(!m_keychain->seenInteraction.contains(true));
        // The qualified call reads the base setting directly, bypassing the override's unavailable
        // check.
        QVERIFY(m_keychain->Keychain::interactionAllowed());
    }

    // The older form is a single object with address and token. Rows check that a direct address
    // is normalized, with port 80 and a trailing slash dropped and the host lower-cased, while a
    // relayed address stays exactly as stored.
    void olderSinglePairing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("relayed");
        QTest::newRow("default port and slash dropped")
            << QByteArray(R"({"address":"http:\/\/192.168.1.20:80\/","token":" tok "})")
            << "http://192.168.1.20" << false;
        QTest::newRow("host lower-cased")
            << QByteArray(R"({"address":"http:\/\/Mac.Local:43117","token":"tok"})")
            << "http://mac.local:43117" << false;
        QTest::newRow("relayed pairing kept as stored")
            << QByteArray(
                   R"({"address":"https:\/\/r.example\/h\/h1","token":" tok ","relay":{"hostID":"h1",)"
                   R"("deviceID":"ZGRkZGRkZGRkZGRkZGRkZA==","requestKey":"cXFxcXFxcXFxcXFxcXFxcXFxcXFxcXFxcXFxcXFxcXE=",)"
                   R"("replyKey":"cnJycnJycnJycnJycnJycnJycnJycnJycnJycnJycnI="}})")
            << "https://r.example/h/h1" << true;
    }
    // The single pairing becomes a one-entry book whose id is the normalized address, and it is
    // also the selection. It has no alias, identity, account or computer name. A direct token is
    // trimmed (" tok " becomes "tok"), but a relayed token keeps its spaces.
    void olderSinglePairing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, address);
        QFETCH(bool, relayed);
        store(json);
        const HostBook book = HostBook::load();
        QCOMPARE(book.hosts.size(), 1);
        const SavedHost &host = book.hosts.first();
        QCOMPARE(host.id(), address);
        QCOMPARE(book.selected, std::optional<QString>(address));
        QCOMPARE(host.alias, QString());
        QVERIFY(!host.identity && !host.cliAccountID && !host.computerName);
        QCOMPARE(host.pairing.relay.has_value(), relayed);
        if (relayed) {
            QCOMPARE(host.pairing.relay, std::optional<RelayChannel>(channel(QStringLiteral("h1"))));
            QCOMPARE(host.pairing.token, QStringLiteral(" tok "));
        } else {
            QCOMPARE(host.pairing.token, QStringLiteral("tok"));
        }
        // Loading writes nothing back; the next save writes the book form.
        QCOMPARE(stored(), json);
        book.save();
        QCOMPARE(HostBook::load(), book);
        QVERIFY(JsonReader::parse(stored()).contains(QLatin1String("hosts")));
    }

    // The error column holds the expected HostError message; an empty value means a DecodingError
    // is expected instead. Only the older pairing with a path in its address yields a HostError.
    void unloadableItemIsNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // empty: a decoding error
        QTest::newRow("neither form") << QByteArray(R"({"hosts":"none"})") << "";
        QTest::newRow("not JSON") << QByteArray("\x01garbage") << "";
        QTest::newRow("book with a broken entry") << QByteArray(R"({"hosts":[{"alias":"a"}]})") << "";
        QTest::newRow("older pairing with a path")
            << QByteArray(R"({"address":"http:\/\/mac.local\/api","token":"t"})")
            << "请输入完整的主机地址，例如 http://razedu-mac.local:43117";
    }
    void unloadableItemIsNeverOverwritten()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        store(json);
        const int writes = m_keychain->writes;
        // A decoding error must match an empty expected message. A HostError must carry the
        // expected text and must not be classed as unreadable, because that class is kept for a
        // locked keychain.
        auto check = [&error](const std::function<void()> &call) {
            try {
                call();
                QFAIL("no error");
            } catch (const DecodingError &) {
                QVERIFY(error.isEmpty());
            } catch (const HostError &e) {
                QCOMPARE(e.message(), error);
                QVERIFY(!HostBook::isUnreadable(e));
            }
        };
        check([] { HostBook::load(); });
        // The workspace holds an empty book after a failed load; saving it
        // (or anything else) must not replace what the user had.
        check([] { HostBook().save(); });
        // A non-empty book is refused just the same, so save checks the stored item before
        // writing, whatever is being saved.
        HostBook other;
        other.hosts = {direct(QStringLiteral("http://10.0.0.3"))};
        check([&other] { other.save(); });
        QCOMPARE(stored(), json);
        QCOMPARE(m_keychain->writes, writes);
    }

    // Load and save on a locked keychain raise different HostErrors. The load error is temporarily
    // unreachable, has no status code and counts as unreadable, both directly and through an
    // exception_ptr. The save error is none of these.
    void lockedKeychain()
    {
        HostBook book;
        book.hosts = {direct(QStringLiteral("http://10.0.0.2"))};
        book.save();
        m_keychain->locked = true;
        EXPECT_THROW(HostError, unreadable, HostBook::load());
        QCOMPARE(unreadable->message(), QStringLiteral("请解锁系统密钥环后重试"));
        QVERIFY(unreadable->temporarilyUnreachable());
        QVERIFY(!unreadable->statusCode());
        QVERIFY(HostBook::isUnreadable(*unreadable));
        QVERIFY(HostBook::isUnreadable(std::make_exception_ptr(*unreadable)));
        EXPECT_THROW(HostError, unsaved, book.save());
        QCOMPARE(unsaved->message(), QStringLiteral("无法保存账号，请解锁系统密钥环后重试"));
        QVERIFY(!unsaved->temporarilyUnreachable());
        QVERIFY(!HostBook::isUnreadable(*unsaved));
        m_keychain->locked = false;
        // With reads allowed but writes refused, the failed save leaves the earlier book loadable
        // unchanged.
        m_keychain->refuseWrites = true;
        HostBook changed = book;
        changed.hosts.append(direct(QStringLiteral("http://10.0.0.3")));
        QVERIFY_THROWS_EXCEPTION(HostError, changed.save());
        QCOMPARE(HostBook::load(), book); // the keychain keeps what it held
        // isUnreadable doesn't go by message text: a plain HostError carrying the same words as
        // the locked-keychain message is not counted.
        QVERIFY(!HostBook::isUnreadable(
            std::make_exception_ptr(HostError(QStringLiteral("请解锁系统密钥环后重试")))));
    }

    // When the interaction setting can't be read, withoutInteraction throws a HostError before
    // running its body, and load fails the same way without reading the item.
    void keychainUnavailable()
    {
        m_keychain->unavailable = true;
        bool ran = false;
        EXPECT_THROW(HostError, e, KeychainAccess::withoutInteraction([&ran] { ran = true; }));
        QCOMPARE(e->message(), QStringLiteral("系统密钥环暂不可用"));
        QVERIFY(!e->temporarilyUnreachable());
        QVERIFY(!e->statusCode());
        QVERIFY(!ran);
        QVERIFY_THROWS_EXCEPTION(HostError, HostBook::load());
        QVERIFY(m_keychain->seenInteraction.isEmpty()); // nothing was read
        // The lock was released: the next access goes through.
        m_keychain->unavailable = false;
        // withoutInteraction passes the body's return value through.
        QCOMPARE(KeychainAccess::withoutInteraction([] { return 7; }), 7);
    }

    // The body only reaches its throw if interaction was switched off while it ran. Afterwards the
    // setting the caller had, true here, is restored even though the body threw.
    void interactionRestoredWhenTheBodyThrows()
    {
        m_keychain->setInteractionAllowed(true);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, KeychainAccess::withoutInteraction([this]() -> int {
                                     if (m_keychain->interactionAllowed())
                                         return 1;
                                     throw std::runtime_error("body failed");
                                 }));
        QVERIFY(m_keychain->interactionAllowed());
        // A caller that had switched interaction off keeps it off.
        m_keychain->setInteractionAllowed(false);
        KeychainAccess::withoutInteraction([] {});
        QVERIFY(!m_keychain->interactionAllowed());
    }

    // current() uses the selected id when it matches an entry and otherwise falls back to the
    // first entry, both when nothing is selected and when the selection names an id no longer in
    // the book.
    void current()
    {
        HostBook book;
        book.hosts = {direct(QStringLiteral("http://a.local")), direct(QStringLiteral("http://b.local"))};
        QCOMPARE(book.current()->id(), QStringLiteral("http://a.local"));
        book.selected = QStringLiteral("http://b.local");
        QCOMPARE(book.current()->id(), QStringLiteral("http://b.local"));
        book.selected = QStringLiteral("http://gone.local");
        QCOMPARE(book.current()->id(), QStringLiteral("http://a.local"));
    }

    // Entries with the same alias and the same route kind form a group, and only groups of two or
    // more get notes. With two, the newest and the older get distinct labels. With three or more,
    // older entries are numbered by position and the newest keeps its own label. The relayed
    // entries here never get a note, even when two share a host identifier.
    void pairingNotes()
    {
        HostBook book;
        const SavedHost first = direct(QStringLiteral("http://10.0.0.1"), QStringLiteral("Studio"));
        const SavedHost second = direct(QStringLiteral("http://10.0.0.2"), QStringLiteral("Studio"));
        const SavedHost third = direct(QStringLiteral("http://10.0.0.3"), QStringLiteral("Studio"));
        const SavedHost viaRelay = relayed(QStringLiteral("h1"), QStringLiteral("Studio"));
        const SavedHost other = direct(QStringLiteral("http://10.0.0.9"), QStringLiteral("Other"));

        book.hosts = {first, other, viaRelay};
        QVERIFY(!book.pairingNote(first));
        QCOMPARE(book.connectionTitle(first, RelayRouteView()), QStringLiteral("Studio · 直连"));
        QVERIFY(!book.pairingNote(viaRelay)); // another route kind: not an older pairing

        book.hosts = {first, other, second, viaRelay};
        QCOMPARE(book.pairingNote(second), std::optional<QString>(QStringLiteral("最新配对")));
        QCOMPARE(book.pairingNote(first), std::optional<QString>(QStringLiteral("较早配对")));
        QCOMPARE(book.connectionTitle(first, RelayRouteView()), QStringLiteral("Studio · 直连 · 较早配对"));
        QVERIFY(!book.pairingNote(viaRelay));

        book.hosts = {first, second, third};
        QCOMPARE(book.pairingNote(first), std::optional<QString>(QStringLiteral("第 1 次配对")));
        QCOMPARE(book.pairingNote(second), std::optional<QString>(QStringLiteral("第 2 次配对")));
        QCOMPARE(book.pairingNote(third), std::optional<QString>(QStringLiteral("最新配对")));

        // Re-adding the first pairing makes it the newest.
        book.hosts.append(first);
        QCOMPARE(book.pairingNote(first), std::optional<QString>(QStringLiteral("最新配对")));
        QCOMPARE(book.pairingNote(second), std::optional<QString>(QStringLiteral("第 1 次配对")));
        // Both copies of the re-added entry count as members of its group.
        QCOMPARE(book.pairing(first).size(), 2);

        // Relayed entries share a key by host identifier, whatever the route.
        const SavedHost sameHandoffHost =
            relayed(QStringLiteral("h1"), QStringLiteral("Studio"), QStringLiteral("https://other.example"));
        book.hosts = {viaRelay, sameHandoffHost};
        QCOMPARE(ids(book.pairing(viaRelay)), ids({viaRelay, sameHandoffHost}));
        QVERIFY(!book.pairingNote(viaRelay));
    }

    void olderPairings()
    {
        HostBook book;
        const SavedHost first = direct(QStringLiteral("http://10.0.0.1"), QStringLiteral("Studio"));
        const SavedHost second = direct(QStringLiteral("http://10.0.0.2"), QStringLiteral("Studio"));
        const SavedHost third = direct(QStringLiteral("http://10.0.0.3"), QStringLiteral("Studio"));
        book.hosts = {first, second, first, third};
        book.selected = second.id();
        const QList<RouteSection> sections = book.routeSections();
        QCOMPARE(sections.size(), 1);
        // first (older, once), not second (current), not third (newest).
        QCOMPARE(ids(book.olderPairings(sections.first())), QStringList{first.id()});
        // Selecting first makes second the only older pairing, because third stays the newest and
        // first is now current.
        book.selected = first.id();
        QCOMPARE(ids(book.olderPairings(sections.first())), QStringList{second.id()});
    }

    // An alias shared by several entries is numbered by position among them ("#1", "#2"), while a
    // unique alias stays bare.
    void menuTitles()
    {
        HostBook book;
        SavedHost a = direct(QStringLiteral("http://10.0.0.1"), QStringLiteral("Studio"));
        SavedHost b = direct(QStringLiteral("http://10.0.0.2"), QStringLiteral("Studio"));
        SavedHost c = direct(QStringLiteral("http://10.0.0.3"), QStringLiteral("Laptop"));
        book.hosts = {a, b, c};
        QCOMPARE(book.menuTitle(a), QStringLiteral("Studio · #1"));
        QCOMPARE(book.menuTitle(b), QStringLiteral("Studio · #2"));
        QCOMPARE(book.menuTitle(c), QStringLiteral("Laptop"));
        // An entry not in the book that shares a title counts from 1.
        QCOMPARE(book.menuTitle(direct(QStringLiteral("http://10.0.0.4"), QStringLiteral("Laptop"))),
                 QStringLiteral("Laptop · #1"));
    }

    // The book below holds three relayed Studio entries with the same hostID at indices 0, 1 and
    // 3, a direct Laptop at 2 and a direct Studio at 4. The relayed choice is held by the selected
    // entry when it is one of them, otherwise by the last of them, as in the row selecting index
    // 2, which gives 3.
    void routeSections_data()
    {
        QTest::addColumn<int>("selected"); // index into the book
        QTest::addColumn<int>("holder");   // index of the entry the relayed choice holds
        QTest::newRow("current entry holds the choice") << 1 << 1;
        QTest::newRow("first is current") << 0 << 0;
        QTest::newRow("last is current") << 3 << 3;
        QTest::newRow("a direct entry current: the last") << 2 << 3;
    }
    void routeSections()
    {
        QFETCH(int, selected);
        QFETCH(int, holder);
        HostBook book;
        book.hosts = {
            relayed(QStringLiteral("h1"), QStringLiteral("Studio")),
            relayed(QStringLiteral("h1"), QStringLiteral("Studio"), QStringLiteral("https://s.example")),
            direct(QStringLiteral("http://10.0.0.9"), QStringLiteral("Laptop")),
            relayed(QStringLiteral("h1"), QStringLiteral("Studio"), QStringLiteral("https://t.example")),
            direct(QStringLiteral("http://10.0.0.8"), QStringLiteral("Studio"))};
        book.selected = book.hosts.at(selected).id();
        // Sections follow the order in which aliases first appear, so Studio comes before Laptop.
        // The three relayed Studio entries collapse into one choice, placed ahead of the direct
        // Studio entry.
        const QList<RouteSection> sections = book.routeSections();
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections.at(0).name, QStringLiteral("Studio"));
        QCOMPARE(sections.at(1).name, QStringLiteral("Laptop"));
        QCOMPARE(sections.at(0).choices.size(), 2);
        QCOMPARE(sections.at(0).choices.at(0).host.id(), book.hosts.at(holder).id());
        QVERIFY(!sections.at(0).choices.at(0).relay);
        QCOMPARE(sections.at(0).choices.at(1).host.id(), QStringLiteral("http://10.0.0.8"));
        QCOMPARE(sections.at(1).choices.size(), 1);
    }

    // Nothing is selected, so the current entry is the first one, the direct Laptop. The relayed
    // Studio choice therefore falls to the last relayed entry, index 3, and Laptop's section comes
    // first.
    void routeSectionsWithoutCurrentRelayedEntry()
    {
        HostBook book;
        book.hosts = {
            direct(QStringLiteral("http://10.0.0.9"), QStringLiteral("Laptop")),
            relayed(QStringLiteral("h1"), QStringLiteral("Studio")),
            relayed(QStringLiteral("h1"), QStringLiteral("Studio"), QStringLiteral("https://s.example")),
            relayed(QStringLiteral("h1"), QStringLiteral("Studio"), QStringLiteral("https://t.example"))};
        const QList<RouteSection> sections = book.routeSections(); // current: the direct entry
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections.at(1).choices.size(), 1);
        QCOMPARE(sections.at(1).choices.at(0).host.id(), book.hosts.at(3).id());
    }
};

} // namespace testhostbook

QTEST_GUILESS_MAIN(testhostbook::TestHostBook)
#include "TestHostBook.moc"
