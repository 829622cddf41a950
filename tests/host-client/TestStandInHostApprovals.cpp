// The stand-in host's guard on high-risk allows: an allow of a high-risk
// request counts only with the device's signature; without one the host
// answers 403 and the job, the request and the approval record stay as they
// were. Denials and allows of lower risks need no signature.
#include "StandInHost.h"
#include "platform/Crypto.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

namespace teststandinhostapprovals {

namespace {
// A status of 0 means no HTTP status arrived, for example when the 30-second wait below ran out.
struct Answer
{
    int status = 0;
    QJsonObject body;
};

// A POST under /api/ whose status is kept, which StandInHost::call drops.
Answer post(const StandInHost &host, const QString &path, const QJsonObject &body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(host.address().toString() + QStringLiteral("/api/") + path));
    request.setRawHeader("x-vantoro-token", host.token());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = nam.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // On timeout the loop quits with the reply unfinished, so the status reads as 0 and the body
    // as an empty object.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  QJsonDocument::fromJson(reply->readAll()).object()};
    delete reply;
    return answer;
}

// Without an after= revision, this answers at once with the job as it stands. raise() relies on
// that to poll.
QJsonObject jobOf(StandInHost &host, const QString &id)
{
    return host.call("GET", QStringLiteral("jobs/") + id).value(QStringLiteral("job")).toObject();
}

// Starts a demo prompt and waits until its job raised its first request.
std::pair<QString, QJsonObject> raise(StandInHost &host, const QString &prompt)
{
    // The approval rows pick their request's risk through the demo markers in the prompt, such as
    // [[demo:command]] or [[demo:plan]].
    const QString id = host.call("POST", QStringLiteral("jobs"),
                                 {{"kind", "prompt"}, {"accountId", "demo"}, {"prompt", prompt}})
                           .value(QStringLiteral("job"))
                           .toObject()
                           .value(QStringLiteral("id"))
                           .toString();
    // Each look is a request to the host, which runs the job meanwhile.
    const QDeadlineTimer deadline(30000);
    // This is a busy poll with no sleep. An empty id skips it, and a lapsed deadline returns an
    // empty approval, so the risk comparison in the test then fails.
    while (!id.isEmpty() && !deadline.hasExpired()) {
        const QJsonArray approvals = jobOf(host, id).value(QStringLiteral("approvals")).toArray();
        if (!approvals.isEmpty())
            return {id, approvals.first().toObject()};
    }
    return {id, {}};
}

// The test takes first() of this array as the entry just written, so it counts on the newest entry
// coming first.
QJsonArray audit(StandInHost &host)
{
    return host.call("GET", QStringLiteral("audit")).value(QStringLiteral("entries")).toArray();
}
} // namespace

// One host serves every data row, created in initTestCase. Jobs and audit entries therefore pile
// up across rows, which is why the checks compare with snapshots taken in the same row.
class TestStandInHostApprovals : public QObject
{
    Q_OBJECT
    std::unique_ptr<StandInHost> m_host;
    QByteArray m_key; // this device's confirmation key, on record with the host

    // The device's signature over the host's six lines for an allow.
    QJsonObject signAllow(const QString &job, const QJsonObject &approval) const
    {
        // The UTC time with milliseconds is both a signed line and a field sent beside the
        // signature, so the two must be this same string.
        const QString signedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        // Joined with single newlines and no trailing one, the lines are the prefix, job id,
        // approval id, the word allow, the approval's digest and the signing time. When an
        // approval has no digest, that line is empty.
        const QString text = QStringList{QStringLiteral("razedu approve v1"),
                                         job,
                                         approval.value(QStringLiteral("id")).toString(),
                                         QStringLiteral("allow"),
                                         approval.value(QStringLiteral("digest")).toString(),
                                         signedAt}
                                 .join(u'\n');
        // The signature's bytes are sent as base64 text.
        return {{"signature", QString::fromLatin1(Crypto::p256Sign(m_key, text.toUtf8()).toBase64())},
                {"signedAt", signedAt}};
    }

private slots:
    // Every row needs a host that asks for signatures and knows this device's key. Both are set up
    // once here, before any row runs.
    void initTestCase()
    {
        m_host = std::make_unique<StandInHost>();
        // The guard holds because the host asks devices to sign.
        QVERIFY(m_host->call("GET", QStringLiteral("bootstrap"))
                    .value(QStringLiteral("phoneCeiling"))
                    .isObject());
        // A fresh key each run. Its public half is registered below and must be accepted, or every
        // signed row would fail.
        m_key = Crypto::p256Generate();
        QVERIFY(m_host
                    ->call("POST", QStringLiteral("device-key"),
                           {{"publicKey", QString::fromLatin1(Crypto::p256PublicKey(m_key).toBase64())}})
                    .value(QStringLiteral("registered"))
                    .toBool());
    }

