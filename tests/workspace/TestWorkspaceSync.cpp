// The session list pass against the stand-in host, with a hand-moved clock.

#include "Await.h"
#include "HostFixture.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "storage/LocalRecords.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/detail/OfflineIndex.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace testworkspacesync {

using namespace fixtures;

namespace {
// Counts every change signal of an object.
class SignalCounter
{
public:
    // Spies on the signals from methodOffset onward, which skips signals inherited from base
    // classes. Names and spies are appended together, so index i in m_names describes m_spies[i].
    explicit SignalCounter(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal) {
                m_names.append(QString::fromLatin1(meta->method(i).name()));
                m_spies.push_back(std::make_unique<QSignalSpy>(object, meta->method(i)));
            }
    }
    // Lists, in declaration order, the signals emitted at least once since construction or the
    // last clear().
    QStringList fired() const
    {
        QStringList out;
        for (size_t i = 0; i < m_spies.size(); ++i)
            if (m_spies[i]->count() > 0)
                out.append(m_names[qsizetype(i)]);
        return out;
    }
    void clear()
    {
        for (auto &spy : m_spies)
            spy->clear();
    }

private:
    // Parallel to m_spies, and indexed the same way.
    QStringList m_names;
    // Held by pointer because a QSignalSpy is a QObject and cannot be copied or moved into the
    // vector.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// Builds a sessions reply with sessions, activity and an empty warnings array. The members in
// extra are inserted afterwards, so they add to these or overwrite them.
QJsonObject indexJson(const QJsonArray &sessions, const QJsonArray &activity = {}, const QJsonObject &extra = {})
{
    QJsonObject index{{"sessions", sessions}, {"activity", activity}, {"warnings", QJsonArray()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        index.insert(it.key(), it.value());
    return index;
}

using hostfixture::bytes;
using hostfixture::fault;

// Returns the conversation ids in list order, so comparisons also check order.
QStringList ids(const QList<Conversation> &list)
{
    QStringList out;
    for (const Conversation &c : list)
        out.append(c.id);
    return out;
}

// A workspace on the stand-in host that has no host information yet: the
// first pass fetches it.
struct Fixture : hostfixture::HostFixture
{
    Fixture() : HostFixture(false) {}
};
} // namespace

class TestWorkspaceSync : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    // The reply is built to force conflicts. s1 is listed twice, d1 is also recently deleted, and
    // s2 is also archived. The ids "new" and "old" appear only in activity, and "old" is also in
    // archivedIds. Expected: d1 only among the deleted, s2 kept active rather than archived, and
    // s1 once. "new" becomes an active placeholder listed first, and "old" an archived one ahead
    // of a9.
    void passAppliesTheIndexInHostOrder()
    {
        Fixture f;
        const QJsonObject index = indexJson(
            {conversationJson("s1"), conversationJson("s2"), conversationJson("d1"), conversationJson("s1")},
            {QJsonObject{{"sessionId", "s2"}, {"status", "running"}, {"cwd", "/w"}, {"startedAt", "t"},
                         {"waiting", "审批"}},
             QJsonObject{{"sessionId", "s2"}, {"status", "idle"}, {"cwd", "/w"}, {"startedAt", "t"},
                         {"waiting", "later text"}},
             QJsonObject{{"sessionId", "new"}, {"status", "error"}, {"cwd", "/w/x"}, {"startedAt", "t0"}},
             QJsonObject{{"sessionId", "old"}, {"status", "running"}, {"cwd", "/w/y"}, {"startedAt", "t1"}},
             QJsonObject{{"sessionId", "new"}, {"status", "running"}, {"cwd", "/w/x"}, {"startedAt", "t2"}}},
            {{"attentionCount", 3},
             {"recentlyDeleted", QJsonArray{conversationJson("d1")}},
             {"archivedSessions", QJsonArray{conversationJson("s2"), conversationJson("a9")}},
             {"archivedIds", QJsonArray{"old", "a9"}},
             {"removedProjects", QJsonArray{"/gone"}}});
        f.answer(bytes(index));
        await(f.workspace.sync());

        // Recently deleted before active before archived; placeholders first.
        QCOMPARE(ids(f.workspace.recentlyDeleted()), QStringList{"d1"});
        QCOMPARE(ids(f.workspace.sessions()), (QStringList{"new", "s1", "s2"}));
        QCOMPARE(ids(f.workspace.archivedSessions()), (QStringList{"old", "a9"}));
        // The placeholder for "new" comes from its first activity entry (error at t0), not the
        // later running one at t2.
        QCOMPARE(f.workspace.sessions().first().title, L("执行失败的任务"));
        QCOMPARE(f.workspace.sessions().first().preview, L("查看主机执行状态"));
        QCOMPARE(f.workspace.sessions().first().updatedAt, std::optional<QString>("t0"));
        QCOMPARE(f.workspace.archivedSessions().first().title, L("新对话"));
        // Running holds every id with any running entry: s2, "old", and "new" from its second
        // entry. Waiting keeps s2's first text, not the later one.
        QCOMPARE(f.workspace.running(), (QSet<QString>{"s2", "old", "new"}));
        QCOMPARE(f.workspace.waiting(), (QHash<QString, QString>{{"s2", "审批"}}));
        QCOMPARE(f.workspace.attentionCount(), 3);
        QCOMPARE(f.workspace.removedProjects(), QSet<QString>{"/gone"});
        // The reply has no library member, so library values are not supported.
        QVERIFY(!f.workspace.libraryState().valuesSupported());
        QVERIFY(f.workspace.syncDate());
        QVERIFY(f.workspace.reachableAt());
        QVERIFY(!f.workspace.syncError());
        // The offline copy of the reply.
        const auto record = offlineindex::read(f.recordID());
        QVERIFY(record);
        QCOMPARE(record->data, bytes(index));
    }

    // The copy's file is where earlier versions put it and reads the same:
    // "data" (the body in Base64), "date" and "revision", owner-only.
    void theOfflineCopyKeepsItsFileAndForm()
    {
        Fixture f;
        const QByteArray body = bytes(indexJson({conversationJson("s1")}));
        f.answer(body);
        await(f.workspace.sync());
        // The copy lives under the app folder in PrivateRecords/indexes. Its name is the hex
        // SHA-256 of the record id plus ".json".
        const QString folder = Paths::appFolder() + QStringLiteral("/PrivateRecords/indexes");
        const QString file = folder + u'/' +
                             QString::fromLatin1(Crypto::sha256(f.recordID().toUtf8()).toHex()) +
                             QStringLiteral(".json");
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(stored.readAll()).object();
        QCOMPARE(QByteArray::fromBase64(record.value("data").toString().toLatin1()), body);
        // The date is the fixture clock's time, written to millisecond precision.
        QCOMPARE(QDateTime::fromString(record.value("date").toString(), Qt::ISODateWithMs), f.clock.now());
        QVERIFY(record.value("revision").isUndefined() || record.value("revision").isString());
        // Apart from an optional revision, the record holds exactly two members: data and date.
        QCOMPARE(record.size() - (record.contains("revision") ? 1 : 0), 2);
        QCOMPARE(QFile::permissions(file) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFile::permissions(folder) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Records as other writers may have left them read the same as the
    // compact form; anything malformed reads as no copy.
    void theOfflineCopyReadsEveryWellFormedRecord_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("revision"); // "-": none
        // Its Base64 holds a slash, which a writer may escape.
        const QByteArray data = QByteArray(R"({"sessions":["?"]})").toBase64();
        const QByteArray date = "2026-01-02T03:04:05.678Z";
        // Here the stored revision is itself a quoted string, "r1" with its quotes, and reading
        // keeps those quotes.
        QTest::newRow("compact") << "{\"data\":\"" + data + "\",\"date\":\"" + date + "\",\"revision\":\"\\\"r1\\\"\"}"
                                 << true << "\"r1\"";
        QTest::newRow("spaced, revision first")
            << " { \"revision\" : \"r2\" ,\n \"date\":\"" + date + "\", \"data\" : \"" + data + "\" }\n" << true << "r2";
        // A null revision reads the same as a missing one, but a numeric revision makes the whole
        // record unreadable.
        QTest::newRow("null revision") << "{\"data\":\"" + data + "\",\"date\":\"" + date + "\",\"revision\":null}" << true
                                       << "-";
        QTest::newRow("no revision") << "{\"date\":\"" + date + "\",\"data\":\"" + data + "\"}" << true << "-";
        QTest::newRow("escaped slash in data")
            << "{\"data\":\"" + QByteArray(data).replace("/", "\\/") + "\",\"date\":\"" + date + "\"}" << true << "-";
        QTest::newRow("unknown member") << "{\"data\":\"" + data + "\",\"date\":\"" + date + "\",\"x\":1}" << true << "-";
        QTest::newRow("not base64") << "{\"data\":\"%%%\",\"date\":\"" + date + "\"}" << false << "-";
        QTest::newRow("no date") << "{\"data\":\"" + data + "\"}" << false << "-";
        QTest::newRow("bad date") << "{\"data\":\"" + data + "\",\"date\":\"soon\"}" << false << "-";
        QTest::newRow("number revision") << "{\"data\":\"" + data + "\",\"date\":\"" + date + "\",\"revision\":4}" << false
                                         << "-";
        QTest::newRow("data not a string") << "{\"data\":null,\"date\":\"" + date + "\"}" << false << "-";
        // Stops before the closing quote and brace, so the JSON is incomplete.
        QTest::newRow("cut short") << "{\"data\":\"" + data + "\",\"date\":\"" + date << false << "-";
        QTest::newRow("trailing text") << "{\"data\":\"" + data + "\",\"date\":\"" + date + "\"} x" << false << "-";
        // An empty file reads as no copy.
        QTest::newRow("empty") << QByteArray() << false << "-";
    }
    void theOfflineCopyReadsEveryWellFormedRecord()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        QFETCH(QString, revision);
        const QString id = QStringLiteral("scope:context");
        // Writes the row's bytes straight into the index group, so read() parses exactly this
        // text.
        LocalRecords::saveBytes(file, offlineindex::group, id);
        const auto record = offlineindex::read(id);
        QCOMPARE(record.has_value(), readable);
        if (!record)
            return;
        QCOMPARE(record->data, QByteArray(R"({"sessions":["?"]})"));
        // Every readable row must give this instant in UTC with its milliseconds.
        QCOMPARE(record->date, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
        // The "-" marker maps to no revision.
        QCOMPARE(record->revision, revision == u"-" ? std::nullopt : std::optional(revision));
    }

    // After the first pass, the same body again and then a 304 must change nothing observable.
    // There must be no Workspace signal, no feedback message and no catalog step, yet three
    // requests show that both passes reached the host.
    void anUnchangedPassNotifiesNobody()
    {
        Fixture f;
        const QByteArray body = bytes(indexJson({conversationJson("s1"), conversationJson("s2")}, {},
                                                {{"library", QJsonObject{{"pinnedSessions", QJsonArray{"s1"}},
                                                                         {"values", QJsonArray()}}}}));
        f.answer(body);
        await(f.workspace.sync());
        QCOMPARE(f.workspace.sessions().size(), 2);
        QVERIFY(f.workspace.libraryState().valuesSupported());
        const int catalog = f.workspace.catalogVersion();
        SignalCounter counter(&f.workspace);
        QSignalSpy feedback(&f.workspace.syncFeedback(), &HostSyncFeedback::messageChanged);

        f.answer(body); // the same body again
        await(f.workspace.sync());
        f.answer(QByteArray(), 304); // nothing changed
        await(f.workspace.sync());
        QCOMPARE(counter.fired(), QStringList());
        QCOMPARE(feedback.count(), 0);
        QCOMPARE(f.workspace.catalogVersion(), catalog);
        QCOMPARE(f.host.requestCount("GET sessions"), 3);
    }

    // The sync date moves only when the session list changes. At +20 s only the attention count
    // changes, and the date stays. At +25 s s2 is added, and the date becomes first + 25 s.
    void aChangedListMovesTheSyncDateAndAnUnchangedOneDoesNot()
    {
        Fixture f;
        f.answer(bytes(indexJson({conversationJson("s1")}, {}, {{"attentionCount", 1}})));
        await(f.workspace.sync());
        const QDateTime first = *f.workspace.syncDate();
        f.clock.advance(20);
        f.answer(bytes(indexJson({conversationJson("s1")}, {}, {{"attentionCount", 2}})));
        await(f.workspace.sync());
        QCOMPARE(f.workspace.attentionCount(), 2);
        QCOMPARE(*f.workspace.syncDate(), first);
        f.clock.advance(5);
        f.answer(bytes(indexJson({conversationJson("s1"), conversationJson("s2")})));
        await(f.workspace.sync());
        QCOMPARE(*f.workspace.syncDate(), first.addSecs(25));
    }

    // A restored copy shows its sessions and keeps its revision. It sets no sync date, and the
    // attention count stays 0 although the body holds 4. The first 304 then applies the held body
    // in full. A second 304 emits nothing.
    void notModifiedAfterRestoreAppliesTheHeldIndex()
    {
        Fixture f;
        const QByteArray body = bytes(indexJson({conversationJson("s1")}, {}, {{"attentionCount", 4}}));
        offlineindex::save(f.recordID(), body, f.clock.now(), QStringLiteral("\"r1\""));
        await(WorkspaceTestAccess::restoreIndex(f.workspace));
        QCOMPARE(ids(f.workspace.sessions()), QStringList{"s1"});
        QCOMPARE(WorkspaceTestAccess::indexRevision(f.workspace), std::optional<QString>("\"r1\""));
        QVERIFY(!f.workspace.syncDate());
        QCOMPARE(f.workspace.attentionCount(), 0);

        f.answer(QByteArray(), 304);
        await(f.workspace.sync());
        QVERIFY(f.workspace.syncDate());
        QCOMPARE(f.workspace.attentionCount(), 4);
        SignalCounter counter(&f.workspace);
        f.answer(QByteArray(), 304);
        await(f.workspace.sync());
        QCOMPARE(counter.fired(), QStringList());
    }

    // A 304 with no held index is a failure: no sessions, no reachability and no offline copy.
    void notModifiedWithoutAHeldIndexFails()
    {
        Fixture f;
        f.answer(QByteArray(), 304);
        await(f.workspace.sync());
        QVERIFY(f.workspace.sessions().isEmpty());
        QVERIFY(!f.workspace.reachableAt());
        QVERIFY(!offlineindex::read(f.recordID()));
    }

    // Host information is fetched first, so the pass requests only sessions. Two non-authoritative
    // sync() calls made back to back share one request.
    void nonAuthoritativeCallersJoinTheRunningPass()
    {
        Fixture f;
        await(f.workspace.refreshInfo());
        f.answer(bytes(indexJson({conversationJson("s1")})), 200, 400);
        auto first = f.workspace.sync();
        auto second = f.workspace.sync();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(f.host.requestCount("GET sessions"), 1);
        QCOMPARE(ids(f.workspace.sessions()), QStringList{"s1"});
    }

    // The older pass is still running when its request reaches the host. The authoritative pass
    // then applies "new", and the older reply that arrives afterwards is dropped, so the list
    // stays "new". Two requests in all.
    void anAuthoritativePassMakesTheRunningOneStale()
    {
        Fixture f;
        await(f.workspace.refreshInfo());
        f.answer(bytes(indexJson({conversationJson("old")})), 200, 700);
        auto older = f.workspace.sync();
        QTRY_COMPARE(f.host.requestCount("GET sessions"), 1);
        f.answer(bytes(indexJson({conversationJson("new")})));
        await(f.workspace.sync(true));
        QCOMPARE(ids(f.workspace.sessions()), QStringList{"new"});
        await(std::move(older));
        QCOMPARE(ids(f.workspace.sessions()), QStringList{"new"});
        QCOMPARE(f.host.requestCount("GET sessions"), 2);
    }

    // Activation while a request is outstanding drops that reply, even though the book and
    // information are unchanged. No sessions and no sync date remain.
    void activationDuringAPassDropsItsReply()
    {
        Fixture f;
        await(f.workspace.refreshInfo());
        f.answer(bytes(indexJson({conversationJson("s1")})), 200, 500);
        auto pass = f.workspace.sync();
        QTRY_COMPARE(f.host.requestCount("GET sessions"), 1);
        WorkspaceTestAccess::activate(f.workspace, f.workspace.book(), f.workspace.info());
        await(std::move(pass));
        QVERIFY(f.workspace.sessions().isEmpty());
        QVERIFY(!f.workspace.syncDate());
    }

    void offlineCopyOnlyBelowFourMebibytes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("saved");
        // 4,194,304 bytes is exactly four mebibytes, so the limit excludes it: one byte less is
        // saved, exactly four mebibytes is not.
        QTest::newRow("one byte below") << 4'194'303 << true;
        QTest::newRow("exactly four mebibytes") << 4'194'304 << false;
    }

    void offlineCopyOnlyBelowFourMebibytes()
    {
        QFETCH(int, size);
        QFETCH(bool, saved);
        Fixture f;
        QByteArray body = bytes(indexJson({conversationJson("s1")}));
        // Spaces inserted after the opening brace keep the JSON valid while growing the body to
        // exactly size bytes.
        body.insert(1, QByteArray(size - body.size(), ' '));
        QCOMPARE(body.size(), size);
        f.answer(body);
        await(f.workspace.sync());
        QCOMPARE(ids(f.workspace.sessions()), QStringList{"s1"}); // applied either way
        QCOMPARE(offlineindex::read(f.recordID()).has_value(), saved);
    }

    // The second pass refreshes the copy in the background. Removing the host right after must
    // still leave no copy once the pending file work is settled.
    void aRemovedHostKeepsNoOfflineCopy()
    {
        Fixture f;
        const QByteArray body = bytes(indexJson({conversationJson("s1")}));
        f.answer(body);
        await(f.workspace.sync());
        QVERIFY(offlineindex::read(f.recordID()));
        // The same reply again refreshes the copy in the background; the
        // removal after it is still the last word.
        f.answer(body);
        await(f.workspace.sync());
        f.workspace.removeCurrent();
        // Waits for the background file writes, so the check below sees their final outcome.
        WorkspaceTestAccess::settleIndexFiles(f.workspace);
        QVERIFY(!offlineindex::read(f.recordID()));
    }

    // Both a 404 and a 200 whose sessions member is a number count as failures. They clear
    // reachability but keep the last list. A good reply makes the host reachable again and
    // replaces the list.
    void aFailedPassKeepsTheListsAndClearsReachability()
    {
        Fixture f;
        f.answer(bytes(indexJson({conversationJson("s1")})));
        await(f.workspace.sync());
        QVERIFY(f.workspace.reachableAt());
        f.answer(QByteArray("{\"error\":\"nope\"}"), 404);
        await(f.workspace.sync());
        QVERIFY(!f.workspace.reachableAt());
        QCOMPARE(ids(f.workspace.sessions()), QStringList{"s1"});
        f.answer(QByteArray("{\"sessions\": 5}"));
        await(f.workspace.sync());
        QVERIFY(!f.workspace.reachableAt());
        QCOMPARE(ids(f.workspace.sessions()), QStringList{"s1"});
        f.answer(bytes(indexJson({conversationJson("s2")})));
        await(f.workspace.sync());
        QVERIFY(f.workspace.reachableAt());
        QCOMPARE(ids(f.workspace.sessions()), QStringList{"s2"});
    }

    // The host is reset so that bootstrap returns information whose only account is a demo
    // account. The pass then requests no sessions and records no error.
    void withoutAnAccountAPassIsEmptyAndQuiet()
    {
        Fixture f;
        f.host.resetTestState();
        f.host.injectFaults({fault("GET", "bootstrap", bytes(infoJson({accountJson("demo", "claude", true, true)}, "demo")),
                                   200, 0, 5)});
        await(f.workspace.sync());
        QCOMPARE(f.host.requestCount("GET sessions"), 0);
        QVERIFY(!f.workspace.syncError());
    }

    // 150 pinned items, s000 to s149, are held locally. Against a host with no revisions, one pass
    // makes a single PUT while all 150 are shown. When the host lists 100 of them, the next pass
    // makes a second PUT for the remaining 50. When the host lists all 150, no further PUT
    // follows.
    void localLibraryEditsArePushedAHundredAtATime()
    {
        Fixture f;
        f.workspace.backup().loadLocal();
        const Account account = fixtures::info(f.info).accounts->first();
        const QString profile = f.workspace.backup().rememberProfile(account, f.saved);
        // The names are zero-padded to three digits: s000 to s149.
        for (int i = 0; i < 150; ++i)
            f.workspace.backup().setLibraryItem(LibraryCollection::pinnedSessions, QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')),
                                                true, std::nullopt, profile);
        // A mark held only here while the host keeps no values is not pushed.
        f.workspace.backup().setLibraryItem(LibraryCollection::sessionMarks, "s000", true, QStringLiteral("red"), profile);
        // The library has revisions but no values member, so the host keeps no values and the red
        // mark below must not be sent.
        const QJsonObject noValues{{"revisions", QJsonArray()}};
        f.answer(bytes(indexJson({conversationJson("s1")}, {}, {{"library", noValues}})));
        await(f.workspace.sync());
        QCOMPARE(f.host.requestCount("PUT library"), 1);
        QCOMPARE(f.workspace.libraryState().settings().pinnedSessions.size(), 150);
        // Shown from this Mac's copy, but never sent while the host keeps no
        // values: the last pass below pushes nothing although it is still here.
        QVERIFY(f.workspace.libraryState().settings().marks.contains("s000"));

        // The host now lists what it took; the next pass sends the other 50.
        QJsonArray taken;
        const QList<LibraryRevision> local = f.workspace.backup().library(profile);
        for (const LibraryRevision &revision : local)
            if (revision.collection == LibraryCollection::pinnedSessions && taken.size() < 100)
                taken.append(revision.toJson());
        f.answer(bytes(indexJson({conversationJson("s1")}, {}, {{"library", QJsonObject{{"revisions", taken}}}})));
        await(f.workspace.sync());
        QCOMPARE(f.host.requestCount("PUT library"), 2);
        f.answer(bytes(indexJson({conversationJson("s1")}, {},
                                 {{"library", QJsonObject{{"revisions", [&] {
                                       QJsonArray all;
                                       for (const LibraryRevision &revision : local)
                                           if (revision.collection == LibraryCollection::pinnedSessions)
                                               all.append(revision.toJson());
                                       return all;
                                   }()}}}})));
        await(f.workspace.sync());
        QCOMPARE(f.host.requestCount("PUT library"), 2);
    }

    // The host refuses the PUT with ok false. The pass still completes and sets the sync date. The
    // library shown is the host's, pinned "host" only, without the local "local" item.
    void aRefusedRestoreShowsTheHostsLibrary()
    {
        Fixture f;
        f.workspace.backup().loadLocal();
        const Account account = fixtures::info(f.info).accounts->first();
        const QString profile = f.workspace.backup().rememberProfile(account, f.saved);
        f.workspace.backup().setLibraryItem(LibraryCollection::pinnedSessions, "local", true, std::nullopt, profile);
        f.host.injectFaults({fault("PUT", "library", QByteArray("{\"ok\":false}"))});
        f.answer(bytes(indexJson({conversationJson("s1")}, {},
                                 {{"library", QJsonObject{{"revisions", QJsonArray()},
                                                          {"pinnedSessions", QJsonArray{"host"}}}}})));
        await(f.workspace.sync());
        QCOMPARE(f.workspace.libraryState().settings().pinnedSessions, QSet<QString>{"host"});
        QVERIFY(f.workspace.syncDate());
    }
};

} // namespace testworkspacesync

// The test needs no GUI, so it runs under a core application.
QTEST_GUILESS_MAIN(testworkspacesync::TestWorkspaceSync)
#include "TestWorkspaceSync.moc"
