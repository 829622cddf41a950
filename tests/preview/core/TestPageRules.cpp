/*
 * Pins the preview's page rules as plain functions, with no host or browser running. It covers the
 * offline egress texts (content-blocker rules, content security policy, injected scripts and
 * response headers) and which addresses are refused offline. It also covers how a reported refusal
 * reduces to a host, the first-host latch, the private-scheme page address with its request
 * checks, asset-name checks, reply acceptance and the full navigation decision table. Each
 * data-driven check pairs a `_data` slot that fills a table with a slot that fetches one row and
 * compares, and QtTest runs every row as its own case.
 */
#include "preview/core/PageRules.h"

#include <QTest>

namespace testpagerules {

using pagenavigation::Action;
using pagenavigation::Decision;
using pagenavigation::Frame;
using pagenavigation::Page;

namespace {
// Fixed entry address shared by the page, start and navigation checks. Rows that must count as the
// same page build their URLs from its host. The start check's variant with a different host proves
// that the host takes part in the match.
const QUrl kEntry(QStringLiteral("razedu-preview://0f8e5a1c-1111-4222-8333-944455556666/report.html"));

Page hostPage(bool networkAllowed = false)
{
    return Page{.hostFile = true,
                .entry = kEntry,
                .hostPath = QStringLiteral("/w/site/report.html"),
                .networkAllowed = networkAllowed};
}
} // namespace

// The offline policy of a host page, the checks of its private scheme and
// every navigation decision of the page browser.
class TestPageRules final : public QObject
{
    Q_OBJECT

private slots:
    // Compares whole strings, so any edit to the offline rules, policy or scripts fails here until
    // this test is updated to match.
    void offlinePolicyTexts()
    {
        // Three block rules. The `s?` lets one filter cover both `http` and `https`, and both `ws`
        // and `wss`, while `ftp` has its own rule.
        QCOMPARE(
            PreviewEgress::rules(),
            QStringLiteral("[{\"trigger\":{\"url-filter\":\"^https?://\"},\"action\":{\"type\":\"block\"}},"
                           "{\"trigger\":{\"url-filter\":\"^wss?://\"},\"action\":{\"type\":\"block\"}},"
                           "{\"trigger\":{\"url-filter\":\"^ftp://\"},\"action\":{\"type\":\"block\"}}]"));
        // `connect-src` drops `unsafe-inline` and `unsafe-eval` from the default list, and
        // `frame-src` adds `about:` for blank and srcdoc frames. `form-action 'none'` stops form
        // submission to any target.
        QCOMPARE(
            PreviewEgress::policy(),
            QStringLiteral("default-src 'self' razedu-preview: data: blob: 'unsafe-inline' 'unsafe-eval'; "
                           "connect-src 'self' razedu-preview: data: blob:; "
                           "frame-src 'self' razedu-preview: data: blob: about:; form-action 'none'"));
        // Only the length and the opening are pinned for this script, so a change anywhere inside
        // it still shows up as a different count.
        QCOMPARE(PreviewEgress::realTimeRemovalScript().size(), 253);
        QVERIFY(PreviewEgress::realTimeRemovalScript().startsWith(
            QStringLiteral("for (const name of [\"RTCPeerConnection\", \"webkitRTCPeerConnection\"")));
        // The listener runs in the capture phase (`true`) and posts the blocked URI, or an empty
        // string, to the native handler. The try/catch keeps a page without that handler from
        // throwing. The handler name must equal `blockedMessage()`, checked next.
        QCOMPARE(PreviewEgress::reportRefusalsScript(),
                 QStringLiteral("document.addEventListener(\"securitypolicyviolation\", e => {\n"
                                "  try { window.webkit.messageHandlers.razeduPreviewBlocked.postMessage("
                                "String(e.blockedURI || \"\")) } catch (_) {}\n}, true)"));
        QCOMPARE(PreviewEgress::blockedMessage(), QStringLiteral("razeduPreviewBlocked"));

        // With `false` only the type and no-store headers are sent. With `true` a third header
        // carries the policy text, so the CSP is always at index 2 and its value equals `policy()`
        // in UTF-8.
        const auto online = PreviewEgress::pageHeaders(false);
        QCOMPARE(online.size(), 2);
        QCOMPARE(online.at(0), (QPair<QByteArray, QByteArray>{"Content-Type", "text/html; charset=utf-8"}));
        QCOMPARE(online.at(1), (QPair<QByteArray, QByteArray>{"Cache-Control", "no-store"}));
        const auto offline = PreviewEgress::pageHeaders(true);
        QCOMPARE(offline.size(), 3);
        QCOMPARE(offline.at(2).first, QByteArray("Content-Security-Policy"));
        QCOMPARE(QString::fromUtf8(offline.at(2).second), PreviewEgress::policy());
    }

