/*
 * Tests HostPairingForm against a fake host book. FormWorld holds the hosts, the selection and a
 * record of every redeem, exchange, pair and remove call. FormOperations implements
 * HostPairingOperations over that world and answers as its fields say, while FormGate can hold a
 * redemption open. Each test feeds links, addresses, aliases and tokens into the form, drives save
 * and answerSwitch, and waits with settle until busy clears. It then checks the form's error,
 * proposedChange, invite and finished signal against what the world recorded. The pure
 * hostpairing::layout function and the haptics each save plays are covered too.
 */
#include "Await.h"
#include "model/HostError.h"
#include "pairing/core/HostPairingForm.h"

#include "SharedHaptics.h"
#include "TestEnvironment.h"
#include <QSignalSpy>

#include <QTest>
#include <qcoro/qcorosignal.h>

namespace testhostpairingform {

namespace {
// The same host ID goes into the link and into relayed saved hosts, so a link can point at the
// exact relay address of a saved host.
const QString kHostID = QStringLiteral("0123456789abcdef0123456789abcdef");
// A 32-byte key in base64, the form of the link's key parameter.
const QString kKey = QString::fromLatin1(QByteArray(32, '\x07').toBase64());

// The invite goes in the fragment. The default invite is "vpi_" plus 43 characters; one ending in
// 'z' makes the fake redeem throw the spent-invite error.
QString formLink(const QString &invite = QStringLiteral("vpi_") + QString(43, u'a'),
                 const QString &relay = QStringLiteral("https://relay.example.test"))
{
    return QStringLiteral("virurevor://pair?relay=%1&id=%2&key=%3#%4").arg(relay, kHostID, kKey, invite);
}

// The default token "saved" is the one editSave expects kept when the token field is left blank.
SavedHost formDirect(const QString &address, const QString &alias,
                     const QString &token = QStringLiteral("saved"))
{
    SavedHost host;
    host.pairing = Pairing(QUrl(address), token);
    host.alias = alias;
    return host;
}

// Starts as a direct host and adds a relay channel; its token carries the vdt_ prefix.
SavedHost formRelayed(const QString &address, const QString &alias)
{
    SavedHost host = formDirect(address, alias, QStringLiteral("vdt_saved"));
    host.pairing.relay = RelayChannel{kHostID, QByteArray(16, 'd'), QByteArray(32, 'q'), QByteArray(32, 'r')};
    return host;
}

// Lets a test hold a fake call open until it says so.
class FormGate final : public QObject
{
    Q_OBJECT
public:
    bool closed = false;
    void open() { emit opened(); }
signals:
    void opened();
};

// A host book and the calls the form makes, recorded.
struct FormWorld
{
    QList<SavedHost> hosts;
    // current() returns the host whose id matches this, or nullopt when nothing is selected or no
    // id matches.
    std::optional<QString> selected; // id
    QList<RelayPairingOffer> redeemed;
    QList<QPair<Pairing, QString>> exchanged;
    struct Paired
    {
        Pairing pairing;
        QString alias;
        std::optional<SavedHost> editing;
    };
    QList<Paired> paired;
    int removed = 0;
    // The token exchange() returns on success. exchangeFails instead throws a 401 HostError after
    // the call is recorded.
    std::optional<QString> exchangeAnswer = QStringLiteral("vdt_exchanged");
    bool exchangeFails = false;
    // When set, pair() throws this message after recording the call and before storing anything.
    std::optional<QString> pairFailure;
    FormGate redeemGate;

    std::optional<SavedHost> current() const
    {
        for (const SavedHost &host : hosts)
            if (selected && host.id() == *selected)
                return host;
        return std::nullopt;
    }

    // The form's operations on this world.
    std::shared_ptr<HostPairingOperations> operations();
};

// Each call recorded in the world, answered as its fields say.
class FormOperations final : public HostPairingOperations
{
public:
    explicit FormOperations(FormWorld &world) : m_world(world) {}

