// The approval record's pages and the recovery centre's lists: what an
// older page may join, the query of each page, the host's paging, and which
// jobs and approvals the recovery centre lists and announces.
#include "../ApprovalFixtures.h"
#include "../ApprovalHostFixture.h"
#include "Await.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "approvals/core/ApprovalRecord.h"
#include "approvals/core/RecoveryModel.h"
#include "platform/Crypto.h"

#include <QTest>

namespace testapprovalrecord {

using namespace approvalrecord;

namespace {
// Builds a bare page whose entries carry only seq, a fixed at of "t" and the approval event, in
// the order given, so the record tests can pass newest-first sequences such as {9, 8}; continuous
// defaults to true unless a test asks otherwise.
Page page(QList<qint64> seqs, bool more, bool continuous = true)
{
    Page out;
    for (qint64 seq : seqs)
        out.entries.append(
            Entry::fromJson(JsonReader(QJsonObject{{"seq", seq}, {"at", "t"}, {"event", "approval"}})));
    out.more = more;
    out.continuous = continuous;
    return out;
}

// Reads state.page directly, so it may only be called once a page has been loaded into the state.
QList<qint64> seqs(const State &state)
{
    QList<qint64> out;
    for (const Entry &entry : state.page->entries)
        out.append(entry.seq);
    return out;
}
} // namespace

class TestApprovalRecord : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void queries()
    {
        // The first argument is the high-risk filter and the second the before cursor: no filter
        // and no cursor give an empty query.
        QCOMPARE(query(false, std::nullopt), Query());
        // The filter adds high=1 on its own.
        QCOMPARE(query(true, std::nullopt), (Query{{"high", "1"}}));
        // A cursor of 42 is sent as the text "42" after the filter pair.
        QCOMPARE(query(true, 42), (Query{{"high", "1"}, {"before", "42"}}));
    }

    void olderPagesJoinOnlyTheListTheyWereAskedFor()
    {
        State state;
        QVERIFY(!beginMore(state)); // nothing loaded
        loaded(state, page({}, false));
        QVERIFY(!beginMore(state)); // no entries
        // A page that says more exists (more = true) and is not continuous (continuous = false);
        // with entries present, beginMore can now start.
        loaded(state, page({9, 8}, true, false));
        // The cursor is the seq of the last, oldest entry: 8 from {9, 8}.
        const auto cursor = beginMore(state);
        QCOMPARE(cursor, std::optional<qint64>(8));
        QVERIFY(!beginMore(state)); // one at a time
        // The reply names the cursor 8 it was asked with and false, matching state.highOnly at
        // that point, so it is appended below the existing entries.
        moreLoaded(state, 8, false, page({7, 6}, false, true));
        QCOMPARE(seqs(state), (QList<qint64>{9, 8, 7, 6}));
        // more comes from the older page, which says nothing is left.
        QVERIFY(!state.page->more);
        QVERIFY(!state.page->continuous); // the newest page's verdict stays
        // Joining clears loadingMore, so a further beginMore could start.
        QVERIFY(!state.loadingMore);

        // The filter changed while the older page loaded: it is dropped.
        loaded(state, page({9, 8}, true));
        beginMore(state);
        // Flipping highOnly after the request leaves the reply's false no longer matching the
        // state.
        state.highOnly = true;
        moreLoaded(state, 8, false, page({7}, false));
        QCOMPARE(seqs(state), (QList<qint64>{9, 8}));
        // loadingMore is cleared even when the reply is dropped, so paging is not stuck.
        QVERIFY(!state.loadingMore);
        // The list was replaced meanwhile: dropped too.
        beginMore(state);
        // A fresh load lands while the older page is in flight; the reply below still names cursor
        // 8, and its true matches highOnly, yet it is dropped.
        loaded(state, page({12, 11}, true));
        moreLoaded(state, 8, true, page({7}, false));
        QCOMPARE(seqs(state), (QList<qint64>{12, 11}));
        // A failure keeps the page and shows the error.
        beginMore(state);
        // The list is left as it was; only the error is set.
        moreFailed(state, "offline");
        QCOMPARE(seqs(state), (QList<qint64>{12, 11}));
        QCOMPARE(state.error, std::optional<QString>("offline"));
        // A later successful load clears the error.
        loaded(state, page({12}, false));
        QVERIFY(!state.error);
    }

