/*
 * Checks the JSON body that PromptJob::toJson builds for several kinds of request. Whole objects
 * are compared, so an extra key fails as surely as a missing one. A shared plain job supplies the
 * four members every body carries, and each row adds the optional members for one kind of request.
 */
#include "model/PromptJob.h"

#include <QJsonDocument>
#include <QTest>

namespace testpromptjob {

namespace {
// These are the four members every row shares; the base string in body_data spells out the same
// values as JSON.
PromptJob plain()
{
    PromptJob job;
    job.requestId = QStringLiteral("6F1B3E0A-0000-4000-8000-000000000001");
    job.accountId = QStringLiteral("demo");
    job.prompt = QStringLiteral("hello");
    return job;
}

// Malformed JSON here would give an empty object rather than an error, which is why body checks
// that the expected object is not empty.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// The body of a prompt is what the host reads and what a restart finds on
// disk: every member the host takes under its own name, and nothing that is
// not set.
class TestPromptJob : public QObject
{
    Q_OBJECT

private slots:
    void body_data()
    {
        QTest::addColumn<PromptJob>("job");
        QTest::addColumn<QJsonObject>("body");
        const QByteArray base =
            R"("kind":"prompt","accountId":"demo","prompt":"hello","requestId":"6F1B3E0A-0000-4000-8000-000000000001")";

        QTest::newRow("bare") << plain() << object("{" + base + "}");

        PromptJob start = plain();
        start.cwd = QStringLiteral("/work/site");
        start.permissionMode = QStringLiteral("acceptEdits");
        // The third selection member is nullopt and its key is missing from the expected JSON:
        // unset optionals write nothing.
        start.selection = ModelSelection{QStringLiteral("opus"), QStringLiteral("high"), std::nullopt};
        QTest::newRow("a new conversation")
            << start
            << object(
                   "{" + base +
                   R"(,"cwd":"/work/site","permissionMode":"acceptEdits","selection":{"model":"opus","effort":"high"}})");

        PromptJob next = plain();
        next.sessionId = QStringLiteral("s1");
        next.attachments = {QStringLiteral("a1"), QStringLiteral("a2")};
        next.delivery = QStringLiteral("queue");
        QTest::newRow("into a conversation, files uploaded, queued")
            << next
            << object("{" + base + R"(,"sessionId":"s1","attachments":["a1","a2"],"delivery":"queue"})");

        PromptJob desktop = plain();
        desktop.sessionId = QStringLiteral("s2");
        // liveDesktop has no key of its own in the body; it turns into liveTarget "desktop"
        // together with inline true.
        desktop.liveDesktop = true;
        QTest::newRow("the live desktop conversation")
            << desktop << object("{" + base + R"(,"sessionId":"s2","liveTarget":"desktop","inline":true})");

        // An empty text and no files still name every member the host needs.
        PromptJob empty = plain();
        empty.prompt.clear();
        // A sessionId that is set but empty still writes its key, unlike the unset one in the bare
        // row.
        empty.sessionId = QString();
        QTest::newRow("empty texts stay present")
            << empty
            << object(
                   R"({"kind":"prompt","accountId":"demo","prompt":"","requestId":"6F1B3E0A-0000-4000-8000-000000000001","sessionId":""})");
    }
    void body()
    {
        QFETCH(PromptJob, job);
        QFETCH(QJsonObject, body);
        QVERIFY(!body.isEmpty());
        // QJsonObject equality ignores key order, so only the key names and their values matter.
        QCOMPARE(job.toJson(), body);
    }
};

} // namespace testpromptjob

QTEST_GUILESS_MAIN(testpromptjob::TestPromptJob)
#include "TestPromptJob.moc"