    // The form reads the selection through here on every call, so a test can change world.selected
    // between steps.
    std::optional<SavedHost> selected() const override { return m_world.current(); }
    QList<SavedHost> hosts() const override { return m_world.hosts; }
    QString transportTitle(const Pairing &pairing) const override
    {
        return pairing.relay ? QStringLiteral("自动 · 加密中继") : QStringLiteral("直连");
    }
    QString relayTitle(const std::optional<QString> &) const override { return QStringLiteral("加密中继"); }
    // The offer is recorded before any wait or failure, so a redemption counts even when it
    // throws. On success it returns the token "vdt_redeemed" and a channel for the offer's host
    // ID.
    QCoro::Task<RelayRedemption> redeem(RelayPairingOffer offer, QString) override
    {
        FormWorld &world = m_world;
        world.redeemed.append(offer);
        if (world.redeemGate.closed)
            co_await qCoro(&world.redeemGate, &FormGate::opened);
        if (offer.invite.endsWith(u'z'))
            throw HostError(QStringLiteral("配对码已使用或过期，请在 Mac 上重新生成"));
        co_return RelayRedemption{
            QStringLiteral("vdt_redeemed"),
            RelayChannel{offer.hostID, QByteArray(16, 'n'), QByteArray(32, 'a'), QByteArray(32, 'b')}};
    }
    // Records the pairing and device name before the failure check, so a refused exchange still
    // shows as one exchange.
    QCoro::Task<std::optional<QString>> exchange(Pairing pairing, QString name) override
    {
        FormWorld &world = m_world;
        world.exchanged.append({pairing, name});
        if (world.exchangeFails)
            throw HostError(QStringLiteral("unauthorized"), false, 401);
        co_return world.exchangeAnswer;
    }
    // Removes the entry with the edited host's id, or, when nothing is edited, with an id equal to
    // the new address string. It then appends the stored host and selects it.
    QCoro::Task<> pair(Pairing pairing, QString alias, std::optional<SavedHost> editing) override
    {
        FormWorld &world = m_world;
        world.paired.append({pairing, alias, editing});
        if (world.pairFailure)
            throw HostError(*world.pairFailure);
        SavedHost stored;
        stored.pairing = pairing;
        stored.alias = alias;
        const QString replaced = editing ? editing->id() : pairing.address.toString();
        world.hosts.removeIf([&](const SavedHost &h) { return h.id() == replaced; });
        world.hosts.append(stored);
        world.selected = stored.id();
        co_return;
    }
    // Counts the calls, drops the selected host and clears the selection.
    void removeCurrent() override
    {
        ++m_world.removed;
        m_world.hosts.removeIf(
            [this](const SavedHost &h) { return m_world.selected && h.id() == *m_world.selected; });
        m_world.selected.reset();
    }
    // editSave expects this name in each exchange.
    QString deviceName() const override { return QStringLiteral("Desk"); }

private:
    FormWorld &m_world;
};

std::shared_ptr<HostPairingOperations> FormWorld::operations()
{
    return std::make_shared<FormOperations>(*this);
}

// Polls with event processing until the form is idle, so pending coroutines run; it fails after 30
// seconds.
void settle(HostPairingForm &form)
{
    QTRY_VERIFY_WITH_TIMEOUT(!form.busy(), 30000);
}
} // namespace

class TestHostPairingForm : public QObject
{
    Q_OBJECT
    // Texts as written: the interface in the source language.
    TestEnvironment m_environment{Language::chinese};

private slots:
    // Each row gives editing, relay, selected, invite, busy and address; the expected string lists
    // the visible parts in a fixed order.
    void layout_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("relay");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("invite");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("address");
        // menus, cancel, cancel enabled, save, save enabled, save title, address field, paste, busy row
        QTest::addColumn<QString>("expected");

