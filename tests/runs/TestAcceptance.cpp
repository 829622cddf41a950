/*
 * Checks acceptance cards from the host. The tests cover how the JSON reply decodes, how files and
 * commands compare, hash and form ids, and how acceptance queries and copy names are built. They
 * also check when a pairing reads files locally and, against StandInHost, that evidence, diffs and
 * produced files are served and copied only inside the allowed folders. fullCard supplies a
 * complete reply, with changes one member at a path, and decodeCard decodes it the way HostClient
 * decodes replies. Any bad member throws HostError for the whole reply.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/AcceptanceEvidence.h"
#include "model/Conversation.h"
#include "model/Job.h"
#include "model/ReadingResource.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace testacceptance {

namespace {
// Every member the card knows is present here, plus a "future" member that the card has no field
// for. Because decodesEveryPart decodes this card, unknown members are ignored rather than
// rejected.
QJsonObject fullCard()
{
    // Single quotes keep the fixture readable; they become JSON quotes.
    QByteArray json(
        "{"
        "'verdict': 'verified', 'outcome': 'done', 'future': 1,"
        "'plan': {'done': 3, 'total': 5, 'open': ['a', 'b']},"
        "'changes': {'files': [{'path': 'src/a.cpp', 'kind': 'modified', 'confirmed': true, 'added': 4, "
        "'removed': 1},"
        "{'path': 'b.bin', 'kind': 'added', 'confirmed': false, 'binary': null, 'from': 'old.bin'}],"
        "'truncated': true, 'shared': ['other_files'], 'others': 2},"
        "'git': {'branch': 'main', 'commits': [{'sha': '0123456789', 'subject': 'Fix', 'at': '2026-01-01'}],"
        "'uncommitted': 0, 'pushed': true},"
        "'pr': {'number': 12, 'state': 'open', 'url': 'https://example.com/pr/12',"
        "'checks': {'passed': 3, 'failed': 1, 'pending': 0}},"
        "'commands': [{'label': 'make test', 'exit': 0}, {'label': 'make lint', 'exit': -1}],"
        "'deliverables': [{'path': 'out/report.pdf', 'kind': 'document', 'source': 'agent', 'bytes': 2048}],"
        "'missing': ['no_checks', 'brand_new_code']"
        "}");
    json.replace('\'', '"');
    return QJsonDocument::fromJson(json).object();
}

// Returns a copy of object with one nested member replaced, or removed when value is Undefined. A
// name that holds an array takes the next path element as an index. For example,
// {"changes","files","1","confirmed"} walks into changes, then files[1], and drops confirmed
// there. An index must therefore be followed by at least one more member name.
QJsonObject with(QJsonObject object, const QStringList &path, const QJsonValue &value)
{
    if (path.size() == 1) {
        if (value.isUndefined())
            object.remove(path.first());
        else
            object.insert(path.first(), value);
        return object;
    }
    const QJsonValue inner = object.value(path.first());
    if (inner.isArray()) {
        QJsonArray array = inner.toArray();
        const int index = path.at(1).toInt();
        // The array is copied out, changed and reinserted, because QJsonArray and QJsonObject
        // values are held by value, not by reference into the parent.
        array[index] = with(array.at(index).toObject(), path.mid(2), value);
        object.insert(path.first(), array);
    } else {
        object.insert(path.first(), with(inner.toObject(), path.mid(1), value));
    }
    return object;
}

// Wraps the card under a "card" key, serializes it and decodes the bytes as an AcceptanceReply, so
// the card goes through the same decoding as a real reply. A decoding failure comes out of here as
// HostError.
AcceptanceCard decodeCard(const QJsonObject &card)
{
    return HostClient::decodeReply<AcceptanceReply>(
               QJsonDocument(QJsonObject{{QStringLiteral("card"), card}}).toJson())
        .card;
}

// Builds a file with only a path, the kind "modified", confirmed and added set. removed, binary
// and from keep their defaults, so tests can change one member at a time.
AcceptanceCard::File file(const QString &path, std::optional<qint64> added, bool confirmed = true)
{
    AcceptanceCard::File f;
    f.path = path;
    f.kind = QStringLiteral("modified");
    f.confirmed = confirmed;
    f.added = added;
    return f;
}

Conversation conversation(const QString &account, const QString &id)
{
    Conversation c;
    c.accountId = account;
    c.id = id;
    return c;
}
} // namespace

class TestAcceptance final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // The second file has no "added" and a null "binary", and both decode as empty optionals. A
    // commit's id comes from its sha.
    void decodesEveryPart()
    {
        const AcceptanceCard card = decodeCard(fullCard());
        QCOMPARE(card.plan->open, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(card.changes.files.size(), 2);
        QCOMPARE(card.changes.files.at(0).removed, 1);
        QVERIFY(!card.changes.files.at(1).added);
        QVERIFY(!card.changes.files.at(1).binary);
        QCOMPARE(card.changes.files.at(1).from, QStringLiteral("old.bin"));
        QCOMPARE(card.changes.others, 2);
        QCOMPARE(card.git->commits.first().id(), QStringLiteral("0123456789"));
        QCOMPARE(card.pr->checks.failed, 1);
        QCOMPARE(card.commands.at(1).exit, -1);
        QCOMPARE(card.deliverables.first().bytes, 2048);
        QCOMPARE(card.missing.last(), QStringLiteral("brand_new_code"));
    }

    // plan, git and pr decode as empty both when absent and when null. For changes.shared, absent
    // means empty, while an empty array means present but with no entries.
    void optionalPartsAbsentOrNull()
    {
        QJsonObject card = fullCard();
        for (const char *key : {"plan", "git", "pr"})
            card.remove(QLatin1String(key));
        card = with(card, {QStringLiteral("changes"), QStringLiteral("shared")}, QJsonValue::Undefined);
        const AcceptanceCard missing = decodeCard(card);
        QVERIFY(!missing.plan && !missing.git && !missing.pr && !missing.changes.shared);
        for (const char *key : {"plan", "git", "pr"})
            card.insert(QLatin1String(key), QJsonValue::Null);
        card = with(card, {QStringLiteral("changes"), QStringLiteral("shared")}, QJsonArray());
        const AcceptanceCard nulls = decodeCard(card);
        QVERIFY(!nulls.plan && !nulls.git && !nulls.pr);
        QVERIFY(nulls.changes.shared && nulls.changes.shared->isEmpty());
        // Empty lists decode as present and empty.
        card.insert(QStringLiteral("commands"), QJsonArray());
        QVERIFY(decodeCard(card).commands.isEmpty());
    }

    // Each row changes exactly one member of the full card, either removing it (Undefined) or
    // giving it a value of the wrong type or nullness. A null url for a pull request fails even
    // though a null pr is accepted, so whether null is allowed depends on the member.
    void oneBadMemberFailsTheWholeReply_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("value");
        const QJsonValue gone = QJsonValue::Undefined;
        QTest::newRow("no commands") << QStringList{QStringLiteral("commands")} << gone;
        QTest::newRow("no deliverables") << QStringList{QStringLiteral("deliverables")} << gone;
        QTest::newRow("no missing") << QStringList{QStringLiteral("missing")} << gone;
        QTest::newRow("no changes") << QStringList{QStringLiteral("changes")} << gone;
        QTest::newRow("no verdict") << QStringList{QStringLiteral("verdict")} << gone;
        QTest::newRow("null outcome")
            << QStringList{QStringLiteral("outcome")} << QJsonValue(QJsonValue::Null);
        QTest::newRow("no files") << QStringList{QStringLiteral("changes"), QStringLiteral("files")} << gone;
        QTest::newRow("no truncated")
            << QStringList{QStringLiteral("changes"), QStringLiteral("truncated")} << gone;
        QTest::newRow("one file without confirmed")
            << QStringList{QStringLiteral("changes"), QStringLiteral("files"), QStringLiteral("1"),
                           QStringLiteral("confirmed")}
            << gone;
        QTest::newRow("added as text") << QStringList{QStringLiteral("changes"), QStringLiteral("files"),
                                                      QStringLiteral("0"), QStringLiteral("added")}
                                       << QJsonValue(QStringLiteral("4"));
        QTest::newRow("shared not a list") << QStringList{QStringLiteral("changes"), QStringLiteral("shared")}
                                           << QJsonValue(QStringLiteral("other_runs"));
        QTest::newRow("git without uncommitted")
            << QStringList{QStringLiteral("git"), QStringLiteral("uncommitted")} << gone;
        QTest::newRow("commit time as a number")
            << QStringList{QStringLiteral("git"), QStringLiteral("commits"), QStringLiteral("0"),
                           QStringLiteral("at")}
            << QJsonValue(12);
        QTest::newRow("pull without url") << QStringList{QStringLiteral("pr"), QStringLiteral("url")} << gone;
        QTest::newRow("pull with null url")
            << QStringList{QStringLiteral("pr"), QStringLiteral("url")} << QJsonValue(QJsonValue::Null);
        QTest::newRow("checks without pending")
            << QStringList{QStringLiteral("pr"), QStringLiteral("checks"), QStringLiteral("pending")} << gone;
        QTest::newRow("plan without open")
            << QStringList{QStringLiteral("plan"), QStringLiteral("open")} << gone;
        QTest::newRow("command exit fractional")
            << QStringList{QStringLiteral("commands"), QStringLiteral("0"), QStringLiteral("exit")}
            << QJsonValue(0.5);
        QTest::newRow("deliverable without bytes")
            << QStringList{QStringLiteral("deliverables"), QStringLiteral("0"), QStringLiteral("bytes")}
            << gone;
        QTest::newRow("pushed as text") << QStringList{QStringLiteral("git"), QStringLiteral("pushed")}
                                        << QJsonValue(QStringLiteral("yes"));
    }

    // A malformed reply must read as a temporary outage. The error carries the sync message in the
    // test language, is marked temporarily unreachable and has no HTTP status code.
    void oneBadMemberFailsTheWholeReply()
    {
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, value);
        EXPECT_THROW(HostError, error, decodeCard(with(fullCard(), path, value)));
        QCOMPARE(error->message(), QStringLiteral("数据正在同步，请稍候再试"));
        QVERIFY(error->temporarilyUnreachable());
        QVERIFY(!error->statusCode());
    }

    // Equality and hashing must cover every member, including from. An absent removed count must
    // differ from a present zero, both in == and in qHash.
    void fileIdentityCoversEveryMember()
    {
        AcceptanceCard::File a = file(QStringLiteral("a"), 1);
        AcceptanceCard::File b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.from = QStringLiteral("old");
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
        // Absent differs from a present zero.
        AcceptanceCard::File c = a;
        c.removed = 0;
        QVERIFY(a != c);
        QVERIFY(qHash(a) != qHash(c));
        // A command's id joins its label and exit code, so "make" with exit 2 gives "make2". Two
        // equal commands give the same id.
        const AcceptanceCard::Command one{QStringLiteral("make"), 2};
        QCOMPARE(one.id(), QStringLiteral("make2"));
        QCOMPARE(one.id(), (AcceptanceCard::Command{QStringLiteral("make"), 2}).id());
    }

    // The query lists account, then session. With neither file nor job it adds latest=1. With
    // both, latest is dropped and file comes before job. query() returns the decoded form, so the
    // space in "a b.txt" shows as it is.
    void queryOrder()
    {
        const Conversation c = conversation(QStringLiteral("acc"), QStringLiteral("s1"));
        const QUrl base(QStringLiteral("http://127.0.0.1:1"));
        const HostClient client(Pairing{base, QString(), std::nullopt});
        QCOMPARE(client
                     .endpoint({QStringLiteral("acceptance")},
                               HostClient::acceptanceQuery(c, std::nullopt, std::nullopt))
                     .query(),
                 QStringLiteral("account=acc&session=s1&latest=1"));
        QCOMPARE(
            client
                .endpoint({QStringLiteral("acceptance")},
                          HostClient::acceptanceQuery(c, QStringLiteral("a b.txt"), QStringLiteral("j1")))
                .query(),
            QStringLiteral("account=acc&session=s1&file=a b.txt&job=j1"));
    }

    // A copy name is kept only when it is one plain file name. ".." and "." are rejected, along
    // with any path holding a slash, but "..hidden" is just a name that starts with dots.
    void copyNamesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("copy");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        QTest::newRow("dots inside") << "..hidden"
                                     << "..hidden";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("parent path") << "../../.bashrc"
                                     << "";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "";
        QTest::newRow("trailing slash") << "dir/"
                                        << "";
    }

    void copyNamesStayInTheirFolder()
    {
        QFETCH(QString, name);
        // value_or turns a rejected name into an empty string, so every rejected row expects "".
        // The "empty" row cannot tell an accepted empty name from a rejected one.
        QTEST(HostClient::copyName(name).value_or(QString()), "copy");
    }

    // In these rows a loopback host alone is not enough. Only http with an explicit port other
    // than 80 counts as local, and https, a missing port, port 80 and a non-loopback address do
    // not.
    void localFilesOnlyForThisComputer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::newRow("localhost") << "http://localhost:43117" << true;
        QTest::newRow("loopback") << "http://127.0.0.1:43117" << true;
        QTest::newRow("ipv6") << "http://[::1]:43117" << true;
        QTest::newRow("no port") << "http://localhost" << false;
        QTest::newRow("port 80") << "http://localhost:80" << false;
        QTest::newRow("https") << "https://localhost:43117" << false;
        QTest::newRow("other host") << "http://192.168.1.2:43117" << false;
    }

    void localFilesOnlyForThisComputer()
    {
        QFETCH(QString, address);
        QTEST(HostClient(Pairing{QUrl(address), QString(), std::nullopt}).usesLocalFiles(), "local");
    }

    // Both temporary folders are made in the same default folder before TMPDIR is redirected. That
    // makes temp a sibling of work, so the "../" path further on reaches secret.txt from the
    // working folder.
    void standInHostServesEvidenceAndFiles()
    {
        // Downloaded copies go under the cache folder: a home of the test's own.
        TemporaryHome home;
        QTemporaryDir work;
        QTemporaryDir temp;
        qputenv("TMPDIR", temp.path().toUtf8());
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("out")));
        QFile produced(work.filePath(QStringLiteral("out/report.md")));
        QVERIFY(produced.open(QIODevice::WriteOnly));
        produced.write("# Report\n");
        produced.close();
        QFile secret(temp.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("no");
        secret.close();

        StandInHost host;
        // The prompt job runs in the working folder, and that folder is where produced files are
        // resolved below.
        const QJsonObject sent = host.call("POST", QStringLiteral("jobs"),
                                           QJsonObject{{QStringLiteral("kind"), QStringLiteral("prompt")},
                                                       {QStringLiteral("accountId"), host.demoAccount()},
                                                       {QStringLiteral("prompt"), QStringLiteral("hello")},
                                                       {QStringLiteral("cwd"), work.path()}});
        const QString jobId =
            sent.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!jobId.isEmpty());
        const HostClient client(host.pairing());
        // Re-fetches the job until its status is "exited", for up to 15000 ms. Only after that
        // does the job carry the session id that the acceptance calls need.
        QTRY_COMPARE_WITH_TIMEOUT(await(client.job(jobId)).status, QStringLiteral("exited"), 15000);
        const QString session = *await(client.job(jobId)).sessionId;
        const Conversation c = conversation(host.demoAccount(), session);

        const AcceptanceCard latest = await(client.acceptance(c, std::nullopt));
        const AcceptanceCard named = await(client.acceptance(c, jobId));
        QCOMPARE(latest.verdict, QStringLiteral("partial"));
        QCOMPARE(named.commands.size(), 2);
        QVERIFY(latest.commands.at(0).passed() && !latest.commands.at(1).passed());
        QVERIFY(!latest.changes.files.isEmpty() && !latest.deliverables.isEmpty());
        const QString changed = latest.changes.files.first().path;
        // Diffs the first changed file with no job named. A genuine diff holds at least one line
        // break.
        const AcceptanceDiff diff = await(client.acceptanceDiff(c, changed, std::nullopt));
        QCOMPARE(diff.path, changed);
        QVERIFY(diff.text.contains(u'\n'));
        // A file the job never touched and an unknown job both fail with a real 404. Malformed
        // replies, by contrast, carry no status code.
        EXPECT_THROW(HostError, untouched,
                     await(client.acceptanceDiff(c, QStringLiteral("never-touched.txt"), jobId)));
        QCOMPARE(untouched->statusCode(), 404);
        EXPECT_THROW(HostError, unknownJob, await(client.acceptance(c, QStringLiteral("no-such-job"))));
        QCOMPARE(unknownJob->statusCode(), 404);

        // Produced files: inside the working folder only, copied under the previews folder.
        const ResourceInfo info =
            await(client.resource(ReadingResource(QStringLiteral("out/report.md"), std::nullopt), c));
        QCOMPARE(info.name, QStringLiteral("report.md"));
        QCOMPARE(info.kind, QStringLiteral("markdown"));
        const QString copy = await(client.resourceFile(info, c));
        QVERIFY(copy.startsWith(HostClient::previewsFolder() + u'/'));
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("report.md"));
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("# Report\n"));
        // Three ways out of the working folder: a relative climb into the sibling temp folder, the
        // absolute path of the same file, and a system file. Each must be refused with 404.
        for (const QString &outside :
             {QStringLiteral("../") + QFileInfo(temp.path()).fileName() + QStringLiteral("/secret.txt"),
              temp.filePath(QStringLiteral("secret.txt")), QStringLiteral("/etc/hostname")}) {
            EXPECT_THROW(HostError, served,
                         await(client.resource(ReadingResource::filePath(outside, std::nullopt), c)));
            QCOMPARE(served->statusCode(), 404);
        }
        // A hostile name from the host never leaves the previews folder, and nothing is fetched for it.
        ResourceInfo hostile = info;
        hostile.name = QStringLiteral("../../escape.md");
        const int before = host.requestCount(QStringLiteral("GET files"));
        EXPECT_THROW(HostError, escaped, await(client.resourceFile(hostile, c)));
        QCOMPARE(escaped->message(), QStringLiteral("文件路径无效"));
        QCOMPARE(host.requestCount(QStringLiteral("GET files")), before);
        QVERIFY(!QFile::exists(QDir(HostClient::previewsFolder()).filePath(QStringLiteral("../escape.md"))));
        // TMPDIR is restored so later tests use the default temporary folder.
        qunsetenv("TMPDIR");
    }
};

} // namespace testacceptance

QTEST_GUILESS_MAIN(testacceptance::TestAcceptance)
#include "TestAcceptance.moc"