    // Scheme matching ignores case, as the `HTTPS` row shows, and a loopback address or port gives
    // no exemption. Schemes the policy itself allows are not blocked.
    void blockedSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("http") << "http://127.0.0.1:9/x" << true;
        QTest::newRow("https capitals") << "HTTPS://cdn.example/x.js" << true;
        QTest::newRow("ws") << "ws://127.0.0.1:9/" << true;
        QTest::newRow("wss") << "wss://h.example/" << true;
        QTest::newRow("ftp") << "ftp://h.example/a" << true;
        QTest::newRow("page scheme") << "razedu-preview://id/a.css" << false;
        QTest::newRow("data") << "data:text/plain,x" << false;
        // A blob URL counts as `blob:` even though it embeds the page scheme, so the outer scheme
        // alone decides.
        QTest::newRow("blob") << "blob:razedu-preview://id/1" << false;
        QTest::newRow("about") << "about:blank" << false;
    }
    void blockedSchemes()
    {
        QFETCH(QString, url);
        // `QTEST` compares the result with the `blocked` column of the current row.
        QTEST(PreviewEgress::blocksWhileOffline(QUrl(url)), "blocked");
    }

    // A host comes back only for the network schemes with a non-empty host. Policy keywords such
    // as `inline`, `eval` and `data` are reported without a host, so they yield none.
    void refusedHosts_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("host"); // empty: none
        QTest::newRow("secure web") << "https://tracker.example/pixel.gif"
                                    << "tracker.example";
        QTest::newRow("socket in capitals") << "WS://127.0.0.1:8123/live"
                                            << "127.0.0.1";
        QTest::newRow("ftp") << "ftp://files.example/a"
                             << "files.example";
        QTest::newRow("mail") << "mailto:a@b.example"
                              << "";
        // Three slashes leave the host empty, so no host is returned even though the scheme itself
        // is a blocked one.
        QTest::newRow("empty host") << "https:///x"
                                    << "";
        QTest::newRow("empty text") << ""
                                    << "";
        QTest::newRow("inline script") << "inline"
                                       << "";
        QTest::newRow("eval") << "eval"
                              << "";
        QTest::newRow("data") << "data"
                              << "";
    }
    void refusedHosts()
    {
        QFETCH(QString, reported);
        QFETCH(QString, host);
        // An empty string column stands for "no host", which is mapped to `nullopt` because a
        // `QString` cell cannot hold an absent value.
        QCOMPARE(PreviewEgress::refusedHost(reported),
                 host.isEmpty() ? std::nullopt : std::optional<QString>(host));
    }

    // `report` returns true only when it records the first host. A report with no host, such as
    // `inline`, neither returns true nor latches, so a later real host still wins. A second host
    // is ignored. After `reset`, a report whose second argument is `true` records nothing.
    void firstBlockedHostOnly()
    {
        pagenavigation::BlockedHost blocked;
        QVERIFY(!blocked.report(QStringLiteral("inline"), false));
        QVERIFY(!blocked.host());
        QVERIFY(blocked.report(QStringLiteral("http://127.0.0.1:9001/a"), false));
        QVERIFY(!blocked.report(QStringLiteral("https://later.example/"), false));
        QCOMPARE(blocked.host(), std::optional<QString>(QStringLiteral("127.0.0.1")));
        blocked.reset();
        QVERIFY(!blocked.report(QStringLiteral("https://later.example/"), true));
        QVERIFY(!blocked.host());
    }

    // The page address is the private scheme, the id in lowercase without braces as host, and only
    // the file name of the host path (`/w/site/report.html` becomes `/report.html`). A new id
    // gives a different address for the same file.
    void pageAddresses()
    {
        const QUuid id = QUuid::createUuid();
        const QUrl page = pageassets::pageAddress(id, QStringLiteral("/w/site/report.html"));
        QCOMPARE(page.scheme(), QStringLiteral("razedu-preview"));
        QCOMPARE(page.host(), id.toString(QUuid::WithoutBraces).toLower());
        QCOMPARE(page.path(), QStringLiteral("/report.html"));
        QVERIFY(pageassets::pageAddress(QUuid::createUuid(), QStringLiteral("/w/site/report.html")) != page);
    }

    // A request is accepted only for GET on the entry address. Query and fragment are ignored. A
    // missing URL, another method, an empty method or another host is refused.
    void startChecks()
    {
        QVERIFY(pageassets::accepts(kEntry, kEntry, "GET"));
        QVERIFY(pageassets::accepts(QUrl(kEntry.toString() + QStringLiteral("?x=1#top")), kEntry, "GET"));
        QVERIFY(!pageassets::accepts(std::nullopt, kEntry, "GET"));
        QVERIFY(!pageassets::accepts(kEntry, kEntry, "POST"));
        QVERIFY(!pageassets::accepts(kEntry, kEntry, QByteArray()));
        QVERIFY(!pageassets::accepts(
            QUrl(QStringLiteral("razedu-preview://aaaaaaaa-1111-4222-8333-944455556666/report.html")), kEntry,
            "GET"));
        // `isPage` ignores query and fragment in the same way, while another host or file is not
        // the page.
        QVERIFY(pageassets::isPage(QUrl(kEntry.toString() + QStringLiteral("?v=2#a")), kEntry));
        QVERIFY(!pageassets::isPage(QUrl(QStringLiteral("razedu-preview://x/other.html")), kEntry));
    }

    // The path is percent-decoded before it is checked, so `..%2F..%2F` becomes `../../` and is
    // refused. The same goes for any segment that is empty, is `.`, or starts with a dot, for a
    // NUL, and for an empty path. Otherwise the decoded path after the host is the name, for
    // example `my%20style.css` becomes `my style.css`.
    void assetNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name"); // empty: refused
        QTest::newRow("nested") << "razedu-preview://id/img/logo.png"
                                << "img/logo.png";
        QTest::newRow("decoded") << "razedu-preview://id/my%20style.css"
                                 << "my style.css";
        QTest::newRow("dot dot encoded") << "razedu-preview://id/..%2F..%2F.ssh/id_rsa"
                                         << "";
        QTest::newRow("dot first") << "razedu-preview://id/.env"
                                   << "";
        QTest::newRow("hidden folder") << "razedu-preview://id/a/.git/config"
                                       << "";
        QTest::newRow("single dot") << "razedu-preview://id/a/./b"
                                    << "";
        QTest::newRow("empty segment") << "razedu-preview://id/a//b"
                                       << "";
        // The double slash after the host leaves an empty first segment, which the empty-segment
        // rule refuses.
        QTest::newRow("leading slash") << "razedu-preview://id//etc/passwd"
                                       << "";
        QTest::newRow("nul") << "razedu-preview://id/a.txt%00.png"
                             << "";
        QTest::newRow("nothing") << "razedu-preview://id/"
                                 << "";
    }
    void assetNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(pageassets::assetName(QUrl(url)),
                 name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    }

    // A reply is accepted only with a content type other than `text/html` and a disposition of
    // exactly `attachment`. The match is case-sensitive and takes no parameters, and a missing
    // header refuses. `text/css` gets a UTF-8 encoding while `image/png` gets none.
    void assetReplies()
    {
        QVERIFY(pageassets::acceptsReply(QByteArray("text/css"), QByteArray("attachment")));
        QVERIFY(!pageassets::acceptsReply(QByteArray("text/html"), QByteArray("attachment")));
        QVERIFY(!pageassets::acceptsReply(std::nullopt, QByteArray("attachment")));
        QVERIFY(!pageassets::acceptsReply(QByteArray("image/png"), std::nullopt));
        QVERIFY(!pageassets::acceptsReply(QByteArray("image/png"), QByteArray("attachment; filename=a.png")));
        QVERIFY(!pageassets::acceptsReply(QByteArray("image/png"), QByteArray("Attachment")));
        QCOMPARE(pageassets::encodingFor("text/css"), std::optional<QByteArray>("utf-8"));
        QCOMPARE(pageassets::encodingFor("image/png"), std::nullopt);
    }

    // Each row gives the page (host file or web page, network allowed) and the action (URL, user
    // link, Control held, frame kind), then the expected decision. A default `Decision` is the
    // cancel case: not allowed and nothing opened.
    void navigation_data()
    {
        QTest::addColumn<bool>("hostFile");
        QTest::addColumn<bool>("networkAllowed");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("control");
        QTest::addColumn<Frame>("frame");
        QTest::addColumn<Decision>("decision");
        const QUrl web(QStringLiteral("https://example.com/a"));
        const Decision allow{.allow = true};
        const Decision cancel{};
        // With no URL the action is cancelled before any other rule applies.
        QTest::newRow("no url") << true << false << "" << true << false << Frame::main << cancel;
        // A Control-click on a link is sent to the external browser, for a host page and a web
        // page alike (see the web page control click row).
        QTest::newRow("control click opens the browser") << true << false << web.toString() << true << true
                                                         << Frame::main << Decision{.openInBrowser = web};
        // A plain link from a host page to the web is not loaded in the view but handed out
        // through `openLink` with the same URL.
        QTest::newRow("web link leaves the page")
            << true << false << web.toString() << true << false << Frame::main << Decision{.openLink = web};
        // A main-frame load of the entry itself that is not a link is allowed, which is how the
        // page reloads. Adding `#part` to a link keeps it on the page.
        QTest::newRow("the page reloads")
            << true << false << kEntry.toString() << false << false << Frame::main << allow;
        QTest::newRow("anchor in the page") << true << false << kEntry.toString() + QStringLiteral("#part")
                                            << true << false << Frame::main << allow;
        // A link to another file on the page's host is mapped back through `hostPath` to a local
        // file URL and handed out rather than loaded.
        QTest::newRow("sibling file")
            << true << false
            << QStringLiteral("razedu-preview://") + kEntry.host() + QStringLiteral("/b/next.html") << true
            << false << Frame::main
            << Decision{.openLink = QUrl::fromLocalFile(QStringLiteral("/w/site/b/next.html"))};
        // `/.git/x` fails the asset-name rules, so there is no file to map and nothing is opened.
        QTest::newRow("hidden folder opens nothing")
            << true << false
            << QStringLiteral("razedu-preview://") + kEntry.host() + QStringLiteral("/.git/x") << true
            << false << Frame::main << cancel;
        QTest::newRow("mail link opens nothing")
            << true << false << "mailto:a@b.example" << true << false << Frame::main << cancel;
        // A main-frame move that is not a link is cancelled even on the page's own host. Only the
        // entry itself passes this way.
        QTest::newRow("script moves the main frame")
            << true << false
            << QStringLiteral("razedu-preview://") + kEntry.host() + QStringLiteral("/x.html") << false
            << false << Frame::main << cancel;
        // `Frame::none` is a new window, and a window a script opens is cancelled.
        QTest::newRow("script opens a window")
            << true << false << web.toString() << false << false << Frame::none << cancel;
        // Blank and srcdoc subframes are allowed even offline.
        QTest::newRow("blank frame") << true << false << "about:blank" << false << false << Frame::sub
                                     << allow;
        QTest::newRow("srcdoc frame")
            << true << false << "about:srcdoc" << false << false << Frame::sub << allow;
        // A web subframe follows `networkAllowed`: cancelled offline, allowed when the network is
        // allowed.
        QTest::newRow("web frame offline")
            << true << false << web.toString() << false << false << Frame::sub << cancel;
        QTest::newRow("web frame allowed")
            << true << true << web.toString() << false << false << Frame::sub << allow;
        // Inside a frame a web link is cancelled rather than handed out, unlike the same link in
        // the main frame.
        QTest::newRow("link inside a frame offline")
            << true << false << web.toString() << true << false << Frame::sub << cancel;
        // A sibling file in a subframe is cancelled even with the network allowed.
        QTest::newRow("sibling file in a frame")
            << true << true << QStringLiteral("razedu-preview://") + kEntry.host() + QStringLiteral("/b.html")
            << false << false << Frame::sub << cancel;
        // For a web page (`hostFile` false), subframes and main-frame moves to the web are
        // allowed, and a user's new-window link loads in the same view through `loadHere`. A
        // script window, `about:blank` in the main frame, and a `file:` link are all cancelled.
        QTest::newRow("web page frame")
            << false << false << web.toString() << false << false << Frame::sub << allow;
        QTest::newRow("web page navigation")
            << false << false << web.toString() << false << false << Frame::main << allow;
        QTest::newRow("web page new-window link")
            << false << false << web.toString() << true << false << Frame::none << Decision{.loadHere = web};
        QTest::newRow("web page script window")
            << false << false << web.toString() << false << false << Frame::none << cancel;
        QTest::newRow("web page control click") << false << false << web.toString() << true << true
                                                << Frame::main << Decision{.openInBrowser = web};
        QTest::newRow("web page about frame")
            << false << false << "about:blank" << false << false << Frame::sub << allow;
        QTest::newRow("web page about main")
            << false << false << "about:blank" << false << false << Frame::main << cancel;
        QTest::newRow("web page file link")
            << false << false << "file:///etc/passwd" << true << false << Frame::main << cancel;
    }
    void navigation()
    {
        QFETCH(bool, hostFile);
        QFETCH(bool, networkAllowed);
        QFETCH(QString, url);
        QFETCH(bool, link);
        QFETCH(bool, control);
        QFETCH(Frame, frame);
        QFETCH(Decision, decision);
        // A web page is built from its entry alone, leaving every other field at its default.
        Page page =
            hostFile ? hostPage(networkAllowed) : Page{.entry = QUrl(QStringLiteral("https://example.com/"))};
        // An empty URL string becomes `nullopt`, so the "no url" row tests an absent URL rather
        // than an empty one.
        const Action action{.url = url.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(url)),
                            .link = link,
                            .controlHeld = control,
                            .frame = frame};
        const Decision got = pagenavigation::decide(action, page);
        // The four fields are compared one by one, so `Decision` needs no equality operator.
        QCOMPARE(got.allow, decision.allow);
        QCOMPARE(got.openLink, decision.openLink);
        QCOMPARE(got.openInBrowser, decision.openInBrowser);
        QCOMPARE(got.loadHere, decision.loadHere);
    }

    // Of the four combinations shown, only `(false, true, false)` is refused. Making the third
    // argument true lifts that refusal.
    void responses()
    {
        QVERIFY(pagenavigation::allowsResponse(true, true, false));
        QVERIFY(pagenavigation::allowsResponse(false, false, false));
        QVERIFY(pagenavigation::allowsResponse(false, true, true));
        QVERIFY(!pagenavigation::allowsResponse(false, true, false));
    }
};

} // namespace testpagerules

// Runs the tests on a `QCoreApplication` with no GUI. The `.moc` include is needed because the
// `Q_OBJECT` class lives in this `.cpp` file.
QTEST_GUILESS_MAIN(testpagerules::TestPageRules)
#include "TestPageRules.moc"
