/*
 * Checks the pure builders in githubrequests: query items for GET actions, the first overview
 * query, the repository memory key, the JSON bodies for AI review and writes, and the review
 * language from the localization setting. The names helper flattens a query to name=value strings,
 * so whole item lists and their order compare in one step. A place whose repo is nullopt must
 * produce no repo item or key.
 */
#include "TestEnvironment.h"
#include "github/core/GithubRequests.h"
#include "text/Localization.h"

#include <QTest>

namespace testgithubrequests {

namespace {
// Any host with an address and a token. host.id() is derived from it in memoryKeyIsAPlainJoin.
SavedHost hostAt(const QString &address)
{
    SavedHost host;
    host.pairing.address = QUrl(address);
    host.pairing.token = QStringLiteral("token");
    return host;
}

QStringList names(const Query &query)
{
    QStringList out;
    for (const QueryItem &item : query)
        out.append(item.name + u'=' + item.value.value_or(QStringLiteral("<none>")));
    return out;
}
} // namespace

// The github requests as the client sends them: items in order, numbers as
// decimal text and JSON integers, a repo never sent empty, the repository
// memory key as a plain join, and the review language taken from the table.
class TestGithubRequests final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // Item order is account, cwd, action, then number, then repo; a missing number or repo adds no
    // item.
    void queries_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("number");   // -1: none
        QTest::addColumn<QString>("repo"); // empty: none
        QTest::addColumn<QStringList>("items");
        const QStringList base{"account=acct", "cwd=/w/p"};
        QTest::newRow("diff") << "diff" << -1 << QString() << (base + QStringList{"action=diff"});
        QTest::newRow("diff with repo")
            << "diff" << -1 << "app" << (base + QStringList{"action=diff", "repo=app"});
        QTest::newRow("pull 42") << "pull" << 42 << QString()
                                 << (base + QStringList{"action=pull", "number=42"});
        QTest::newRow("pull-diff with repo")
            << "pull-diff" << 7 << "x" << (base + QStringList{"action=pull-diff", "number=7", "repo=x"});
    }
    void queries()
    {
        QFETCH(QString, action);
        QFETCH(int, number);
        QFETCH(QString, repo);
        QFETCH(QStringList, items);
        const GithubPlace place{hostAt("http://h:1"), "acct", "/w/p",
                                repo.isEmpty() ? std::nullopt : std::optional<QString>(repo)};
        QCOMPARE(names(githubrequests::query(place, action,
                                             number < 0 ? std::nullopt : std::optional<qint64>(number))),
                 items);
    }

    // Even with repo "app" on the place, the first overview query leaves it out.
    void firstOverviewNeverNamesTheRepository()
    {
        const GithubPlace place{hostAt("http://h:1"), "acct", "/w/p", QStringLiteral("app")};
        QCOMPARE(names(githubrequests::firstOverviewQuery(place)),
                 (QStringList{"account=acct", "cwd=/w/p", "action=overview"}));
    }

    void memoryKeyIsAPlainJoin()
    {
        const SavedHost host = hostAt("http://h:1/");
        QCOMPARE(githubrequests::repoMemoryKey(host, "acct", "/w/p"),
                 QStringLiteral("github.repo.") + host.id() + QStringLiteral("/acct//w/p"));
        QCOMPARE(githubrequests::repoMemoryKey(host, "acct", "/w/p"),
                 QStringLiteral("github.repo.http://h:1//acct//w/p"));
        QVERIFY(githubrequests::repoMemoryKey(host, "other", "/w/p") !=
                githubrequests::repoMemoryKey(host, "acct", "/w/p"));
    }

    // With neither repo nor number there are five keys, and requestId is upper-case without
    // braces. With number 42, the number is a JSON number holding the integer 42, and repo is
    // added.
    void reviewBodies()
    {
        const QUuid request = QUuid::createUuid();
        GithubPlace place{hostAt("http://h:1"), "acct", "/w/p", std::nullopt};
        QJsonObject body = githubrequests::aiReviewBody(place, request, std::nullopt);
        QCOMPARE(body.keys().size(), 5);
        QCOMPARE(body.value("requestId").toString(), request.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(body.value("action").toString(), "ai-review");
        place.repo = QStringLiteral("app");
        body = githubrequests::aiReviewBody(place, request, 42);
        QVERIFY(body.value("number").isDouble());
        QCOMPARE(body.value("number").toInteger(), 42);
        QCOMPARE(body.value("repo").toString(), "app");
    }

    // Without a number the action is create and neither number nor repo is sent, giving twelve
    // keys. Texts are not trimmed. With number 42 and a repo, the action becomes review and
    // number, repo and event are sent.
    void writeBodies()
    {
        const GithubPlace place{hostAt("http://h:1"), "acct", "/w/p", std::nullopt};
        GithubWriteRequest write{QUuid::createUuid(), "feature", "octo/app", "octo",    "abc",
                                 "  body  ",          "",        " main",    "COMMENT", std::nullopt};
        QJsonObject body = githubrequests::writeBody(place, write);
        QCOMPARE(body.value("action").toString(), "create");
        QVERIFY(!body.contains("number"));
        QVERIFY(!body.contains("repo"));
        QCOMPARE(body.keys().size(), 12);
        // Texts go as typed.
        QCOMPARE(body.value("body").toString(), "  body  ");
        QCOMPARE(body.value("base").toString(), " main");
        QCOMPARE(body.value("expectedHead").toString(), "abc");
        write.number = 42;
        body =
            githubrequests::writeBody(GithubPlace{place.host, "acct", "/w/p", QStringLiteral("app")}, write);
        QCOMPARE(body.value("action").toString(), "review");
        QCOMPARE(body.value("number").toInteger(), 42);
        QCOMPARE(body.value("repo").toString(), "app");
        QCOMPARE(body.value("event").toString(), "COMMENT");
    }

    void languageFollowsTheTable_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("sent");
        // English is sent as "en", and both Chinese variants as "zh".
        QTest::newRow("english") << int(Language::english) << "en";
        QTest::newRow("chinese") << int(Language::chinese) << "zh";
        QTest::newRow("traditional chinese") << int(Language::traditionalChinese) << "zh";
    }
    void languageFollowsTheTable()
    {
        QFETCH(int, language);
        QFETCH(QString, sent);
        m_env.localization().setLanguage(Language(language));
        QCOMPARE(githubrequests::reviewLanguage(), sent);
        // Restores Chinese so later rows and tests see the environment's language.
        m_env.localization().setLanguage(Language::chinese);
    }
};

} // namespace testgithubrequests

QTEST_GUILESS_MAIN(testgithubrequests::TestGithubRequests)
#include "TestGithubRequests.moc"
