/*
 * Checks how the github records decode from JSON bytes through decodeJson and decodeOptionalJson,
 * with a DecodingError for any body that does not fit. The decodes helper turns that error into
 * false so table rows can state which bodies are accepted. Rows cover the overview-or-choice
 * reply, optional and required fields of overview and pull, check result precedence, fresh diff
 * ids, null replies and the draft's JSON round trip.
 */
#include "TestEnvironment.h"
#include "github/core/GithubRecords.h"
#include "host-client/HostClient.h"

#include <QJsonDocument>
#include <QTest>

namespace testgithubrecords {

namespace {
// A complete overview with one modified file entry, which overviewFields reads back as "a.txt".
QJsonObject overviewJson()
{
    return QJsonObject{{"root", "/r"},
                       {"branch", "main"},
                       {"head", "abc"},
                       {"login", "octo"},
                       {"defaultBranch", "main"},
                       {"warning", ""},
                       {"files", QJsonArray{QJsonObject{{"path", "a.txt"}, {"status", "M"}}}},
                       {"pulls", QJsonArray()}};
}

QJsonObject pullJson()
{
    return QJsonObject{
        {"number", 42},          {"title", "Fix"},           {"url", "https://example.com/pull/42"},
        {"state", "OPEN"},       {"headRefName", "feature"}, {"headRefOid", "def"},
        {"baseRefName", "main"}, {"isDraft", false}};
}

// Compact serialization: the decoders see plain JSON bytes, as from the host.
QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Only DecodingError counts as false; any other exception escapes and fails the test.
template <class T> bool decodes(const QJsonObject &object)
{
    try {
        (void)decodeJson<T>(bytes(object));
        return true;
    } catch (const DecodingError &) {
        return false;
    }
}
} // namespace

// The host's github replies decode strictly; the first overview reply is a
// choice only when it says so, and every diff decode is a new value.
class TestGithubRecords final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void overviewReplies_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("kind"); // 0 fails, 1 overview, 2 choice
        QTest::addColumn<QStringList>("names");
        // Choice keys added to a full overview, to show a true chooseRepository takes precedence.
        QJsonObject withOverview = overviewJson();
        withOverview.insert("chooseRepository", true);
        withOverview.insert("repositories", QJsonArray{QJsonObject{{"name", "app"}}});
        // The same keys with chooseRepository false: the repositories are ignored and the overview
        // fields decide.
        QJsonObject notChoice = overviewJson();
        notChoice.insert("chooseRepository", false);
        notChoice.insert("repositories", QJsonArray{QJsonObject{{"name", "app"}}});
        QJsonObject noPulls = overviewJson();
        noPulls.remove("pulls");
        // A repositories entry without a name makes the whole reply fail to decode.
        QJsonObject badName =
            QJsonObject{{"chooseRepository", true}, {"repositories", QJsonArray{QJsonObject{}}}};
        QTest::newRow("empty choice")
            << QJsonObject{{"chooseRepository", true}, {"repositories", QJsonArray()}} << 2 << QStringList();
        QTest::newRow("choice in order")
            << QJsonObject{{"chooseRepository", true},
                           {"repositories",
                            QJsonArray{QJsonObject{{"name", "b"}}, QJsonObject{{"name", "a"}}}}}
            << 2 << QStringList{"b", "a"};
        QTest::newRow("choice wins over overview keys") << withOverview << 2 << QStringList{"app"};
        // chooseRepository false with no overview fields is neither kind, so decoding fails.
        QTest::newRow("false choice without overview")
            << QJsonObject{{"chooseRepository", false}, {"repositories", QJsonArray()}} << 0 << QStringList();
        QTest::newRow("false choice with overview") << notChoice << 1 << QStringList();
        QTest::newRow("choice without repositories")
            << QJsonObject{{"chooseRepository", true}} << 0 << QStringList();
        QTest::newRow("choice whose entry has no name is no choice") << badName << 0 << QStringList();
        QTest::newRow("overview") << overviewJson() << 1 << QStringList();
        // pulls is required even though it may be empty.
        QTest::newRow("overview without pulls") << noPulls << 0 << QStringList();
    }
    // A row expecting 0 passes only if decoding throws. A successful decode is compared as 2 or 1,
    // so it can never match 0.
    void overviewReplies()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        try {
            const GithubOverviewReply reply = decodeJson<GithubOverviewReply>(bytes(body));
            QCOMPARE(reply.isChoice() ? 2 : 1, kind);
            if (reply.isChoice())
                QCOMPARE(*reply.choices(), names);
        } catch (const DecodingError &) {
            QCOMPARE(kind, 0);
        }
    }

    // repository is optional: absent or null gives none, and a string is kept as is. A number
    // makes the decode fail, and a missing head also fails.
    void overviewFields()
    {
        QJsonObject body = overviewJson();
        QVERIFY(!decodeJson<GithubOverview>(bytes(body)).repository);
        body.insert("repository", QJsonValue::Null);
        QVERIFY(!decodeJson<GithubOverview>(bytes(body)).repository);
        body.insert("repository", "octo/app");
        const GithubOverview overview = decodeJson<GithubOverview>(bytes(body));
        QCOMPARE(*overview.repository, "octo/app");
        QCOMPARE(overview.files.first().path, "a.txt");
        body.insert("repository", 3);
        QVERIFY(!decodes<GithubOverview>(body));
        QJsonObject noHead = overviewJson();
        noHead.remove("head");
        QVERIFY(!decodes<GithubOverview>(noHead));
    }

    // isDraft is required. A null additions field is taken as absent. A fractional number is
    // refused. A review author object needs a login, and a check's name must be a string.
    void pulls_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("ok");
        QJsonObject noDraft = pullJson();
        noDraft.remove("isDraft");
        QJsonObject nullCounts = pullJson();
        nullCounts.insert("additions", QJsonValue::Null);
        QJsonObject fractional = pullJson();
        fractional.insert("number", 4.5);
        QJsonObject authorless = pullJson();
        authorless.insert("reviews",
                          QJsonArray{QJsonObject{{"author", QJsonObject{}}, {"state", "APPROVED"}}});
        QJsonObject badCheck = pullJson();
        badCheck.insert("statusCheckRollup", QJsonArray{QJsonObject{{"name", 5}}});
        QTest::newRow("complete") << pullJson() << true;
        QTest::newRow("no isDraft") << noDraft << false;
        QTest::newRow("null additions") << nullCounts << true;
        QTest::newRow("fractional number") << fractional << false;
        QTest::newRow("author without login") << authorless << false;
        QTest::newRow("check of wrong type") << badCheck << false;
    }
    void pulls()
    {
        QFETCH(QJsonObject, body);
        QFETCH(bool, ok);
        QCOMPARE(decodes<GithubPull>(body), ok);
    }

    // Absent reviews, checks and additions decode as none. A review with no author decodes with an
    // empty author rather than failing.
    void pullOptionalLists()
    {
        GithubPull pull = decodeJson<GithubPull>(bytes(pullJson()));
        QVERIFY(!pull.reviews);
        QVERIFY(!pull.statusCheckRollup);
        QVERIFY(!pull.additions);
        QJsonObject body = pullJson();
        body.insert("reviews", QJsonArray{QJsonObject{{"state", "COMMENTED"}}});
        pull = decodeJson<GithubPull>(bytes(body));
        QCOMPARE(pull.reviews->size(), 1);
        QVERIFY(!pull.reviews->first().author);
    }

    // Precedence: a non-empty conclusion wins; otherwise state, if present, even when empty;
    // otherwise status; with none of them the result is empty.
    void checkResults_data()
    {
        QTest::addColumn<QJsonObject>("check");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty conclusion gives state")
            << QJsonObject{{"conclusion", ""}, {"state", "PENDING"}, {"status", "QUEUED"}} << "PENDING";
        QTest::newRow("conclusion wins")
            << QJsonObject{{"conclusion", "FAILURE"}, {"state", "PENDING"}, {"status", "DONE"}} << "FAILURE";
        QTest::newRow("empty state still wins over status")
            << QJsonObject{{"state", ""}, {"status", "QUEUED"}} << "";
        QTest::newRow("status last") << QJsonObject{{"status", "IN_PROGRESS"}} << "IN_PROGRESS";
        QTest::newRow("nothing") << QJsonObject{} << "";
    }
    void checkResults()
    {
        QFETCH(QJsonObject, check);
        QFETCH(QString, result);
        QCOMPARE(decodeJson<GithubPull::Check>(bytes(check)).result(), result);
    }

    // Equal bodies decode to equal text but different, non-null ids, so each decode is a distinct
    // diff.
    void diffs()
    {
        const QByteArray body = R"({"text":"diff --git a/x b/x\n","untracked":[]})";
        const GithubDiff first = decodeJson<GithubDiff>(body);
        const GithubDiff second = decodeJson<GithubDiff>(body);
        QCOMPARE(first.text, second.text);
        QVERIFY(first.id != second.id);
        QVERIFY(!first.id.isNull());
        // untracked is required, while text may be empty.
        QVERIFY(!decodes<GithubDiff>(QJsonObject{{"text", ""}}));
    }

    void nullReplies()
    {
        // The literal null gives no diff. An object with empty text and one untracked name still
        // gives one.
        QVERIFY(!decodeOptionalJson<GithubDiff>("null"));
        QVERIFY(decodeOptionalJson<GithubDiff>(R"({"text":"","untracked":["n"]})"));
        // A job reply must be there: null fails like any reply that does not
        // decode.
        try {
            (void)HostClient::decodeReply<GithubJob>("null");
            QFAIL("a null job decoded");
        } catch (const HostError &error) {
            QCOMPARE(error.message(), QStringLiteral("数据正在同步，请稍候再试"));
        }
    }

    // The request id is written upper-case without braces and round-trips into an equal draft.
    // Equality includes the request id, and each of the six keys is required.
    void drafts()
    {
        const GithubDraft draft{"t", "body", "main", "APPROVE", "abc", QUuid::createUuid()};
        const QJsonObject json = draft.toJson();
        QCOMPARE(json.value("request").toString(), draft.request.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(decodeJson<GithubDraft>(bytes(json)), draft);
        GithubDraft other = draft;
        other.request = QUuid::createUuid();
        QVERIFY(!(other == draft));
        for (const char *key : {"title", "text", "base", "event", "head", "request"}) {
            QJsonObject missing = json;
            missing.remove(QLatin1String(key));
            QVERIFY2(!decodes<GithubDraft>(missing), key);
        }
        QJsonObject badUuid = json;
        // A request that is not a UUID fails to decode.
        badUuid.insert("request", "not-a-uuid");
        QVERIFY(!decodes<GithubDraft>(badUuid));
    }
};

} // namespace testgithubrecords

QTEST_GUILESS_MAIN(testgithubrecords::TestGithubRecords)
#include "TestGithubRecords.moc"
