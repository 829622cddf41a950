// Signed high-risk allows end to end against the stand-in host: the device
// key made once and registered, the six signed lines, the host's refusal of
// tampered, foreign and replayed signatures, keychain failures that must not
// lose or replace a key, and the one responder's guard and signing rule.
#include "../ApprovalFixtures.h"
#include "../ApprovalHostFixture.h"
#include "Await.h"
#include "ExpectThrow.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "approvals/core/ApprovalResponder.h"
#include "approvals/core/ApprovalSigner.h"
#include "model/HostError.h"
#include "platform/Crypto.h"
#include "platform/Keychain.h"

#include <QTest>

namespace testapprovalsigning {

namespace {
// A keychain that fails as the test asks, over an in-memory one.
class FailingKeychain final : public Keychain
{
public:
    // The real store behind the wrapper; tests also reach it directly to plant or read a key
    // without the failures.
    std::unique_ptr<Keychain> inner = Keychain::inMemory();
    bool failGet = false;
    bool failSet = false;
    // Counts every set call, including ones that throw, since it is bumped before the failure
    // check.
    int sets = 0;
    // Throws a denied keychain error instead of reading while failGet is set.
    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        if (failGet)
            throw KeychainError(KeychainError::Kind::denied, QStringLiteral("locked"));
        return inner->get(service, account);
    }
    // Throws an unavailable keychain error after counting while failSet is set, so nothing reaches
    // the inner store.
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        ++sets;
        if (failSet)
            throw KeychainError(KeychainError::Kind::unavailable, QStringLiteral("no store"));
        inner->set(service, account, secret);
    }
    // Removal never fails and goes straight to the inner store.
    void remove(const QString &service, const QString &account) override { inner->remove(service, account); }
};

// Builds host info with an empty account list and, when asked, a phone ceiling; the tests use it
// to switch the signing rule on and off.
HostInfo withCeiling(bool ceiling)
{
    QJsonObject json{{"accounts", QJsonArray()}, {"claude", QJsonObject{{"path", "demo"}}}};
    if (ceiling)
        json.insert("phoneCeiling", QJsonObject{{"default", "default"}, {"widest", "acceptEdits"}});
    return HostInfo::fromJson(JsonReader(json));
}

SavedHost savedHost(const StandInHost &host)
{
    SavedHost saved;
    saved.pairing = host.pairing();
    saved.alias = QStringLiteral("Test host");
    return saved;
}

Job job(const QJsonObject &record)
{
    return Job::fromJson(JsonReader(record));
}

JobApproval approval(const QJsonObject &record)
{
    return JobApproval::fromJson(JsonReader(record));
}

// Scans the job's approvals for the given id; an empty string means it was not found.
QString statusOf(StandInHost &host, const QString &jobId, const QString &approvalId)
{
    for (const QJsonValue &value : approvalsOf(host, jobId))
        if (value.toObject().value("id").toString() == approvalId)
            return value.toObject().value("status").toString();
    return {};
}

// The host's audit entries as stored, newest first.
QJsonArray audit(StandInHost &host)
{
    return host.call("GET", "audit").value("entries").toArray();
}
} // namespace