        // Only the first run, with nothing selected and no invite, shows the appearance menus, and
        // it has no cancel.
        QTest::newRow("first run") << false << false << false << false << false << ""
                                   << "menus paste";
        QTest::newRow("first run with an invite") << false << false << false << true << false << "x"
                                                  << "cancel cancelOn paste";
        // Busy disables cancel and adds the busy row.
        QTest::newRow("adding, busy") << false << false << true << true << true << "x"
                                      << "cancel paste busyRow";
        QTest::newRow("adding beside a host") << false << false << true << false << false << ""
                                              << "cancel cancelOn paste";
        QTest::newRow("editing a direct host") << true << false << true << false << false << "https://h.test"
                                               << "cancel cancelOn save saveOn:保存 address";
        // An empty address disables save.
        QTest::newRow("editing, empty address") << true << false << true << false << false << ""
                                                << "cancel cancelOn save :保存 address";
        // A relay host has no address field.
        QTest::newRow("editing a relay host")
            << true << true << true << false << false << "https://r.test/h/x"
            << "cancel cancelOn save saveOn:保存";
        // While busy, save is disabled and its title changes.
        QTest::newRow("editing, busy") << true << false << true << false << true << "https://h.test"
                                       << "cancel save :连接中 address";
    }

    void layout()
    {
        QFETCH(bool, editing);
        QFETCH(bool, relay);
        QFETCH(bool, selected);
        QFETCH(bool, invite);
        QFETCH(bool, busy);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const hostpairing::Layout l = hostpairing::layout(editing, relay, selected, invite, busy, address);
        QStringList seen;
        if (l.appearanceMenus)
            seen << QStringLiteral("menus");
        if (l.cancel)
            seen << QStringLiteral("cancel");
        if (l.cancel && l.cancelEnabled)
            seen << QStringLiteral("cancelOn");
        // Enabled state and title are folded into one token, so both are checked at once.
        if (l.save)
            seen << QStringLiteral("save")
                 << (l.saveEnabled ? QStringLiteral("saveOn:") : QStringLiteral(":")) + l.saveTitle;
        if (l.addressField)
            seen << QStringLiteral("address");
        if (l.pasteSection)
            seen << QStringLiteral("paste");
        if (l.busyRow)
            seen << QStringLiteral("busyRow");
        QCOMPARE(seen.join(u' '), expected);
        // The alias field and the remove button depend on editing alone.
        QCOMPARE(l.aliasField, editing);
        QCOMPARE(l.removeButton, editing);
    }

