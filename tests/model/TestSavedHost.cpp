/*
 * Tests what a saved host stores and shows. It covers parsing a typed address and token into a
 * Pairing, deciding whether a name looks like a server domain, and choosing host labels and
 * account titles. It also covers the context ID, JSON round trips, and the titles and route
 * choices derived from a relay route table. The helpers build direct hosts and a RelayRouteView
 * whose callbacks return fixed answers, so the route tests reach no relay. init selects the
 * Chinese table, so the expected texts are the source strings until relayTitles switches to
 * English.
 */
#include "TestEnvironment.h"
#include "model/HostAddress.h"
#include "model/HostError.h"
#include "model/RelayRouteView.h"
#include "model/SavedHost.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testsavedhost {

namespace {
// This is the message expected for malformed typed input of any kind; kInvalid is expected only
// for a port out of range.
const QString kFullAddress = QStringLiteral("请输入完整的主机地址，例如 http://razedu-mac.local:43117");
const QString kInvalid = QStringLiteral("主机地址无效");
// These two names are the view's built-in relay hosts. Only they get relay-specific titles; any
// other host gets the generic one.
const QString kMainRelay = QStringLiteral("relay-main.example");
const QString kHongKongRelay = QStringLiteral("relay-hk.example");

RelayChannel channel(const QString &hostID)
{
    // Fixed key bytes make two channels with the same hostID compare equal, which the JSON and
    // route tests rely on.
    return RelayChannel{hostID, QByteArray(16, 'd'), QByteArray(32, 'q'), QByteArray(32, 'r')};
}

// Hosts made here carry no relay channel, so the title and route tests treat them as direct.
SavedHost direct(const QString &address, const QString &alias = {})
{
    SavedHost host;
    host.pairing = Pairing(QUrl(address), QStringLiteral("tok"));
    host.alias = alias;
    return host;
}

// A relay route table with the two built-in relays whose current base for
// every host is `current` and whose next route is `next`.
RelayRouteView routes(std::optional<QUrl> current, std::optional<QUrl> next = std::nullopt)
{
    // Both built-in relays are listed, so a host matching either one, in any case, gets its own
    // title.
    RelayRouteView view;
    view.builtInHosts = {kMainRelay, kHongKongRelay};
    // The callback ignores its arguments, so every channel reports the same base; nullopt stands
    // for no known base.
    view.current = [current](const RelayChannel &, const QUrl &) { return current; };
    // Without a next route, the address stays the paired one. With one, it is routeAddress of that
    // base and the channel's hostID, which for Hong Kong and h1 gives the base followed by /h/h1.
    view.address = [next](const RelayChannel &c, const QUrl &pairedAt, qint64) {
        return next ? RelayRouteView::routeAddress(*next, c.hostID) : pairedAt;
    };
    return view;
}
} // namespace