    void labelsAndDetails_data()
    {
        // Each row gives the raw JSON of an entry and the expected label and detail text in the
        // test's Chinese locale.
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail");
        QTest::newRow("allowed, signed")
            << QJsonObject{{"event", "approval"},
                           {"decision", "allow"},
                           {"risk", "high"},
                           {"surface", "app"},
                           {"auth", QJsonObject{{"kind", "enclave_signature"}, {"verified", true}}}}
            << "批准"
            << "在 App 里 · 已本人确认";
        // With no decision the label is the one used for a denial, and with nothing else given the
        // detail is empty.
        QTest::newRow("no decision is a denial") << QJsonObject{{"event", "approval"}} << "拒绝"
                                                 << "";
        // A refused_auth result with an unverified signature replaces the confirmation part; no
        // surface is given, so none appears.
        QTest::newRow("unverified signature")
            << QJsonObject{{"event", "approval"},
                           {"decision", "allow"},
                           {"result", "refused_auth"},
                           {"auth", QJsonObject{{"kind", "enclave_signature"}, {"verified", false}}}}
            << "批准"
            << "没有本人确认，被拒";
        // Medium risk is spelled out in the detail, unlike the high risk of the first row, and the
        // device name comes last after the surface.
        QTest::newRow("medium on a notification")
            << QJsonObject{{"event", "answer"},
                           {"risk", "medium"},
                           {"surface", "notification"},
                           {"device", QJsonObject{{"id", "d"}, {"name", "Phone"}}}}
            << "回答"
            << "中风险 · 在通知上 · Phone";
        // An event the code does not know is shown by its raw name, with an empty detail.
        QTest::newRow("unknown event") << QJsonObject{{"event", "custom_thing"}} << "custom_thing"
                                       << "";
    }
    void labelsAndDetails()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, label);
        QFETCH(QString, detail);
        // seq and at are added to every row, so rows only list the fields under test.
        json.insert("seq", 1);
        json.insert("at", "t");
        const Entry entry = Entry::fromJson(JsonReader(json));
        QCOMPARE(approvalrecord::label(entry), label);
        QCOMPARE(approvalrecord::detail(entry), detail);
    }

    void theHostPagesByBeforeAndFilters()
    {
        TemporaryHome home;
        StandInHost::Options options;
        options.extraEnvironment.insert("VIRUREVOR_HOST_AUDIT_PAGE", "2");
        StandInHost host(options);
        // A denied high-risk command, a denied edit and a key registration.
        const QString job = startDemo(host, "[[demo:command]] [[demo:edit]]").value("id").toString();
        // Each demo step raises its own approval; i picks the first, then the second.
        for (int i = 1; i <= 2; ++i) {
            const QJsonObject asked = waitForApproval(host, job, i);
            QVERIFY(!asked.isEmpty());
            // Each approval is denied, which writes an audit entry for it.
            host.call("POST", "jobs/" + job,
                      {{"accountId", "demo"},
                       {"requestId", asked.value("id")},
                       {"decision", "deny"},
                       {"answers", QJsonObject()}});
        }
        host.call("POST", "device-key", {{"publicKey", "bad"}}); // refused: nothing logged
        // A fresh P-256 key pair; only its public half, in base64, is sent.
        const QString key = QString::fromLatin1(Crypto::p256PublicKey(Crypto::p256Generate()).toBase64());
        QVERIFY(host.call("POST", "device-key", {{"publicKey", key}}).value("registered").toBool());
        const HostClient client(host.pairing());
        // The newest page comes first: the key registration, then the medium-risk edit denial,
        // with a third entry left over, hence more is true.
        const Page first = await(fetch(client, false, std::nullopt));
        QCOMPARE(first.entries.size(), 2);
        QVERIFY(first.more);
        QVERIFY(first.continuous);
        QCOMPARE(first.entries.at(0).event, QStringLiteral("device_key"));
        QCOMPARE(first.entries.at(1).risk, std::optional<QString>("medium"));
        // Passing the oldest seq of the first page as before yields the remaining high-risk
        // command denial, and no more pages.
        const Page older = await(fetch(client, false, first.entries.last().seq));
        QCOMPARE(older.entries.size(), 1);
        QVERIFY(!older.more);
        QCOMPARE(older.entries.first().risk, std::optional<QString>("high"));
        QCOMPARE(older.entries.first().decision, std::optional<QString>("deny"));
        // The high-only filter keeps just the command denial, the same entry the second page
        // returned.
        const Page high = await(fetch(client, true, std::nullopt));
        QCOMPARE(high.entries.size(), 1);
        QCOMPARE(high.entries.first().seq, older.entries.first().seq);
    }

    void recoveryListsJobsThatNeedTheUser()
    {
        // Three approval records that differ only by id and status: pending and answering still
        // wait on the user, allowed is settled.
        const QJsonObject pending{
            {"id", "p"}, {"tool", "Bash"}, {"title", "t"}, {"preview", ""}, {"status", "pending"}};
        const QJsonObject answering{
            {"id", "a"}, {"tool", "Bash"}, {"title", "t"}, {"preview", ""}, {"status", "answering"}};
        const QJsonObject done{
            {"id", "d"}, {"tool", "Bash"}, {"title", "t"}, {"preview", ""}, {"status", "allowed"}};
        // Job 1 has one approval still answering; 2 has only a settled one; 3 exited with a
        // pending one; 4 is uncertain; 5 is uncertain but reconciled; 6 has a pending one and a
        // session id.
        const QList<Job> jobs{
            jobFrom({{"id", "1"}, {"approvals", QJsonArray{done, answering}}}),
            jobFrom({{"id", "2"}, {"approvals", QJsonArray{done}}}),
            jobFrom({{"id", "3"}, {"status", "exited"}, {"approvals", QJsonArray{pending}}}),
            jobFrom({{"id", "4"}, {"status", "uncertain"}}),
            jobFrom({{"id", "5"}, {"status", "uncertain"}, {"reconciledAt", "t"}}),
            jobFrom({{"id", "6"}, {"sessionId", "s"}, {"approvals", QJsonArray{pending}}})};
        QStringList listed;
        for (const Job &job : recovery::listed(jobs))
            listed.append(job.id);
        // Listed are the job with an answering approval, the unreconciled uncertain job and the
        // live job with a pending approval, in the input order.
        QCOMPARE(listed, (QStringList{"1", "4", "6"}));
        SavedHost host;
        host.pairing.address = QUrl("http://127.0.0.1:5");
        // The key joins the host address, the account demo and the approval id; here it is the
        // answering approval "a" of job 1.
        QCOMPARE(recovery::approvalKey(host, jobs.at(0), jobs.at(0).approvals->at(1)),
                 QStringLiteral("thread:http://127.0.0.1:5:demo::approval:a"));
        // Two keys: "a" from job 1 and "p" from job 6; job 1's settled approval and job 4, which
        // has none, add none.
        QCOMPARE(recovery::approvalKeys(host, recovery::listed(jobs)).size(), 2);
        // With an empty second argument the title falls back to a fixed label.
        QCOMPARE(recovery::titleLine(jobs.at(0), {}), QStringLiteral("待处理会话"));
        QCOMPARE(recovery::accountLine(jobs.at(0), {}), QStringLiteral("demo"));
    }

    void newApprovalsAreAnnouncedOnceAfterTheBaseline()
    {
        // seen carries the baseline and the ids already announced across calls.
        recovery::Seen seen;
        // The first call for surface 1 only records a baseline; nothing is announced.
        QCOMPARE(recovery::newApprovals(seen, {"b", "a"}, 1), QStringList());
        // Only c and d are new, and they come back sorted, not in the order they were given.
        QCOMPARE(recovery::newApprovals(seen, {"a", "b", "d", "c"}, 1), (QStringList{"c", "d"}));
        // a and c are known, and the ids that disappeared do not count as new.
        QCOMPARE(recovery::newApprovals(seen, {"a", "c"}, 1), QStringList());
        // Another visible surface: a new baseline, nothing announced.
        QCOMPARE(recovery::newApprovals(seen, {"e"}, 2), QStringList());
        // After the new baseline for surface 2, only f is announced.
        QCOMPARE(recovery::newApprovals(seen, {"e", "f"}, 2), QStringList{"f"});
    }
};

} // namespace testapprovalrecord

QTEST_GUILESS_MAIN(testapprovalrecord::TestApprovalRecord)
#include "TestApprovalRecord.moc"