    // Nothing is selected, so no question is asked; the whitespace around the link is trimmed. The
    // stored address is the relay base + "/h/" + host ID.
    void aPastedLinkIsRedeemedAndStoredWithoutAQuestionOnFirstRun()
    {
        FormWorld world;
        HostPairingForm form(world.operations(), std::nullopt);
        QSignalSpy finished(&form, &HostPairingForm::finished);
        form.acceptLink(QStringLiteral("  \n") + formLink() + QStringLiteral(" \n"));
        settle(form);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!form.proposedChange());
        QCOMPARE(world.redeemed.size(), 1);
        QCOMPARE(world.redeemed[0].invite, QStringLiteral("vpi_") + QString(43, u'a'));
        QCOMPARE(world.paired.size(), 1);
        QCOMPARE(world.paired[0].pairing.token, QStringLiteral("vdt_redeemed"));
        QCOMPARE(world.paired[0].pairing.address.toString(),
                 QStringLiteral("https://relay.example.test/h/") + kHostID);
        QVERIFY(world.paired[0].pairing.relay);
        QVERIFY(!world.paired[0].editing);
    }

    // The first link waits at the question, so nothing is redeemed. A bad second link sets an
    // error but leaves the held invite.
    void textThatIsNoLinkKeepsTheHeldInvite()
    {
        FormWorld world;
        world.hosts = {formDirect(QStringLiteral("https://a.test"), QStringLiteral("A"))};
        world.selected = world.hosts[0].id();
        HostPairingForm form(world.operations(), std::nullopt);
        form.acceptLink(formLink());
        settle(form);
        QVERIFY(form.proposedChange()); // a host is selected: asked first
        QVERIFY(form.invite());
        form.acceptLink(QStringLiteral("virurevor://pair?nothing"));
        QCOMPARE(form.error(), std::optional<QString>(QStringLiteral("这不是有效的 Razedu CLI 配对链接")));
        QVERIFY(form.invite());
        QVERIFY(world.redeemed.isEmpty());
    }

    // The first form lives in its own block and is destroyed before the second is made. The
    // question's title joins the relay host and the relay title, and "from" is the selected host's
    // contextID.
    void everyLinkAsksFirstWhenAHostIsSelectedAndTheAnswerDecides()
    {
        FormWorld world;
        SavedHost relayed =
            formRelayed(QStringLiteral("https://relay.example.test/h/") + kHostID, QStringLiteral("Studio"));
        world.hosts = {relayed};
        world.selected = relayed.id();
        {
            HostPairingForm form(world.operations(), std::nullopt);
            form.acceptLink(formLink()); // the same relay address: asked all the same
            settle(form);
            QVERIFY(form.proposedChange());
            QCOMPARE(form.proposedChange()->title, QStringLiteral("relay.example.test · 加密中继"));
            QCOMPARE(form.proposedChange()->from, relayed.contextID());
            QVERIFY(world.redeemed.isEmpty());
            form.answerSwitch(false); // "取消" drops the invite
            QVERIFY(!form.proposedChange());
            QVERIFY(!form.invite());
            QVERIFY(world.redeemed.isEmpty());
        }
        HostPairingForm form(world.operations(), std::nullopt);
        QSignalSpy finished(&form, &HostPairingForm::finished);
        form.acceptLink(formLink());
        settle(form);
        // Yes redeems, then pairs with the selected host as the edited one, so its alias is kept.
        form.answerSwitch(true);
        settle(form);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(world.redeemed.size(), 1);
        // Re-pairing replaces the entry at that address and keeps its alias.
        QCOMPARE(world.paired.size(), 1);
        QCOMPARE(world.paired[0].editing, std::optional<SavedHost>(relayed));
        QCOMPARE(world.paired[0].alias, QStringLiteral("Studio"));
    }

    // Only an address that actually changes drops the invite.
    void theAddressWatcherDropsTheInvite()
    {
        FormWorld world;
        world.hosts = {formDirect(QStringLiteral("https://a.test"), QStringLiteral("A"))};
        world.selected = world.hosts[0].id();
        HostPairingForm form(world.operations(), std::nullopt);
        form.acceptLink(formLink());
        settle(form);
        QVERIFY(form.invite());
        form.setAddress(form.address()); // unchanged: kept
        QVERIFY(form.invite());
        form.setAddress(form.address() + u'x');
        QVERIFY(!form.invite());
    }

    // The save of an edited direct host: what is asked, exchanged and stored.
    void editSave_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("exchangeFails");
        QTest::addColumn<QString>("question"); // empty: none asked
        QTest::addColumn<int>("exchanges");
        QTest::addColumn<QString>("storedToken");
        QTest::addColumn<QString>("storedAddress");

        QTest::newRow("alias only keeps the saved token") << "https://a.test"
                                                          << "New name"
                                                          << "" << false << "" << 0 << "saved"
                                                          << "https://a.test";
        QTest::newRow("a typed token is exchanged") << "https://a.test"
                                                    << "A"
                                                    << "typed" << false << "" << 1 << "vdt_exchanged"
                                                    << "https://a.test";
        QTest::newRow("a refused exchange keeps the typed token") << "https://a.test"
                                                                  << "A"
                                                                  << "typed" << true << "" << 1 << "typed"
                                                                  << "https://a.test";
        QTest::newRow("a device token is never exchanged") << "https://a.test"
                                                           << "A"
                                                           << "vdt_mine" << false << "" << 0 << "vdt_mine"
                                                           << "https://a.test";
        // The host moved: a blank token keeps the saved one there too.
        QTest::newRow("a new address asks, with the alias") << "https://b.test"
                                                            << "A"
                                                            << "" << false << "A · 直连" << 0 << "saved"
                                                            << "https://b.test";
        QTest::newRow("a new address asks, with the host name")
            << "https://b.test:8443"
            << ""
            << "" << false << "b.test · 直连" << 0 << "saved"
            << "https://b.test:8443";
        QTest::newRow("loopback http is fine") << "127.0.0.1:5000"
                                               << "A"
                                               << "typed" << false << "A · 直连" << 1 << "vdt_exchanged"
                                               << "http://127.0.0.1:5000";
    }

    void editSave()
    {
        QFETCH(QString, address);
        QFETCH(QString, alias);
        QFETCH(QString, token);
        QFETCH(bool, exchangeFails);
        QFETCH(QString, question);
        QFETCH(int, exchanges);
        QFETCH(QString, storedToken);
        QFETCH(QString, storedAddress);

        FormWorld world;
        world.exchangeFails = exchangeFails;
        const SavedHost edited = formDirect(QStringLiteral("https://a.test"), QStringLiteral("A"));
        world.hosts = {edited};
        world.selected = edited.id();
        HostPairingForm form(world.operations(), edited);
        QSignalSpy finished(&form, &HostPairingForm::finished);
        form.setAddress(address);
        form.setAlias(alias);
        form.setToken(token);
        // save() is awaited to completion; when a question is expected, nothing is sent until
        // answerSwitch(true).
        QCoro::waitFor(form.save());
        if (!question.isEmpty()) {
            QVERIFY(form.proposedChange());
            QCOMPARE(form.proposedChange()->title, question);
            QVERIFY(world.paired.isEmpty());
            QVERIFY(world.exchanged.isEmpty()); // nothing is sent before the answer
            form.answerSwitch(true);
            settle(form);
        }
        QVERIFY2(!form.error(), qPrintable(form.error().value_or(QString())));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(world.exchanged.size(), exchanges);
        if (exchanges) {
            QCOMPARE(world.exchanged[0].second, QStringLiteral("Desk"));
            QCOMPARE(world.exchanged[0].first.token, token);
        }
        QCOMPARE(world.paired.size(), 1);
        QCOMPARE(world.paired[0].pairing.token, storedToken);
        QCOMPARE(world.paired[0].pairing.address.toString(), storedAddress);
        QCOMPARE(world.paired[0].editing, std::optional<SavedHost>(edited));
        // A blank alias falls back to the edited host's alias "A".
        QCOMPARE(world.paired[0].alias, alias.isEmpty() ? QStringLiteral("A") : alias);
        // The form's token field takes the exchanged token only when the exchange succeeded.
        QCOMPARE(form.token(), exchanges && !exchangeFails ? QStringLiteral("vdt_exchanged") : token);
    }

    // Schemeless or http addresses that are not loopback.
    void aTokenNeverGoesInClearToAnotherComputer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("a bare address") << "192.168.1.20";
        QTest::newRow("a bare name with a port") << "studio.local:43117";
        QTest::newRow("http elsewhere") << "http://studio.example.test";
    }

    void aTokenNeverGoesInClearToAnotherComputer()
    {
        QFETCH(QString, address);
        FormWorld world;
        const SavedHost edited = formDirect(QStringLiteral("https://a.test"), QStringLiteral("A"));
        world.hosts = {edited};
        world.selected = edited.id();
        HostPairingForm form(world.operations(), edited);
        form.setAddress(address);
        form.setToken(QStringLiteral("secret"));
        QCoro::waitFor(form.save());
        QVERIFY(form.error());
        QVERIFY(form.error()->contains(QStringLiteral("https://")));
        QVERIFY(!form.proposedChange());
        QVERIFY(world.exchanged.isEmpty());
        QVERIFY(world.paired.isEmpty());
        QVERIFY(!form.busy());
    }

    // Passing an earlier confirmation to save() does not skip the question once the address
    // differs: a new question is asked with to = c.test, and nothing is stored.
    void aConfirmedChangeThatNoLongerMatchesIsAskedAgain()
    {
        FormWorld world;
        const SavedHost edited = formDirect(QStringLiteral("https://a.test"), QStringLiteral("A"));
        world.hosts = {edited};
        world.selected = edited.id();
        HostPairingForm form(world.operations(), edited);
        form.setAddress(QStringLiteral("https://b.test"));
        QCoro::waitFor(form.save());
        const HostPairingChange first = *form.proposedChange();
        form.setAddress(QStringLiteral("https://c.test"));
        QCoro::waitFor(form.save(first));
        QVERIFY(form.proposedChange());
        QCOMPARE(form.proposedChange()->to, QUrl(QStringLiteral("https://c.test")));
        QVERIFY(world.paired.isEmpty());
    }

    // The thrown message becomes the form's error and finished is not emitted, so the form stays
    // open.
    void aFailedStoreShowsTheWorkspacesMessageAndStaysOpen()
    {
        FormWorld world;
        world.pairFailure = QStringLiteral("这个主机已在账号列表中");
        HostPairingForm form(world.operations(), std::nullopt);
        QSignalSpy finished(&form, &HostPairingForm::finished);
        form.acceptLink(formLink());
        settle(form);
        QCOMPARE(form.error(), world.pairFailure);
        QCOMPARE(finished.count(), 0);
    }

    // The fake redeem throws for an invite ending in 'z', and that message is shown as is.
    void aSpentInviteShowsTheRedemptionsMessage()
    {
        FormWorld world;
        HostPairingForm form(world.operations(), std::nullopt);
        form.acceptLink(formLink(QStringLiteral("vpi_") + QString(42, u'a') + u'z'));
        settle(form);
        QCOMPARE(form.error(),
                 std::optional<QString>(QStringLiteral("配对码已使用或过期，请在 Mac 上重新生成")));
        QVERIFY(world.paired.isEmpty());
    }

    // The gate holds the first redemption open, so acceptLink leaves the form busy. A second link
    // replaces the held invite but starts no redemption. When the gate opens, the first
    // redemption's pairing is stored even though another host is now selected.
    void aSecondSaveWhileOneRunsDoesNothingAndARedeemedInviteIsStoredAnyway()
    {
        FormWorld world;
        world.redeemGate.closed = true;
        HostPairingForm form(world.operations(), std::nullopt);
        form.acceptLink(formLink());
        QVERIFY(form.busy());
        QCOMPARE(world.redeemed.size(), 1);
        // A second link replaces the held one, but its save does nothing.
        const QString second = QStringLiteral("vpi_") + QString(43, u'b');
        form.acceptLink(formLink(second));
        QCOMPARE(form.invite()->relay.invite, second);
        QCOMPARE(world.redeemed.size(), 1);
        // Another host gets selected while the redemption runs: the invite is
        // already spent on the host, so its pairing is stored all the same.
        world.hosts.append(formDirect(QStringLiteral("https://other.test"), QStringLiteral("O")));
        world.selected = world.hosts.last().id();
        world.redeemGate.open();
        settle(form);
        QCOMPARE(world.paired.size(), 1);
        QCOMPARE(world.paired[0].pairing.token, QStringLiteral("vdt_redeemed"));
    }

    // When the selection changes between the question and save(change), nothing is redeemed, so
    // the invite is not spent.
    void aChangedSelectionBeforeRedeemingSpendsNothing()
    {
        FormWorld world;
        world.hosts = {formDirect(QStringLiteral("https://a.test"), QStringLiteral("A"))};
        world.selected = world.hosts[0].id();
        HostPairingForm form(world.operations(), std::nullopt);
        form.acceptLink(formLink());
        settle(form);
        const HostPairingChange change = *form.proposedChange();
        // Selected elsewhere between the question and the answer.
        world.hosts.append(formDirect(QStringLiteral("https://b.test"), QStringLiteral("B")));
        world.selected = world.hosts.last().id();
        QCoro::waitFor(form.save(change));
        QVERIFY(world.redeemed.isEmpty());
        QVERIFY(world.paired.isEmpty());
    }

    // removeHost reports success, removes the selected host through the operations and emits
    // finished.
    void removalRemovesTheCurrentHostAndCloses()
    {
        FormWorld world;
        const SavedHost edited = formDirect(QStringLiteral("https://a.test"), QStringLiteral("A"));
        world.hosts = {edited};
        world.selected = edited.id();
        HostPairingForm form(world.operations(), edited);
        QSignalSpy finished(&form, &HostPairingForm::finished);
        QVERIFY(form.removeHost());
        QCOMPARE(world.removed, 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(world.hosts.isEmpty());
    }

    // The save plays one result, keyed to its own operation: success once
    // stored, error on a failure; a save that stops at the question or
    // silently for a changed selection plays nothing.
    void theSavePlaysItsResultOnce_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QList<int>>("kinds");
        QTest::newRow("stored") << u"stored"_qs << QList<int>{int(HapticKind::success)};
        QTest::newRow("spent invite") << u"spent"_qs << QList<int>{int(HapticKind::error)};
        QTest::newRow("refused by the workspace") << u"refused"_qs << QList<int>{int(HapticKind::error)};
        QTest::newRow("bad address") << u"address"_qs << QList<int>{int(HapticKind::error)};
        QTest::newRow("asks before switching") << u"question"_qs << QList<int>{};
        QTest::newRow("selection changed") << u"selection"_qs << QList<int>{};
    }
    // SharedHaptics records what is played. The "address" outcome edits a host and saves plain
    // http to another computer, which gives an error.
    void theSavePlaysItsResultOnce()
    {
        QFETCH(QString, outcome);
        QFETCH(QList<int>, kinds);
        SharedHaptics haptics;
        FormWorld world;
        if (outcome == u"refused")
            world.pairFailure = QStringLiteral("这个主机已在账号列表中");
        std::optional<SavedHost> editing;
        if (outcome == u"question" || outcome == u"selection" || outcome == u"address") {
            world.hosts = {formDirect(QStringLiteral("https://a.test"), QStringLiteral("A"))};
            world.selected = world.hosts[0].id();
            if (outcome == u"address")
                editing = world.hosts[0];
        }
        HostPairingForm form(world.operations(), editing);
        if (outcome == u"address") {
            form.setAddress(QStringLiteral("http://b.test"));
            QCoro::waitFor(form.save());
            QVERIFY(form.error());
        } else if (outcome == u"selection") {
            form.acceptLink(formLink());
            settle(form);
            const HostPairingChange change = *form.proposedChange();
            // The selection moves after the question, so save(change) stops silently.
            world.hosts.append(formDirect(QStringLiteral("https://b.test"), QStringLiteral("B")));
            world.selected = world.hosts.last().id();
            QCoro::waitFor(form.save(change));
        } else {
            form.acceptLink(outcome == u"spent" ? formLink(QStringLiteral("vpi_") + QString(42, u'a') + u'z')
                                                : formLink());
            settle(form);
        }
        QList<int> played;
        for (const Haptics::Played &p : haptics.haptics.played())
            played.append(int(p.kind));
        QCOMPARE(played, kinds);
        // A second press after the end is a new operation with its own result.
        if (outcome == u"spent") {
            QCoro::waitFor(form.save());
            QCOMPARE(haptics.haptics.played().size(), 2);
            QVERIFY(haptics.haptics.played()[0].id != haptics.haptics.played()[1].id);
        }
    }

    // A form given an invite shows the invite's host as its address. appeared() starts the save,
    // and with nothing selected it is stored without a question.
    void aFormGivenAnInviteSavesItWhenShown()
    {
        FormWorld world;
        auto invite = RelayInvite::parse(formLink());
        QVERIFY(invite);
        HostPairingForm form(world.operations(), std::nullopt, invite);
        QCOMPARE(form.address(), invite->host().toString());
        form.appeared();
        settle(form);
        QCOMPARE(world.paired.size(), 1);
    }
};

} // namespace testhostpairingform

// Runs without a GUI application; the moc include is needed for the Q_OBJECT classes declared in
// this .cpp.
QTEST_GUILESS_MAIN(testhostpairingform::TestHostPairingForm)
#include "TestHostPairingForm.moc"
