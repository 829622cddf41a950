/*
 * Checks the authorizationbrowser helpers. They map each browser choice to a raw string and a
 * display name, decide from the PATH whether a browser is installed, and store per-account and
 * new-account choices in the defaults. They also pick a sign-in page out of a login job's address
 * list. BrowserPath swaps the PATH for a temporary folder of stub programs for the life of a
 * scope, so `installed` and `choiceText` see only the programs a case lists. Each slot makes its
 * own TestEnvironment with a fixed language first, so the expected names come out in that
 * language.
 */
#include "TestEnvironment.h"
#include "accounts/core/AuthorizationBrowser.h"
#include "model/Job.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace testauthorizationbrowser {

namespace {
// Puts a folder holding only the named programs first on the PATH, and
// nothing else on it, for the life of the value.
class BrowserPath final
{
public:
    // m_previous is read in the initializer, before the body overwrites PATH, so the destructor
    // can put back the exact earlier bytes.
    explicit BrowserPath(const QStringList &programs) : m_previous(qgetenv("PATH"))
    {
        for (const QString &program : programs) {
            // Each stub is a shell script that exits 0. The owner execute bit set below is what
            // lets a PATH lookup treat it as a runnable program.
            QFile file(m_dir.filePath(program));
            if (file.open(QIODevice::WriteOnly))
                file.write("#!/bin/sh\nexit 0\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The whole PATH is replaced rather than extended, so system folders are hidden too. With
        // an empty list, no browser program can be found.
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    // Restoring here ties each PATH change to a scope, which is why installedFollowsThePath wraps
    // each case in braces.
    ~BrowserPath() { qputenv("PATH", m_previous); }
    // A copy would restore PATH a second time, at a moment its scope does not control.
    Q_DISABLE_COPY_MOVE(BrowserPath)

private:
    // Destroyed after the destructor body has restored PATH, taking the stub programs with it.
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Only the address list varies between cases; id, kind and status are fixed. Passing std::nullopt
// gives a job with no list at all, which differs from an empty list: absentAddressList covers the
// first, the "no addresses" row the second.
Job loginWith(std::optional<QStringList> urls)
{
    Job job;
    job.id = QStringLiteral("j1");
    job.kind = QStringLiteral("login");
    job.status = QStringLiteral("running");
    job.urls = std::move(urls);
    return job;
}

// A percent-encoded loopback callback, appended after "redirect_uri=" so each row varies only the
// page around it. Rows that expect a page ending in it to be found require callbackURL to decode
// the value before judging its host.
const QString kLoopback = QStringLiteral("http%3A%2F%2F127.0.0.1%3A54545%2Fcallback");
} // namespace

class TestAuthorizationBrowser : public QObject
{
    Q_OBJECT

private slots:
    // Every case survives a round trip through its raw value. Raw values are matched
    // case-sensitively, so "Chrome" is refused, and an empty string is refused too. Only the
    // system choice gets a translated name.
    void rawValuesAndNames()
    {
        TestEnvironment env{Language::chinese};
        // Pins the count at three, so the loop below covers every case and adding one makes this
        // line fail.
        QCOMPARE(authorizationbrowser::allCases.size(), size_t(3));
        for (AuthorizationBrowser browser : authorizationbrowser::allCases)
            QCOMPARE(authorizationbrowser::fromRawValue(authorizationbrowser::rawValue(browser)), browser);
        QCOMPARE(authorizationbrowser::rawValue(AuthorizationBrowser::chrome), u"chrome"_qs);
        QCOMPARE(authorizationbrowser::fromRawValue(u"Chrome"_qs), std::nullopt);
        QCOMPARE(authorizationbrowser::fromRawValue(QString()), std::nullopt);
        QCOMPARE(authorizationbrowser::name(AuthorizationBrowser::system), u"系统默认"_qs);
        QCOMPARE(authorizationbrowser::name(AuthorizationBrowser::safari), u"Safari"_qs);
    }

    // The product names stay as written in every language; only the
    // system browser's name is translated.
    void englishNames()
    {
        // Checks only that the system name changes with the language, not its exact English text.
        TestEnvironment env{Language::english};
        QCOMPARE(authorizationbrowser::name(AuthorizationBrowser::chrome), u"Chrome"_qs);
        QVERIFY(authorizationbrowser::name(AuthorizationBrowser::system) != u"系统默认"_qs);
    }

    void installedFollowsThePath()
    {
        TestEnvironment env{Language::chinese};
        {
            // An empty folder is the whole PATH here. The system choice still counts as installed,
            // while chrome's choice text gains the full-width not-installed suffix and the system
            // text stays bare.
            BrowserPath path({});
            QVERIFY(authorizationbrowser::installed(AuthorizationBrowser::system));
            QVERIFY(!authorizationbrowser::installed(AuthorizationBrowser::chrome));
            QCOMPARE(authorizationbrowser::choiceText(AuthorizationBrowser::chrome), u"Chrome（未安装）"_qs);
            QCOMPARE(authorizationbrowser::choiceText(AuthorizationBrowser::system), u"系统默认"_qs);
        }
        {
            // A stub named google-chrome is enough to mark chrome installed, and that alone drops
            // the suffix.
            BrowserPath path({QStringLiteral("google-chrome")});
            QVERIFY(authorizationbrowser::installed(AuthorizationBrowser::chrome));
            QCOMPARE(authorizationbrowser::choiceText(AuthorizationBrowser::chrome), u"Chrome"_qs);
            // Never on this platform, whatever the PATH holds.
            QVERIFY(!authorizationbrowser::installed(AuthorizationBrowser::safari));
        }
    }

    // The key is a fixed prefix plus the account id; an empty id leaves just the prefix. An unset
    // key reads back as system. A stored value that fromRawValue does not know, such as "firefox"
    // for acc-3, also falls back to system rather than failing.
    void rememberedPerAccount()
    {
        TestEnvironment env{Language::chinese};
        QCOMPARE(authorizationbrowser::preferenceKey(u"acc-1"_qs), u"desktop.cli.authBrowser.acc-1"_qs);
        QCOMPARE(authorizationbrowser::preferenceKey(QString()), u"desktop.cli.authBrowser."_qs);
        QCOMPARE(authorizationbrowser::remembered(u"acc-1"_qs), AuthorizationBrowser::system);
        authorizationbrowser::remember(AuthorizationBrowser::chrome, u"acc-1"_qs);
        // The raw value is what gets stored, so reading it back goes through fromRawValue.
        QCOMPARE(env.defaults().string(u"desktop.cli.authBrowser.acc-1"_qs), u"chrome"_qs);
        QCOMPARE(authorizationbrowser::remembered(u"acc-1"_qs), AuthorizationBrowser::chrome);
        QCOMPARE(authorizationbrowser::remembered(u"acc-2"_qs), AuthorizationBrowser::system);
        // menuLabel joins the action text and the browser's display name with " · ".
        QCOMPARE(authorizationbrowser::menuLabel(u"登录"_qs, authorizationbrowser::remembered(u"acc-1"_qs)),
                 u"登录 · Chrome"_qs);
        env.defaults().set(u"desktop.cli.authBrowser.acc-3"_qs, u"firefox"_qs);
        QCOMPARE(authorizationbrowser::remembered(u"acc-3"_qs), AuthorizationBrowser::system);

        // The new-account choice lives under its own key, apart from every per-account key, and
        // also defaults to system.
        QCOMPARE(authorizationbrowser::newAccountBrowser(), AuthorizationBrowser::system);
        authorizationbrowser::setNewAccountBrowser(AuthorizationBrowser::safari);
        QCOMPARE(env.defaults().string(u"desktop.cli.newAccountBrowser"_qs), u"safari"_qs);
        QCOMPARE(authorizationbrowser::newAccountBrowser(), AuthorizationBrowser::safari);
    }

    void callbackURL_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<int>("found"); // index of the address found, -1 none
        const QString page = u"https://claude.ai/oauth/authorize?client_id=x&redirect_uri="_qs + kLoopback;
        QTest::newRow("no addresses") << QStringList() << -1;
        QTest::newRow("sign-in page with a loopback redirect") << QStringList{page} << 0;
        QTest::newRow("each of the five hosts")
            << QStringList{u"https://claude.com/a?redirect_uri=http://localhost/cb"_qs} << 0;
        QTest::newRow("developer platform")
            << QStringList{u"https://platform.claude.com/a?redirect_uri=http://localhost/"_qs} << 0;
        QTest::newRow("console")
            << QStringList{u"https://console.anthropic.com/a?redirect_uri=http://localhost:1/"_qs} << 0;
        QTest::newRow("codex auth host")
            << QStringList{u"https://auth.openai.com/oauth/authorize?redirect_uri=http%3A%2F%2Flocalhost%3A1455%2Fauth%2Fcallback"_qs}
            << 0;
        QTest::newRow("IPv6 loopback in brackets")
            << QStringList{u"https://claude.ai/x?redirect_uri=http%3A%2F%2F%5B%3A%3A1%5D%3A8080%2Fcb"_qs}
            << 0;
        QTest::newRow("explicit port 443 disqualifies")
            << QStringList{u"https://claude.ai:443/oauth/authorize?redirect_uri="_qs + kLoopback} << -1;
        QTest::newRow("user info disqualifies")
            << QStringList{u"https://me@claude.ai/oauth?redirect_uri="_qs + kLoopback} << -1;
        QTest::newRow("plain http page")
            << QStringList{u"http://claude.ai/oauth?redirect_uri="_qs + kLoopback} << -1;
        QTest::newRow("hosts compare case-sensitively")
            << QStringList{u"https://Claude.ai/oauth?redirect_uri="_qs + kLoopback} << -1;
        QTest::newRow("another host")
            << QStringList{u"https://example.com/oauth?redirect_uri="_qs + kLoopback} << -1;
        QTest::newRow("a subdomain is another host")
            << QStringList{u"https://evil.claude.ai/oauth?redirect_uri="_qs + kLoopback} << -1;
        QTest::newRow("no redirect") << QStringList{u"https://claude.ai/oauth?client_id=x"_qs} << -1;
        // The first address is skipped because its redirect is https, and the second is returned.
        // This shows the list is tried in order until one address qualifies.
        QTest::newRow("https redirect passed over, later page taken")
            << QStringList{u"https://claude.ai/a?redirect_uri=https://localhost/cb"_qs, page} << 1;
        QTest::newRow("redirect to a non-loopback host")
            << QStringList{u"https://claude.ai/a?redirect_uri=http://192.168.1.2/cb"_qs} << -1;
        QTest::newRow("loopback spelt otherwise")
            << QStringList{u"https://claude.ai/a?redirect_uri=http://127.0.0.2/cb"_qs} << -1;
        QTest::newRow("first redirect_uri counts")
            << QStringList{u"https://claude.ai/a?redirect_uri=https://x.test/&redirect_uri="_qs + kLoopback}
            << -1;
        QTest::newRow("first redirect_uri without a value")
            << QStringList{u"https://claude.ai/a?redirect_uri&redirect_uri="_qs + kLoopback} << -1;
        QTest::newRow("empty redirect value")
            << QStringList{u"https://claude.ai/a?redirect_uri=&x=1"_qs} << -1;
        QTest::newRow("not an address") << QStringList{u"not a url"_qs, u"https://"_qs} << -1;
    }
    // The expected value is QUrl built from the whole matching address, so the sign-in page itself
    // comes back, not its redirect.
    void callbackURL()
    {
        QFETCH(QStringList, urls);
        QFETCH(int, found);
        const auto url = authorizationbrowser::callbackURL(loginWith(urls));
        if (found < 0) {
            QCOMPARE(url, std::nullopt);
        } else {
            QVERIFY(url);
            QCOMPARE(*url, QUrl(urls.at(found)));
        }
    }

    void absentAddressList()
    {
        QCOMPARE(authorizationbrowser::callbackURL(loginWith(std::nullopt)), std::nullopt);
    }
};

} // namespace testauthorizationbrowser

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file rather
// than a header.
QTEST_MAIN(testauthorizationbrowser::TestAuthorizationBrowser)
#include "TestAuthorizationBrowser.moc"
