// A batch against the stand-in host where chosen writes fail: every failure
// is reported under its own conversation and the rest are done.
#include "Await.h"
#include "../../workspace/HostFixture.h"
#include "library/core/ConversationLibrary.h"
#include "text/Localization.h"

#include <QtTest>

namespace testlibrarybatchhost {

using namespace fixtures;
using namespace hostfixture;

namespace {
// A fault that lets `skip` matching requests through and then answers once.
QJsonObject failAfter(int skip, const QByteArray &body, int status = 200)
{
    QJsonObject fault = hostfixture::fault("PUT", "library", body, status);
    fault.insert("skip", skip);
    return fault;
}
} // namespace

class TestLibraryBatchHost : public QObject
{
    Q_OBJECT

private slots:
    void twentyWithTwoFailures()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.answerSessions(indexJson({}), 5);
        QList<Conversation> records;
        for (int i = 1; i <= 20; ++i)
            records.append(conversation(QStringLiteral("c%1").arg(i)));
        // The 5th write is not confirmed; the 12th is refused with an error
        // status. Faults apply in order, so the second counts from the 6th.
        f.host.injectFaults({failAfter(4, "{\"ok\":false}"), failAfter(6, "{\"error\":\"busy\"}", 500)});
        QList<int> seen;
        const BatchSessionResult result = await(library.organizeBatch(
            records, LibraryChoice::Action::archive, f.saved, "a1", [&seen](int n) { seen.append(n); }));
        QCOMPARE(result.succeeded.size(), 18);
        QCOMPARE(result.failures.keys().size(), 2);
        QCOMPARE(result.failures.value("c5"), L("主机未确认操作，请刷新后重试"));
        QVERIFY(result.failures.contains("c12"));
        QVERIFY(!result.failures.value("c12").isEmpty());
        QVERIFY(!result.succeeded.contains("c5") && !result.succeeded.contains("c12"));
        QCOMPARE(seen.size(), 20);
        QCOMPARE(seen.last(), 20);
        QCOMPARE(f.host.requestCount("PUT library"), 20);
    }

    // Delete keeps a recovery deadline that the next list shows; an empty
    // rename brings back the title the conversation had.
    void deleteRecoverAndRenameBack()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        QVERIFY2(f.startConversation(), "the host started no conversation in time");
        const Conversation first = f.workspace.sessions().first();
        using Action = LibraryChoice::Action;
        await(
            library.organize(LibraryChoice{Action::deleteSession, first.id, ""}, std::nullopt, f.saved));
        QVERIFY(f.workspace.sessions().isEmpty());
        QCOMPARE(f.workspace.recentlyDeleted().size(), 1);
        const auto until = f.workspace.recentlyDeleted().first().recoverUntil;
        QVERIFY(until);
        const QDateTime deadline = QDateTime::fromString(*until, Qt::ISODateWithMs);
        QVERIFY(deadline > QDateTime::currentDateTimeUtc().addDays(29));
        await(library.organize(LibraryChoice{Action::recover, first.id, ""}, std::nullopt, f.saved));
        QCOMPARE(f.workspace.sessions().size(), 1);
        QVERIFY(f.workspace.recentlyDeleted().isEmpty());
        QVERIFY(!f.workspace.sessions().first().recoverUntil);
        // The title as the host lists it now, before any rename.
        const QString original = f.workspace.sessions().first().title;
        await(library.organize(LibraryChoice{Action::rename, first.id, ""}, QStringLiteral("新名字"),
                                   f.saved));
        QCOMPARE(f.workspace.sessions().first().title, QStringLiteral("新名字"));
        await(library.organize(LibraryChoice{Action::rename, first.id, ""}, QString(), f.saved));
        QCOMPARE(f.workspace.sessions().first().title, original);
    }
};

} // namespace testlibrarybatchhost

QTEST_GUILESS_MAIN(testlibrarybatchhost::TestLibraryBatchHost)
#include "TestLibraryBatchHost.moc"