class TestSavedHost : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // Every expected title and error below is the Chinese source text, so each case starts
        // from the Chinese table.
        m_env->localization().setLanguage(Language::chinese);
    }
    void cleanup() { m_env.reset(); }

    void typedAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address"); // empty: fails
        QTest::addColumn<QString>("error");
        // A bare host gets scheme http and port 43117. Typing the scheme turns the port off, as
        // the next row shows.
        QTest::newRow("bare IPv4 gets the host port") << "192.168.1.20"
                                                      << "http://192.168.1.20:43117"
                                                      << "";
        QTest::newRow("scheme typed: no port added") << "http://192.168.1.20"
                                                     << "http://192.168.1.20"
                                                     << "";
        // Port 80 is the http default and drops out of the encoded URL, while under https the same
        // port stays.
        QTest::newRow("bare with port 80") << "192.168.1.20:80"
                                           << "http://192.168.1.20"
                                           << "";
        // 443 is the https default, and a path that is only a slash is dropped as well.
        QTest::newRow("https default port and slash") << "https://192.168.1.20:443/"
                                                      << "https://192.168.1.20"
                                                      << "";
        QTest::newRow("https keeps port 80") << "https://mac.local:80"
                                             << "https://mac.local:80"
                                             << "";
        QTest::newRow("bare with own port") << "mac.local:8080"
                                            << "http://mac.local:8080"
                                            << "";
        // A colon with nothing after it counts as no port, so the host port 43117 is added.
        QTest::newRow("bare, empty port") << "mac.local:"
                                          << "http://mac.local:43117"
                                          << "";
        // Blanks, tabs and line breaks around the text are trimmed, and the host is lowercased.
        QTest::newRow("host in capitals, blanks around") << " \t MyMac.LOCAL \n"
                                                         << "http://mymac.local:43117"
                                                         << "";
        // An IPv6 literal keeps its brackets and its explicit port.
        QTest::newRow("IPv6 literal") << "[::1]:43117"
                                      << "http://[::1]:43117"
                                      << "";
        QTest::newRow("trailing slash on bare host") << "mac.local/"
                                                     << "http://mac.local:43117"
                                                     << "";
        // Empty and blank input both give kFullAddress, not kInvalid.
        QTest::newRow("empty") << ""
                               << "" << kFullAddress;
        QTest::newRow("blank") << "  \n "
                               << "" << kFullAddress;
        // The scheme must be lowercase http or https; HTTP in capitals fails just like ftp.
        QTest::newRow("scheme in capitals") << "HTTP://mac.local"
                                            << "" << kFullAddress;
        QTest::newRow("other scheme") << "ftp://mac.local"
                                      << "" << kFullAddress;
        // Any path other than a lone slash fails. So does any query or fragment, even an empty
        // one, and any user name or password.
        QTest::newRow("path") << "mac.local/api"
                              << "" << kFullAddress;
        QTest::newRow("path after scheme") << "http://mac.local/x/"
                                           << "" << kFullAddress;
        QTest::newRow("query") << "mac.local?a=1"
                               << "" << kFullAddress;
        QTest::newRow("empty query") << "http://mac.local/?"
                                     << "" << kFullAddress;
        QTest::newRow("empty fragment") << "mac.local#"
                                        << "" << kFullAddress;
        QTest::newRow("user") << "http://me@mac.local"
                              << "" << kFullAddress;
        QTest::newRow("user and password") << "me:pw@mac.local"
                                           << "" << kFullAddress;
        QTest::newRow("no host") << "http://:43117"
                                 << "" << kFullAddress;
        QTest::newRow("space in host") << "my mac.local"
                                       << "" << kFullAddress;
        QTest::newRow("port not a number") << "mac.local:http"
                                           << "" << kFullAddress;
        // This is the only row that gives kInvalid: the text has the right shape but the port
        // number is out of range.
        QTest::newRow("port out of range") << "mac.local:99999"
                                           << "" << kInvalid;
    }
    void typedAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        QFETCH(QString, error);
        try {
            // Success must meet a row that has an address, and a throw a row that has none. The
            // two QVERIFY2 calls print what came back when the row expected the other outcome.
            const Pairing pairing = hostaddress::pairing(typed, QStringLiteral("tok"));
            QVERIFY2(!address.isEmpty(), qPrintable(pairing.address.toString()));
            // The expected addresses are compared in fully encoded form, exactly as the strings in
            // the rows are spelled.
            QCOMPARE(pairing.address.toString(QUrl::FullyEncoded), address);
            QVERIFY(!pairing.relay);
        } catch (const HostError &e) {
            // A parse failure carries no status code and is not marked temporarily unreachable.
            QVERIFY2(address.isEmpty(), qPrintable(e.message()));
            QCOMPARE(e.message(), error);
            QVERIFY(!e.statusCode());
            QVERIFY(!e.temporarilyUnreachable());
        }
    }

    void typedToken_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("token");
        // Blanks and line breaks are dropped only at the ends; the space inside the token stays.
        QTest::newRow("blanks and line breaks dropped") << " \n abc def \r\n"
                                                        << "abc def";
        // An empty or blank token is accepted as empty, not rejected like an empty address.
        QTest::newRow("empty accepted") << ""
                                        << "";
        QTest::newRow("blank accepted as empty") << "  "
                                                 << "";
    }
    void typedToken()
    {
        QFETCH(QString, typed);
        QFETCH(QString, token);
        // The address is fixed and valid, so only the token varies from row to row.
        QCOMPARE(hostaddress::pairing(QStringLiteral("mac.local"), typed).token, token);
    }

    void serverDomain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("domain");
        // A dotted IPv4 address counts as a domain.
        QTest::newRow("IPv4") << "192.168.1.20" << true;
        // Three labels count and two do not. An empty label, a trailing dot, an underscore or a
        // non-ASCII letter makes the name fail, as does a name without dots.
        QTest::newRow("three labels") << "build-01.corp.example" << true;
        QTest::newRow("two labels") << "mac.local" << false;
        QTest::newRow("empty label") << "a..b" << false;
        QTest::newRow("trailing dot") << "a.b.c." << false;
        QTest::newRow("underscore") << "a_b.c.d" << false;
        QTest::newRow("non-ASCII letter") << "büro.corp.example" << false;
        QTest::newRow("no dots") << "studio" << false;
    }
    void serverDomain()
    {
        QFETCH(QString, text);
        QFETCH(bool, domain);
        QCOMPARE(SavedHost::serverDomain(text), domain);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("computer"); // "-": absent
        QTest::addColumn<QString>("identity"); // "-": absent
        QTest::addColumn<QString>("hostLabel");
        QTest::addColumn<QString>("accountTitle");
        // This is the fallback label used when neither alias nor computer name is usable; labels
        // expects displayName to be absent exactly then.
        const QString remote = QStringLiteral("远程主机");
        // A usable alias is trimmed and used both as the host label and as the account title.
        QTest::newRow("readable alias, trimmed") << "http://10.0.0.2:43117"
                                                 << "  Studio "
                                                 << "-"
                                                 << "-"
                                                 << "Studio"
                                                 << "Studio";
        // An alias that only repeats the address's host, ignoring case, is passed over in favour
        // of the computer name.
        QTest::newRow("alias equal to host, any case") << "http://studio.local:43117"
                                                       << "STUDIO.local"
                                                       << "Mac mini"
                                                       << "-"
                                                       << "Mac mini"
                                                       << "Mac mini";
        // An alias that has a scheme, is an IPv4 address, or is a server domain once the slashes
        // around it are removed is not usable. A blank alias is not usable either, and each such
        // case falls back to the remote label.
        QTest::newRow("alias with a scheme") << "http://10.0.0.2"
                                             << "http://10.0.0.2"
                                             << "-"
                                             << "-" << remote << remote;
        QTest::newRow("alias an IPv4 address") << "http://mac.local"
                                               << "10.0.0.9"
                                               << "-"
                                               << "-" << remote << remote;
        QTest::newRow("alias of slashes and domain") << "http://mac.local"
                                                     << "/build.corp.example/"
                                                     << "-"
                                                     << "-" << remote << remote;
        QTest::newRow("blank alias") << "http://mac.local"
                                     << "   "
                                     << "-"
                                     << "-" << remote << remote;
        // A computer name equal to the host is still shown, unlike an alias that merely repeats
        // the host.
        QTest::newRow("computer name equal to host is shown") << "http://studio.local"
                                                              << ""
                                                              << "studio.local"
                                                              << "-"
                                                              << "studio.local"
                                                              << "studio.local";
        // A computer name that is a server domain is not shown, so the fallback label is used.
        QTest::newRow("computer name that is a domain") << "http://mac.local"
                                                        << ""
                                                        << "mac.corp.example"
                                                        << "-" << remote << remote;
        // An identity that differs from the label is appended to the account title after a middle
        // dot, while the host label stays unchanged.
        QTest::newRow("identity differs from alias") << "http://mac.local"
                                                     << "Studio"
                                                     << "-"
                                                     << "me@example.com"
                                                     << "Studio"
                                                     << "Studio · me@example.com";
        // The identity is trimmed before the comparison, so " Studio " counts as equal to the
        // alias and is not repeated.
        QTest::newRow("identity equal to alias") << "http://mac.local"
                                                 << "Studio"
                                                 << "-"
                                                 << " Studio "
                                                 << "Studio"
                                                 << "Studio";
        // With no usable name, the account title is the identity alone while the host label stays
        // the fallback.
        QTest::newRow("identity without names") << "http://mac.local"
                                                << ""
                                                << "-"
                                                << "me@example.com" << remote << "me@example.com";
        // An identity equal to the address's host, ignoring case, is left out of the title.
        QTest::newRow("identity equal to host not shown") << "http://mac.local"
                                                          << "Studio"
                                                          << "-"
                                                          << "MAC.local"
                                                          << "Studio"
                                                          << "Studio";
        QTest::newRow("identity with computer name") << "http://mac.local"
                                                     << ""
                                                     << "Mac mini"
                                                     << "me@example.com"
                                                     << "Mac mini"
                                                     << "Mac mini · me@example.com";
    }
    void labels()
    {
        QFETCH(QString, address);
        QFETCH(QString, alias);
        QFETCH(QString, computer);
        QFETCH(QString, identity);
        QFETCH(QString, hostLabel);
        QFETCH(QString, accountTitle);
        SavedHost host = direct(address, alias);
        if (computer != u"-")
            host.computerName = computer;
        if (identity != u"-")
            host.identity = identity;
        QCOMPARE(host.hostLabel(), hostLabel);
        QCOMPARE(host.accountTitle(), accountTitle);
        // displayName exists exactly when the host label is not the fallback text.
        QCOMPARE(host.displayName().has_value(), hostLabel != QStringLiteral("远程主机"));
    }

    void contextID()
    {
        // With no account set, id and contextID are both the address as typed.
        SavedHost host = direct(QStringLiteral("http://10.0.0.2:43117"));
        QCOMPARE(host.id(), QStringLiteral("http://10.0.0.2:43117"));
        QCOMPARE(host.contextID(), QStringLiteral("http://10.0.0.2:43117"));
        host.cliAccountID = QStringLiteral("acc-1");
        QCOMPARE(host.contextID(), QStringLiteral("http://10.0.0.2:43117#acc-1"));
        host.cliAccountID = QString();
        // An empty account ID differs from none: the # separator is still written, with nothing
        // after it.
        QCOMPARE(host.contextID(), QStringLiteral("http://10.0.0.2:43117#"));
    }

    void json()
    {
        SavedHost host = direct(QStringLiteral("http://10.0.0.2:43117"), QStringLiteral("Studio"));
        QJsonObject encoded = host.toJson();
        // A direct host with an alias writes only these two keys, because unset optional members
        // write nothing.
        QCOMPARE(encoded.keys(), (QStringList{QStringLiteral("alias"), QStringLiteral("pairing")}));
        QCOMPARE(SavedHost::fromJson(JsonReader(encoded)), host);

        host.pairing = Pairing::relayed(QUrl(QStringLiteral("https://relay-main.example/h/h1")),
                                        QStringLiteral("t"), channel(QStringLiteral("h1")));
        host.identity = QStringLiteral("me@example.com");
        host.cliAccountID = QStringLiteral("acc-1");
        host.computerName = QStringLiteral("Mac mini");
        // The round trip also holds with a relay pairing and every optional member set.
        QCOMPARE(SavedHost::fromJson(JsonReader(host.toJson())), host);

        encoded.remove(QStringLiteral("alias"));
        // alias is required, so removing it makes decoding throw.
        QVERIFY_THROWS_EXCEPTION(DecodingError, SavedHost::fromJson(JsonReader(encoded)));
        // pairing is required too. An optional member of the wrong type, such as a numeric
        // identity, throws as well rather than being skipped.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<SavedHost>(R"({"alias":"a"})"));
        QVERIFY_THROWS_EXCEPTION(
            DecodingError,
            decodeJson<SavedHost>(
                R"({"alias":"a","identity":3,"pairing":{"address":"http:\/\/a","token":"t"}})"));
    }

    void transportTitles_data()
    {
        QTest::addColumn<QString>("current"); // relay base in use; empty: none known
        QTest::addColumn<QString>("title");
        // A built-in relay gets its own name after the shared prefix. The host name is matched
        // without regard to case, as the capitals row shows.
        QTest::newRow("main relay") << "https://relay-main.example"
                                    << "自动 · Cloudflare";
        QTest::newRow("host name in capitals") << "https://RELAY-HK.example"
                                               << "自动 · 香港";
        // A base outside the built-in list, or no base at all, gets the generic encrypted-relay
        // title.
        QTest::newRow("relay from a configured list") << "https://relay.other.example"
                                                      << "自动 · 加密中继";
        QTest::newRow("no relay known") << ""
                                        << "自动 · 加密中继";
    }
    void transportTitles()
    {
        QFETCH(QString, current);
        QFETCH(QString, title);
        const RelayRouteView table =
            routes(current.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(current)));
        const Pairing relayed = Pairing::relayed(QUrl(QStringLiteral("https://relay-main.example/h/h1")),
                                                 QStringLiteral("t"), channel(QStringLiteral("h1")));
        QCOMPARE(hostaddress::transportTitle(relayed, table), title);
        // A direct pairing gets the direct title whatever the table reports.
        QCOMPARE(
            hostaddress::transportTitle(Pairing(QUrl(QStringLiteral("http://mac.local")), QString()), table),
            QStringLiteral("直连"));
        // A view that knows no relay names none.
        QCOMPARE(hostaddress::transportTitle(relayed, RelayRouteView()), QStringLiteral("自动 · 加密中继"));
    }

    void relayTitles()
    {
        const RelayRouteView table = routes(std::nullopt);
        // Each built-in relay has a full and a short title. A missing or unknown host gets the
        // generic title for both.
        QCOMPARE(hostaddress::relayTitle(kMainRelay, table), QStringLiteral("Cloudflare 中继"));
        QCOMPARE(hostaddress::relayShortTitle(kMainRelay, table), QStringLiteral("Cloudflare"));
        QCOMPARE(hostaddress::relayTitle(kHongKongRelay, table), QStringLiteral("香港中继"));
        QCOMPARE(hostaddress::relayShortTitle(kHongKongRelay, table), QStringLiteral("香港"));
        QCOMPARE(hostaddress::relayTitle(std::nullopt, table), QStringLiteral("加密中继"));
        QCOMPARE(hostaddress::relayShortTitle(QStringLiteral("relay.other.example"), table),
                 QStringLiteral("加密中继"));
        // Only the view's built-in relays get a title of their own.
        QCOMPARE(hostaddress::relayTitle(kMainRelay, RelayRouteView()), QStringLiteral("加密中继"));
        // Translated titles exist for the English table.
        m_env->localization().setLanguage(Language::english);
        // The English table translates the Hong Kong title, while the main relay's short title
        // reads the same in both languages.
        QVERIFY(hostaddress::relayTitle(kHongKongRelay, table) != QStringLiteral("香港中继"));
        QCOMPARE(hostaddress::relayShortTitle(kMainRelay, table), QStringLiteral("Cloudflare"));
    }

    void routeChoices()
    {
        const QUrl main(QStringLiteral("https://relay-main.example"));
        const QUrl hongKong(QStringLiteral("https://relay-hk.example"));
        SavedHost relayed;
        relayed.pairing = Pairing::relayed(QUrl(QStringLiteral("https://relay-main.example/h/h1")),
                                           QStringLiteral("t"), channel(QStringLiteral("h1")));
        // The table reports main as the current base and sends new addresses through Hong Kong.
        const RelayRouteView table = routes(main, hongKong);

        // No chosen base means the automatic choice: its id is the paired address, it has no
        // address of its own, it is titled like transportTitle, and it is in use.
        const RouteChoice automatic{relayed, std::nullopt};
        QCOMPARE(automatic.id(), QStringLiteral("https://relay-main.example/h/h1"));
        QCOMPARE(automatic.title(table), QStringLiteral("自动 · Cloudflare"));
        QVERIFY(!automatic.address());
        QVERIFY(automatic.inUse(table));

        const RouteChoice viaHongKong{relayed, hongKong};
        // A chosen base appends "|" and its URL to the id, so each relay gives the same host a
        // distinct choice.
        QCOMPARE(viaHongKong.id(),
                 QStringLiteral("https://relay-main.example/h/h1|https://relay-hk.example"));
        QCOMPARE(viaHongKong.title(table), QStringLiteral("香港中继"));
        // The address is the chosen base followed by /h/ and the channel's hostID.
        QCOMPARE(viaHongKong.address(), QUrl(QStringLiteral("https://relay-hk.example/h/h1")));
        QVERIFY(viaHongKong.inUse(table)); // the table now routes through Hong Kong

        const RouteChoice viaMain{relayed, main};
        QCOMPARE(viaMain.address(), QUrl(QStringLiteral("https://relay-main.example/h/h1")));
        // Main is the reported current base, yet this choice is not in use, because the table's
        // next address goes through Hong Kong.
        QVERIFY(!viaMain.inUse(table));

        // A direct host has no relay route: every choice of it is in use.
        const RouteChoice directChoice{direct(QStringLiteral("http://mac.local")), main};
        // A direct host yields no address for any chosen base, but its title still names the
        // chosen relay.
        QVERIFY(!directChoice.address());
        QVERIFY(directChoice.inUse(table));
        QCOMPARE(directChoice.title(table), QStringLiteral("Cloudflare 中继"));
    }
};

} // namespace testsavedhost

QTEST_GUILESS_MAIN(testsavedhost::TestSavedHost)
#include "TestSavedHost.moc"
