// The rules of the saved hosts: which accounts may be chosen, the next book
// for selecting, choosing an account, removing and pairing, and each refusal.

#include "model/HostError.h"
#include "text/Localization.h"
#include "workspace/HostChoice.h"

#include <QtTest>

namespace testhostchoice {

namespace {
// Refusal text for a choice made against an outdated view of the book; tests pass it through L
// before comparing it with a HostError message.
const QString stale = QStringLiteral("账号列表已更新，请重试");
// Refusal text for pairing an address that another saved entry already uses.
const QString known = QStringLiteral("这个主机已在账号列表中");

Pairing pairingOf(const QString &name)
{
    // Each name gets its own address and token, so "a" and "a#a2" share one pairing and differ
    // only in their binding.
    return Pairing(QUrl(QStringLiteral("http://%1.test:4000").arg(name)), QStringLiteral("token-") + name);
}

// Hosts are written "name" or "name#account" for one bound to an account.
SavedHost host(const QString &written)
{
    const QStringList parts = written.split(u'#');
    SavedHost made;
    made.pairing = pairingOf(parts.first());
    // Alias and identity are fixed from the name, so a saved entry differs from one that paired()
    // builds from a host's answer.
    made.alias = parts.first().toUpper();
    made.identity = parts.first() + QStringLiteral("@old");
    // The part after '#' becomes the account binding; without it cliAccountID stays unset.
    if (parts.size() > 1)
        made.cliAccountID = parts.at(1);
    return made;
}

HostBook book(const QStringList &hosts, const QString &selected = QString())
{
    HostBook made;
    for (const QString &written : hosts)
        made.hosts.append(host(written));
    if (!selected.isEmpty())
        made.selected = host(selected).id();
    return made;
}

Account account(const QString &id, std::optional<QString> email = std::nullopt, bool demo = false,
                bool disabled = false)
{
    Account made;
    made.id = id;
    made.label = QStringLiteral("label ") + id;
    made.email = std::move(email);
    made.demo = demo;
    // disabled is written only when true; otherwise it keeps its default.
    if (disabled)
        made.disabled = true;
    return made;
}

// a1 is the host's current account; a2 has an email, a3 has none; d is a
// demo account and x a disabled one.
HostInfo hostInfo(bool gateway = true)
{
    HostInfo made;
    made.hostName = QStringLiteral("studio");
    made.currentAccountId = QStringLiteral("a1");
    made.accountGateway = gateway;
    // accounts() returns the offered accounts in this order, less d and x.
    made.accounts = QList<Account>{account("a1", "one@mail"), account("a2", "two@mail"), account("a3"),
                                   account("d", "demo@mail", true), account("x", "off@mail", false, true)};
    return made;
}

QStringList ids(const QList<Account> &accounts)
{
    QStringList listed;
    for (const Account &a : accounts)
        listed << a.id;
    return listed;
}

// The text of the HostError that `run` throws; empty when it throws none.
template <typename F> QString refusalOf(F run)
{
    try {
        run();
    } catch (const HostError &error) {
        return error.message();
    }
    return QString();
}

QString localized(const QString &text)
{
    // An empty text means no refusal and stays empty; any other is looked up through L so it
    // matches the localized message.
    return text.isEmpty() ? text : L(text.toUtf8().constData());
}
} // namespace

class TestHostChoice : public QObject
{
    Q_OBJECT

private slots:
    // Only the host's current account without a gateway; never a demo or a
    // disabled one; nothing without an answer from the host.
    void accounts_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<QStringList>("expected");
        // Through a gateway every listed account is offered except the demo d and the disabled x;
        // without one only the current a1; without host info nothing.
        QTest::newRow("through a gateway") << true << true << QStringList{"a1", "a2", "a3"};
        QTest::newRow("without a gateway") << true << false << QStringList{"a1"};
        QTest::newRow("nothing known of the host") << false << true << QStringList{};
    }
    void accounts()
    {
        QFETCH(bool, known);
        QFETCH(bool, gateway);
        QFETCH(QStringList, expected);
        const HostBook saved = book({"a"});
        const std::optional<HostInfo> info = known ? std::optional(hostInfo(gateway)) : std::nullopt;
        QCOMPARE(ids(HostChoice(saved, info).accounts()), expected);
    }

    void accountsWithoutAList()
    {
        const HostBook saved = book({"a"});
        std::optional<HostInfo> info = hostInfo();
        // currentAccountId still names a1, but with no account list neither the offer nor the
        // chosen account can include it.
        info->accounts.reset();
        QVERIFY(HostChoice(saved, info).accounts().isEmpty());
        QVERIFY(!HostChoice(saved, info).account());
    }