class TestApprovalSigning : public QObject
{
    Q_OBJECT

private slots:
    void theSignedTextHasSixLines()
    {
        // With no digest the fifth line is empty, but it still takes its place.
        const QString text =
            ApprovalSigner::signedText("job-1", "approval-1", std::nullopt, "2026-01-02T03:04:05.006Z");
        QCOMPARE(text,
                 QStringLiteral("razedu approve v1\njob-1\napproval-1\nallow\n\n2026-01-02T03:04:05.006Z"));
        // Five line breaks keep six lines even when the digest line is empty.
        QCOMPARE(text.count('\n'), 5);
        // 1,800,000,000,123 ms after the epoch is written in UTC with milliseconds and a Z suffix.
        QCOMPARE(ApprovalSigner::signingTime(QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC)),
                 QStringLiteral("2027-01-15T08:00:00.123Z"));
    }

    void aSignedHighRiskAllowRoundTripsThroughTheResponder()
    {
        TemporaryHome home;
        TestEnvironment env;
        PresenceScope presence;
        StandInHost host;
        const QJsonObject started = startDemo(host, "[[demo:command]]");
        const QJsonObject raised = waitForApproval(host, started.value("id").toString());
        QCOMPARE(raised.value("risk").toString(), QStringLiteral("high"));
        const SavedHost saved = savedHost(host);
        // The selection names the same saved host, the demo account and a phone ceiling, so a
        // high-risk allow is signed.
        const ApprovalResponder responder(saved, [&] {
            return ApprovalResponder::Selection{saved, QStringLiteral("demo"), withCeiling(true)};
        });
        // The responder answers with the job as the host now holds it and the raised approval.
        const JobResult result = await(responder.respond(
            job(host.call("GET", "jobs/" + started.value("id").toString()).value("job").toObject()),
            approval(raised), ApprovalReply{"allow", {}, {}, {}, {}}));
        QCOMPARE(result.job.approvals->first().status, QStringLiteral("allowed"));
        // Signing asks for one presence check.
        QCOMPARE(presence.presence.asked, 1);
        // The first signing registers the device key with the host once.
        QCOMPARE(host.requestCount("POST device-key"), 1);
        const QJsonObject sent = host.lastBody("POST jobs/" + started.value("id").toString());
        const QJsonObject auth = sent.value("auth").toObject();
        // The reply's auth carries only the signature and its time, no key.
        QCOMPARE(auth.keys(), (QStringList{"signature", "signedAt"}));
        // The key stays in the keychain under the host scope; its public half
        // is what the host has on record.
        const auto stored =
            Keychain::shared().get(ApprovalSigner::keychainService, HostClient(host.pairing()).localScope());
        QVERIFY(stored);
        QCOMPARE(host.call("GET", "device-key").value("publicKey").toString(),
                 ApprovalSigner::publicKeyText(*stored));
        // The newest audit entry is the allow, marked verified.
        const QJsonObject entry = audit(host).first().toObject();
        QCOMPARE(entry.value("event").toString(), QStringLiteral("approval"));
        QCOMPARE(entry.value("auth").toObject().value("verified").toBool(), true);
    }

    void theHostRefusesTamperedForeignAndReplayedSignatures()
    {
        TemporaryHome home;
        TestEnvironment env;
        PresenceScope presence;
        StandInHost host;
        const HostClient client(host.pairing());
        const QJsonObject started = startDemo(host, "[[demo:command]]");
        const QString jobId = started.value("id").toString();
        const JobApproval asked = approval(waitForApproval(host, jobId));
        const Job held = job(host.call("GET", "jobs/" + jobId).value("job").toObject());
        // A genuine signature, made once and reused for the replay further down.
        const QMap<QString, QString> auth = await(ApprovalSigner::sign(jobId, asked, client));

        // Tampered: the same signature over another time.
        QMap<QString, QString> tampered = auth;
        // Changing only signedAt to one second earlier leaves the signature over other text.
        tampered["signedAt"] = ApprovalSigner::signingTime(QDateTime::currentDateTimeUtc().addSecs(-1));
        EXPECT_THROW(
            HostError, tamperedRefusal,
            await(ApprovalAnswer::answer(client, held, asked, ApprovalReply{"allow", {}, {}, {}, tampered})));
        // The host answers 403 and the approval stays pending.
        QCOMPARE(tamperedRefusal->statusCode(), std::optional<int>(403));
        QCOMPARE(statusOf(host, jobId, asked.id), QStringLiteral("pending"));

        // Foreign: a valid signature over the right lines by another key.
        const QByteArray other = Crypto::p256Generate();
        const QString signedAt = ApprovalSigner::signingTime(QDateTime::currentDateTimeUtc());
        // The lines match the request, digest included, but the signing key does not.
        const QMap<QString, QString> foreign{
            {"signature",
             QString::fromLatin1(
                 Crypto::p256Sign(
                     other, ApprovalSigner::signedText(jobId, asked.id, asked.digest, signedAt).toUtf8())
                     .toBase64())},
            {"signedAt", signedAt}};
        EXPECT_THROW(
            HostError, foreignRefusal,
            await(ApprovalAnswer::answer(client, held, asked, ApprovalReply{"allow", {}, {}, {}, foreign})));
        QCOMPARE(foreignRefusal->statusCode(), std::optional<int>(403));
        QCOMPARE(statusOf(host, jobId, asked.id), QStringLiteral("pending"));

        // The genuine one is taken once; the same signature again is refused
        // as used, not merely as an answered request.
        await(ApprovalAnswer::answer(client, held, asked, ApprovalReply{"allow", {}, {}, {}, auth}));
        QCOMPARE(statusOf(host, jobId, asked.id), QStringLiteral("allowed"));
        // The same body is posted raw through the host, so the refusal lands in the audit rather
        // than as a thrown error.
        const QJsonObject replay =
            ApprovalAnswer::body(held, asked, ApprovalReply{"allow", {}, {}, {}, auth});
        host.call("POST", "jobs/" + jobId, replay);
        const QJsonArray entries = audit(host);
        QStringList results;
        for (const QJsonValue &value : entries)
            results.append(value.toObject().value("result").toString());
        // Newest first: the replay, the accepted allow, the foreign and the
        // tampered ones; the registration has no result.
        QCOMPARE(results.mid(0, 4), (QStringList{"refused_stale", "", "refused_auth", "refused_auth"}));
    }

    void theKeyIsMadeOnceAndRegisteredOnce()
    {
        TemporaryHome home;
        TestEnvironment env;
        PresenceScope presence;
        StandInHost host;
        const HostClient client(host.pairing());
        const JobApproval asked = approvalFrom({{"id", "a-1"}, {"risk", "high"}});
        // Two signings in a row: the host's record is read each time (two GETs), but the key is
        // registered only once.
        await(ApprovalSigner::sign("j", asked, client));
        await(ApprovalSigner::sign("j", asked, client));
        QCOMPARE(host.requestCount("GET device-key"), 2);
        QCOMPARE(host.requestCount("POST device-key"), 1);
    }

    void aHostWithAnotherKeyOnRecordIsAConflict()
    {
        TemporaryHome home;
        TestEnvironment env;
        PresenceScope presence;
        StandInHost host;
        // A foreign public key is put on record before the client signs anything.
        const QString otherKey =
            QString::fromLatin1(Crypto::p256PublicKey(Crypto::p256Generate()).toBase64());
        QVERIFY(host.call("POST", "device-key", {{"publicKey", otherKey}}).value("registered").toBool());
        EXPECT_THROW(ApprovalSignerFailure, failure,
                     await(ApprovalSigner::sign("j", approvalFrom(), HostClient(host.pairing()))));
        // A different key on record is a conflict; the client does not replace it.
        QCOMPARE(failure->kind(), ApprovalSignerFailure::Kind::conflict);
        QCOMPARE(host.requestCount("POST device-key"), 1); // only the test's own
        // The conflict is found before any presence check.
        QCOMPARE(presence.presence.asked, 0);
    }

    // What goes wrong before anything is signed, and what is kept.
    void keychainFailuresKeepTheKeyAndRegisterNothing()
    {
        TemporaryHome home;
        TestEnvironment env;
        PresenceScope presence;
        StandInHost host;
        const HostClient client(host.pairing());
        FailingKeychain keychain;
        // Swaps the shared keychain for the failing one; the guard puts the previous one back even
        // if a check below returns early.
        Keychain *previous = Keychain::setShared(&keychain);
        const auto restore = qScopeGuard([previous] { Keychain::setShared(previous); });
        const QString scope = client.localScope();

        // A keychain that will not answer: no new key in place of the enrolled one.
        keychain.inner->set(ApprovalSigner::keychainService, scope, Crypto::p256Generate());
        const auto enrolled = keychain.inner->get(ApprovalSigner::keychainService, scope);
        keychain.failGet = true;
        // A read failure surfaces as a keychain error and no new key is written in its place.
        QVERIFY_THROWS_EXCEPTION(KeychainError, await(ApprovalSigner::sign("j", approvalFrom(), client)));
        QCOMPARE(keychain.sets, 0);
        QCOMPARE(keychain.inner->get(ApprovalSigner::keychainService, scope), enrolled);

        // A new key that cannot be stored is neither registered nor used.
        keychain.failGet = false;
        // With no key stored, signing must make a new one, and storing it fails.
        keychain.inner->remove(ApprovalSigner::keychainService, scope);
        keychain.failSet = true;
        QVERIFY_THROWS_EXCEPTION(KeychainError, await(ApprovalSigner::sign("j", approvalFrom(), client)));
        // The failed store stops the signing before any device-key request reaches the host.
        QCOMPARE(host.requestCount("GET device-key") + host.requestCount("POST device-key"), 0);

        // A stored item that is no key fails and stays.
        keychain.failSet = false;
        // An item that is not a valid key is planted under the same scope.
        keychain.inner->set(ApprovalSigner::keychainService, scope, QByteArray("not a key"));
        // It fails as a user error and the item is left as it was.
        QVERIFY_THROWS_EXCEPTION(UserError, await(ApprovalSigner::sign("j", approvalFrom(), client)));
        QCOMPARE(keychain.inner->get(ApprovalSigner::keychainService, scope),
                 std::optional<QByteArray>("not a key"));
        // None of the three failures reached the presence check.
        QCOMPARE(presence.presence.asked, 0);
    }

    void withoutAPresenceCheckNothingIsSigned()
    {
        TemporaryHome home;
        TestEnvironment env;
        PresenceScope presence;
        StandInHost host;
        // A device that cannot ask for presence fails as unavailable before signing.
        presence.presence.canAsk = false;
        EXPECT_THROW(ApprovalSignerFailure, failure,
                     await(ApprovalSigner::sign("j", approvalFrom(), HostClient(host.pairing()))));
        QCOMPARE(failure->kind(), ApprovalSignerFailure::Kind::unavailable);
        presence.presence.canAsk = true;
        // A check the user declines ends in PresenceCancelled.
        presence.presence.confirms = false;
        QVERIFY_THROWS_EXCEPTION(
            PresenceCancelled, await(ApprovalSigner::sign("j", approvalFrom(), HostClient(host.pairing()))));
    }

    void theResponderGuardsTheAccountAndSignsOnlyWhereTheRuleSays()
    {
        TemporaryHome home;
        TestEnvironment env(Language::chinese);
        PresenceScope presence;
        StandInHost host;
        const SavedHost saved = savedHost(host);
        SavedHost elsewhere = saved;
        // Differs from the saved host only by address, which is enough for the guard.
        elsewhere.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:1"));
        ApprovalResponder::Selection selection{elsewhere, QStringLiteral("demo"), withCeiling(true)};
        const ApprovalResponder responder(saved, [&selection] { return selection; });
        // True only when answering throws a host error with the account-switch message; success or
        // any other error gives false.
        const auto refused = [&](const Job &held, const JobApproval &asked) {
            try {
                await(responder.respond(held, asked, ApprovalReply{"deny", {}, {}, {}, {}}));
            } catch (const HostError &error) {
                return error.message() == QStringLiteral("账号已切换，请在原会话处理");
            }
            return false;
        };
        // Even a deny is refused when the selection's host is not the responder's.
        QVERIFY(refused(jobFrom(), approvalFrom()));
        selection.host = saved;
        // Right host but another account: refused.
        selection.accountId = QStringLiteral("other");
        QVERIFY(refused(jobFrom(), approvalFrom()));
        // No account selected at all: refused as well.
        selection.accountId.reset();
        QVERIFY(refused(jobFrom(), approvalFrom()));

        // Without a phone ceiling a high-risk allow goes unsigned (which the
        // stand-in host, always asking devices to sign, refuses).
        selection.accountId = QStringLiteral("demo");
        // Without a phone ceiling a high-risk allow is not signed.
        selection.info = withCeiling(false);
        const QJsonObject started = startDemo(host, "[[demo:command]]");
        const QString jobId = started.value("id").toString();
        const JobApproval asked = approval(waitForApproval(host, jobId));
        EXPECT_THROW(HostError, refusedUnsigned,
                     await(responder.respond(job(host.call("GET", "jobs/" + jobId).value("job").toObject()),
                                             asked, ApprovalReply{"allow", {}, {}, {}, {}})));
        QCOMPARE(refusedUnsigned->statusCode(), std::optional<int>(403));
        // The request was sent once, without auth, and neither presence nor the device-key record
        // was touched.
        QCOMPARE(host.requestCount("POST jobs/" + jobId), 1);
        QVERIFY(!host.lastBody("POST jobs/" + jobId).contains("auth"));
        QCOMPARE(presence.presence.asked, 0);
        QCOMPARE(host.requestCount("GET device-key"), 0);
    }

    void theSigningRule_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<bool>("ceiling");
        QTest::addColumn<bool>("signs");
        // Only an allow of a high-risk request under a phone ceiling signs.
        QTest::newRow("high allow") << QJsonObject{{"risk", "high"}} << "allow" << true << true;
        QTest::newRow("high deny") << QJsonObject{{"risk", "high"}} << "deny" << true << false;
        QTest::newRow("no ceiling") << QJsonObject{{"risk", "high"}} << "allow" << false << false;
        QTest::newRow("medium") << QJsonObject{{"risk", "medium"}} << "allow" << true << false;
        // A high-risk allow that carries questions is not signed.
        QTest::newRow("questions") << QJsonObject{{"risk", "high"},
                                                  {"questions", QJsonArray{question("q", false, {})}}}
                                   << "allow" << true << false;
        // A high-risk plan is signed: the card shows it no hold button, but
        // the host still asks for proof of a high-risk allow.
        QTest::newRow("high plan") << QJsonObject{{"risk", "high"}, {"tool", "ExitPlanMode"}} << "allow"
                                   << true << true;
    }
    void theSigningRule()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, decision);
        QFETCH(bool, ceiling);
        QFETCH(bool, signs);
        // Each row's request, decision and ceiling are checked against the expected signing
        // verdict.
        QCOMPARE(ApprovalResponder::signs(approvalFrom(extra), ApprovalReply{decision, {}, {}, {}, {}},
                                          withCeiling(ceiling)),
                 signs);
        // With no host info at all, no row signs.
        QVERIFY(!ApprovalResponder::signs(approvalFrom(extra), ApprovalReply{decision, {}, {}, {}, {}},
                                          std::nullopt));
    }
};

} // namespace testapprovalsigning

QTEST_GUILESS_MAIN(testapprovalsigning::TestApprovalSigning)
#include "TestApprovalSigning.moc"