    void cleanupTestCase() { m_host.reset(); }

    void anAllowOfAHighRiskRequestNeedsTheSignature_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("risk");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        // [[demo:command]] carries a digest, [[demo:approval]] none.
        QTest::newRow("high, unsigned allow") << "[[demo:command]]"
                                              << "high"
                                              << "allow" << false << 403 << "pending";
        // With no digest, signAllow puts an empty digest line in the signed text.
        QTest::newRow("high without digest, unsigned allow") << "[[demo:approval]]"
                                                             << "high"
                                                             << "allow" << false << 403 << "pending";
        // Every answer but a denial allows, whatever its words.
        QTest::newRow("high, unsigned allow in other words") << "[[demo:command]]"
                                                             << "high"
                                                             << "always" << false << 403 << "pending";
        QTest::newRow("high, signed allow") << "[[demo:command]]"
                                            << "high"
                                            << "allow" << true << 200 << "allowed";
        QTest::newRow("high without digest, signed allow") << "[[demo:approval]]"
                                                           << "high"
                                                           << "allow" << true << 200 << "allowed";
        QTest::newRow("high, unsigned deny") << "[[demo:command]]"
                                             << "high"
                                             << "deny" << false << 200 << "denied";
        QTest::newRow("medium, unsigned allow") << "[[demo:edit]]"
                                                << "medium"
                                                << "allow" << false << 200 << "allowed";
        QTest::newRow("low, unsigned allow") << "[[demo:plan]]"
                                             << "low"
                                             << "allow" << false << 200 << "allowed";
    }
    // Each row raises a request, snapshots the job and the audit record, then answers. On 403 it
    // checks that nothing moved and that a denial is still taken; otherwise it checks the new
    // audit entry.
    void anAllowOfAHighRiskRequestNeedsTheSignature()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, risk);
        QFETCH(QString, decision);
        QFETCH(bool, sign);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        // An empty approval here means raise() timed out, which the risk check on the next line
        // catches.
        const auto [job, approval] = raise(*m_host, prompt);
        QCOMPARE(approval.value(QStringLiteral("risk")).toString(), risk);
        const QJsonObject before = jobOf(*m_host, job);
        const QJsonArray recordBefore = audit(*m_host);

        QJsonObject body{{"accountId", "demo"},
                         {"requestId", approval.value(QStringLiteral("id"))},
                         {"decision", decision},
                         {"answers", QJsonObject()}};
        if (sign)
            body.insert(QStringLiteral("auth"), signAllow(job, approval));
        // The helper post() is used rather than host.call because the 403 status is needed.
        const Answer answer = post(*m_host, QStringLiteral("jobs/") + job, body);
        QCOMPARE(answer.status, status);
        const QJsonObject after = jobOf(*m_host, job);
        // Only the first approval is compared, since raise() returned the first one the job
        // raised.
        QCOMPARE(after.value(QStringLiteral("approvals"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("status")),
                 QJsonValue(outcome));

        if (status == 403) {
            QCOMPARE(answer.body.value(QStringLiteral("error")).toString(),
                     QStringLiteral("高风险操作需要本人确认，这次批准没有生效"));
            // The whole job object must be identical, not just the approval's status.
            QCOMPARE(after, before);
            QCOMPARE(audit(*m_host), recordBefore);
            // The request still waits and takes a denial.
            body.insert(QStringLiteral("decision"), QStringLiteral("deny"));
            QCOMPARE(post(*m_host, QStringLiteral("jobs/") + job, body).status, 200);
            return;
        }
        const QJsonObject entry = audit(*m_host).first().toObject();
        // Exactly one entry more than the snapshot, so an answer writes one record.
        QCOMPARE(audit(*m_host).size(), recordBefore.size() + 1);
        QCOMPARE(entry.value(QStringLiteral("decision")).toString(), decision);
        // The host marks the entry verified exactly when this row signed. Denials and lower risks
        // sent unsigned must read false.
        QCOMPARE(entry.value(QStringLiteral("auth")).toObject().value(QStringLiteral("verified")).toBool(),
                 sign);
    }
};

} // namespace teststandinhostapprovals

QTEST_GUILESS_MAIN(teststandinhostapprovals::TestStandInHostApprovals)
#include "TestStandInHostApprovals.moc"