    // The current entry's binding wins over the host's current account; a
    // binding to an account the host no longer lists chooses none.
    void chosenAccount_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unbound entry") << QStringList{"a"} << "a" << true << "a1";
        // The entry's binding a3 overrides the host's current a1.
        QTest::newRow("bound entry") << QStringList{"a#a3"} << "a#a3" << true << "a3";
        // A binding is honoured only if accounts() offers it, and the demo d never is, so nothing
        // is chosen rather than falling back to a1.
        QTest::newRow("bound to a demo account") << QStringList{"a#d"} << "a#d" << true << "";
        // Without a gateway only a1 is offered, so the binding to a2 finds nothing.
        QTest::newRow("bound, but no gateway") << QStringList{"a#a2"} << "a#a2" << false << "";
        // With no selection the first entry is current, and its binding a2 decides.
        QTest::newRow("the first entry when none is selected")
            << QStringList{"a#a2", "b"} << "" << true << "a2";
        // No entry means no binding, so the host's current a1 is chosen.
        QTest::newRow("an empty book") << QStringList{} << "" << true << "a1";
    }
    void chosenAccount()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, selected);
        QFETCH(bool, gateway);
        QFETCH(QString, expected);
        const HostBook saved = book(hosts, selected);
        const std::optional<HostInfo> info = hostInfo(gateway);
        const auto chosen = HostChoice(saved, info).account();
        // An empty string stands for no account chosen.
        QCOMPARE(chosen ? chosen->id : QString(), expected);
    }

    // Selecting: the current entry needs nothing; anything else must still
    // be in the book exactly as the user saw it.
    void selecting_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("refusal");
        // Choosing another saved entry exactly as saved is allowed and is not current.
        QTest::newRow("another entry") << QStringList{"a", "b"} << "a"
                                       << "b" << false << "";
        QTest::newRow("the selected entry") << QStringList{"a", "b"} << "b"
                                            << "b" << true << "";
        // With no selection the first entry counts as current.
        QTest::newRow("the first entry when none is selected") << QStringList{"a", "b"} << ""
                                                               << "a" << true << "";
        // isCurrent is true although the binding differs from the saved "a", yet checkSelectable
        // refuses it because no saved entry equals it.
        QTest::newRow("the current host under another account") << QStringList{"a", "b"} << "a"
                                                                << "a#a2" << true << stale;
        QTest::newRow("an unknown host") << QStringList{"a", "b"} << "a"
                                         << "c" << false << stale;
        // The book now holds b bound to a2, so the unbound b the user saw is outdated.
        QTest::newRow("an entry that changed since") << QStringList{"a", "b#a2"} << "a"
                                                     << "b" << false << stale;
        // An empty book has no current entry and nothing to select, so any choice is refused.
        QTest::newRow("an empty book") << QStringList{} << ""
                                       << "a" << false << stale;
    }
    void selecting()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, selected);
        QFETCH(QString, chosen);
        QFETCH(bool, current);
        QFETCH(QString, refusal);
        const HostBook saved = book(hosts, selected);
        // No host info is needed: selecting depends on the book alone.
        const std::optional<HostInfo> info;
        const HostChoice choice(saved, info);
        QCOMPARE(choice.isCurrent(host(chosen)), current);
        QCOMPARE(refusalOf([&] { choice.checkSelectable(host(chosen)); }), localized(refusal));
        if (refusal.isEmpty()) {
            // A selectable choice yields the same book with only selected moved to its id.
            HostBook expected = saved;
            expected.selected = host(chosen).id();
            QCOMPARE(choice.selecting(host(chosen)), expected);
        }
    }

    // Choosing an account for a host: the binding and the name the entry
    // shows, or no new book when it is the chosen account already.
    void choosingAccount_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("accountID");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("binding"); // empty: none
        QTest::addColumn<QString>("identity");
        QTest::newRow("another account, named by its email") << QStringList{"a", "b"} << "a"
                                                             << "a2" << true << "a2"
                                                             << "two@mail";
        // a3 has no email, so its label names the entry.
        QTest::newRow("an account without email is named by its label") << QStringList{"a", "b"} << "a"
                                                                        << "a3" << true << "a3"
                                                                        << "label a3";
        // Choosing the host's own current account removes the binding rather than binding to a1.
        QTest::newRow("the host's current account drops the binding") << QStringList{"a#a2", "b"} << "a#a2"
                                                                      << "a1" << true << ""
                                                                      << "one@mail";
        QTest::newRow("another bound account") << QStringList{"a#a2"} << "a#a2"
                                               << "a3" << true << "a3"
                                               << "label a3";
        // An unbound entry already uses a1, so nothing changes and no book is returned.
        QTest::newRow("the chosen account already") << QStringList{"a"} << "a"
                                                    << "a1" << false << ""
                                                    << "";
        // The entry is already bound to a3, so choosing a3 again changes nothing.
        QTest::newRow("the bound account already") << QStringList{"a#a3", "b"} << "a#a3"
                                                   << "a3" << false << ""
                                                   << "";
    }
    void choosingAccount()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, target);
        QFETCH(QString, accountID);
        QFETCH(bool, changes);
        QFETCH(QString, binding);
        QFETCH(QString, identity);
        // The target is always the selected first entry, so the expected book differs from the
        // saved one only in hosts[0].
        const HostBook saved = book(hosts, hosts.first());
        const std::optional<HostInfo> info = hostInfo();
        const auto next = HostChoice(saved, info).choosingAccount(accountID, host(target));
        QCOMPARE(next.has_value(), changes);
        if (!changes)
            return;
        HostBook expected = saved;
        // An empty binding column means cliAccountID is expected unset.
        expected.hosts[0].cliAccountID = binding.isEmpty() ? std::nullopt : std::optional(binding);
        expected.hosts[0].identity = identity;
        QCOMPARE(*next, expected);
    }

    // Every stale choice is refused alike, before a choice that would change
    // nothing is recognised.
    void choosingAccountRefused_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("accountID");
        // a1 would change nothing for the unbound current entry, but without host info the choice
        // is refused first.
        QTest::newRow("nothing known of the host") << false << "a"
                                                   << "a1";
        QTest::newRow("a host that is not the current one") << true << "b"
                                                            << "a1";
        // The book holds "a" unbound, so a target bound to a2 is outdated even though it names the
        // current host.
        QTest::newRow("the current host under another binding") << true << "a#a2"
                                                                << "a1";
        QTest::newRow("an unknown host") << true << "c"
                                         << "a2";
        // zz is not among the offered accounts, and neither are d and x below, so all three are
        // refused with the same text as the outdated entries.
        QTest::newRow("an account the host does not list") << true << "a"
                                                           << "zz";
        QTest::newRow("a demo account") << true << "a"
                                        << "d";
        QTest::newRow("a disabled account") << true << "a"
                                            << "x";
    }
    void choosingAccountRefused()
    {
        QFETCH(bool, known);
        QFETCH(QString, target);
        QFETCH(QString, accountID);
        const HostBook saved = book({"a", "b"}, "a");
        const std::optional<HostInfo> info = known ? std::optional(hostInfo()) : std::nullopt;
        // Every row expects the one outdated-choice message, whatever made the choice invalid.
        QCOMPARE(refusalOf([&] { HostChoice(saved, info).choosingAccount(accountID, host(target)); }),
                 L("账号列表已更新，请重试"));
    }

    void choosingAccountInAnEmptyBook()
    {
        const HostBook saved;
        const std::optional<HostInfo> info = hostInfo();
        // With no entries nothing is current, so even a choice of a1 is refused.
        QCOMPARE(refusalOf([&] { HostChoice(saved, info).choosingAccount("a1", host("a")); }),
                 L("账号列表已更新，请重试"));
    }

    // Removing hosts keeps the current one selected; every entry of a named
    // host goes, whatever account it is bound to.
    void without_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("one other host")
            << QStringList{"a", "b", "c"} << "b" << QStringList{"c"} << QStringList{"a", "b"} << "";
        // Naming b removes both of its entries, bound to a2 and to a3, while the selected c stays
        // current.
        QTest::newRow("every pairing of a host, the current one not first")
            << QStringList{"a", "b#a2", "c", "b#a3"} << "c" << QStringList{"b"} << QStringList{"a", "c"}
            << "";
        // A name absent from the book is ignored, not refused.
        QTest::newRow("an unknown host")
            << QStringList{"a", "b"} << "a" << QStringList{"z"} << QStringList{"a", "b"} << "";
        // With no selection a is current, so removing b is allowed and a stays.
        QTest::newRow("nothing selected keeps the first")
            << QStringList{"a", "b"} << "" << QStringList{"b"} << QStringList{"a"} << "";
        // Any removal that includes the current host is refused, even alongside other hosts.
        QTest::newRow("the current host")
            << QStringList{"a", "b"} << "b" << QStringList{"a", "b"} << QStringList{} << stale;
        QTest::newRow("the only host")
            << QStringList{"a"} << "a" << QStringList{"a"} << QStringList{} << stale;
        // An empty book has no current host, so every removal is refused.
        QTest::newRow("an empty book") << QStringList{} << "" << QStringList{"a"} << QStringList{} << stale;
    }
    void without()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, selected);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, left);
        QFETCH(QString, refusal);
        const HostBook saved = book(hosts, selected);
        const std::optional<HostInfo> info;
        QList<SavedHost> gone;
        for (const QString &written : removed)
            gone.append(host(written));
        QCOMPARE(refusalOf([&] { HostChoice(saved, info).without(gone); }), localized(refusal));
        if (!refusal.isEmpty())
            return;
        HostBook expected = book(left);
        // The result names its selection explicitly: saved.current() is the first entry when none
        // was selected, and the expected book selects it.
        expected.selected = saved.current()->id();
        QCOMPARE(HostChoice(saved, info).without(gone), expected);
    }

    void withoutNothingKeepsTheBook()
    {
        const HostBook saved = book({"a", "b"}, "b");
        const std::optional<HostInfo> info;
        // Removing nothing returns the saved book unchanged, selection included.
        QCOMPARE(HostChoice(saved, info).without({}), saved);
    }

    // Removing the current host selects the first one left.
    void withoutCurrent_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("the middle one") << QStringList{"a", "b", "c"} << "b" << QStringList{"a", "c"};
        QTest::newRow("the first one") << QStringList{"a", "b", "c"} << "a" << QStringList{"b", "c"};
        QTest::newRow("nothing selected removes the first")
            << QStringList{"a", "b"} << "" << QStringList{"b"};
        // Both entries of host a go, whatever their binding, leaving b to be selected.
        QTest::newRow("every pairing of the current host")
            << QStringList{"a#a2", "b", "a#a3"} << "a#a2" << QStringList{"b"};
        QTest::newRow("the only host") << QStringList{"a"} << "a" << QStringList{};
        // Unlike without(), removing the current host from an empty book is not refused; the
        // result is an empty book with no selection.
        QTest::newRow("an empty book") << QStringList{} << "" << QStringList{};
    }
    void withoutCurrent()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, selected);
        QFETCH(QStringList, left);
        const HostBook saved = book(hosts, selected);
        const std::optional<HostInfo> info = hostInfo();
        // The first entry left is selected; nothing left means no selection.
        const HostBook expected = book(left, left.isEmpty() ? QString() : left.first());
        QCOMPARE(HostChoice(saved, info).withoutCurrent(), expected);
    }

    // An address already saved may be paired again only by editing that entry.
    void checkPairable_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("editing"); // empty: a new pairing
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a new address") << "c"
                                       << ""
                                       << "";
        // A new address is accepted whether or not an entry is being edited.
        QTest::newRow("a new address while editing") << "c"
                                                     << "a"
                                                     << "";
        QTest::newRow("a saved address") << "a"
                                         << "" << known;
        // Pairing the edited entry again at its own address is allowed.
        QTest::newRow("the edited entry's address") << "a"
                                                    << "a"
                                                    << "";
        // Editing a does not allow taking over b's address.
        QTest::newRow("another entry's address") << "b"
                                                 << "a" << known;
    }
    void checkPairable()
    {
        QFETCH(QString, address);
        QFETCH(QString, editing);
        QFETCH(QString, refusal);
        const HostBook saved = book({"a", "b"}, "a");
        const std::optional<HostInfo> info;
        const std::optional<SavedHost> edited =
            editing.isEmpty() ? std::nullopt : std::optional(host(editing));
        QCOMPARE(refusalOf([&] { HostChoice(saved, info).checkPairable(pairingOf(address), edited); }),
                 localized(refusal));
    }

    void pairingAnEmptyBook()
    {
        const HostBook saved;
        const std::optional<HostInfo> info;
        // With no saved entries no address can clash, so nothing is refused.
        QCOMPARE(refusalOf([&] { HostChoice(saved, info).checkPairable(pairingOf("a"), std::nullopt); }),
                 QString());
    }

    // The paired entry: named by the host's current account, else the host;
    // an edited entry keeps its binding only through a gateway that still
    // lists the bound account; it replaces the edited entry in place.
    void paired_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("editing");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<QString>("currentEmail"); // empty: none
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("identity");
        QTest::newRow("a new host") << "c"
                                    << "" << true << "one@mail" << QStringList{"a", "b", "c"} << ""
                                    << "one@mail";
        // When the current account has no email, the host name names the entry.
        QTest::newRow("a host whose account has no email")
            << "c"
            << "" << true << "" << QStringList{"a", "b", "c"} << ""
            << "studio";
        // The edited a#a3 replaces the saved unbound "a" in its place, so the match ignores the
        // binding; a3 is still offered through the gateway, so it stays bound and its label names
        // the entry.
        QTest::newRow("an edited entry keeps its binding")
            << "a"
            << "a#a3" << true << "one@mail" << QStringList{"a", "b"} << "a3"
            << "label a3";
        // Without a gateway a3 is no longer offered, so the binding is dropped and the current
        // account's email names the entry.
        QTest::newRow("an edited entry without a gateway loses it")
            << "a"
            << "a#a3" << false << "one@mail" << QStringList{"a", "b"} << ""
            << "one@mail";
        QTest::newRow("a binding the host no longer lists is dropped")
            << "a"
            << "a#gone" << true << "one@mail" << QStringList{"a", "b"} << ""
            << "one@mail";
        // The edited b is replaced in place by the new address c and loses its binding a2.
        QTest::newRow("an edited entry moved to a new address")
            << "c"
            << "b#a2" << true << "one@mail" << QStringList{"a", "c"} << ""
            << "one@mail";
        // z is not in the book, so c is appended as a new entry.
        QTest::newRow("editing an entry that left the book is a new one")
            << "c"
            << "z" << true << "one@mail" << QStringList{"a", "b", "c"} << ""
            << "one@mail";
    }
    void paired()
    {
        QFETCH(QString, address);
        QFETCH(QString, editing);
        QFETCH(bool, gateway);
        QFETCH(QString, currentEmail);
        QFETCH(QStringList, order);
        QFETCH(QString, binding);
        QFETCH(QString, identity);
        const HostBook saved = book({"a", "b"}, "b");
        // No stored host info: paired takes the freshly fetched answer as its last argument.
        const std::optional<HostInfo> info;
        // Account 0 is the current a1; an empty column removes its email so the identity falls
        // back to the host name.
        HostInfo fetched = hostInfo(gateway);
        (*fetched.accounts)[0].email = currentEmail.isEmpty() ? std::nullopt : std::optional(currentEmail);
        const std::optional<SavedHost> edited =
            editing.isEmpty() ? std::nullopt : std::optional(host(editing));
        const HostBook next =
            HostChoice(saved, info).paired(pairingOf(address), QStringLiteral("  Studio  "), edited, fetched);

        SavedHost expectedHost;
        expectedHost.pairing = pairingOf(address);
        // The given name is trimmed into the alias, and the host's reported name becomes
        // computerName.
        expectedHost.alias = QStringLiteral("Studio");
        expectedHost.identity = identity;
        expectedHost.computerName = QStringLiteral("studio");
        if (!binding.isEmpty())
            expectedHost.cliAccountID = binding;
        HostBook expected;
        for (const QString &name : order)
            expected.hosts.append(name == address ? expectedHost : host(name));
        // The paired entry becomes the selection, replacing the saved b.
        expected.selected = expectedHost.id();
        QCOMPARE(next, expected);
    }

    // The host must name a current CLI account of its own.
    void pairedRefused_data()
    {
        QTest::addColumn<QString>("current"); // empty: none named
        QTest::addColumn<bool>("listed");
        // Each row breaks one condition; all are refused with the same message and none yields a
        // book.
        QTest::newRow("no current account") << "" << true;
        QTest::newRow("no account list") << "a1" << false;
        QTest::newRow("a current account it does not list") << "zz" << true;
        // The demo d is listed, yet it is still refused as the current account.
        QTest::newRow("a demo account") << "d" << true;
    }
    void pairedRefused()
    {
        QFETCH(QString, current);
        QFETCH(bool, listed);
        const HostBook saved = book({"a"}, "a");
        const std::optional<HostInfo> info;
        HostInfo fetched = hostInfo();
        // An empty column unsets currentAccountId.
        fetched.currentAccountId = current.isEmpty() ? std::nullopt : std::optional(current);
        if (!listed)
            fetched.accounts.reset();
        QCOMPARE(refusalOf([&] {
                     HostChoice(saved, info).paired(pairingOf("c"), QString(), std::nullopt, fetched);
                 }),
                 L("主机没有返回当前 CLI 账号"));
    }
};

} // namespace testhostchoice

QTEST_GUILESS_MAIN(testhostchoice::TestHostChoice)
#include "TestHostChoice.moc"
