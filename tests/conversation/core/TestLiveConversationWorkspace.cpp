// The workspace as a conversation screen of the window reads it: the screen
// is current only while its own host (the same context) is the selected one
// and its conversation's account the current one; it hears the host's
// information change, and hands a conversation to every account but its own.
#include "../../workspace/WorkspaceFixtures.h"
#include "TestEnvironment.h"
#include "conversation/core/LiveConversationWorkspace.h"
#include "model/HostBook.h"

#include <QSignalSpy>
#include <QTest>

namespace testliveconversationworkspace {

namespace {
const Pairing studio(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
const Pairing laptop(QUrl(QStringLiteral("http://127.0.0.2:9")), QStringLiteral("token"));

// A workspace with `selected` chosen among its saved hosts (none: no host
// saved at all) and two accounts on its host, "acct-1" the current one.
void select(Workspace &workspace, const std::optional<SavedHost> &selected)
{
    HostBook book;
    if (selected) {
        book.hosts = {fixtures::savedHost(studio), fixtures::savedHost(laptop)};
        book.selected = selected->id();
    }
    WorkspaceTestAccess::setBook(workspace, book);
    const QJsonArray accounts{fixtures::accountJson(QStringLiteral("acct-1")),
                              fixtures::accountJson(QStringLiteral("acct-2"), QStringLiteral("codex"))};
    WorkspaceTestAccess::setInfo(workspace,
                                 fixtures::info(fixtures::infoJson(accounts, QStringLiteral("acct-1"))));
}
} // namespace

class TestLiveConversationWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void currentOnlyOnItsOwnHostAndAccount_data()
    {
        QTest::addColumn<bool>("anySelected");
        QTest::addColumn<QString>("screenHost");
        QTest::addColumn<std::optional<QString>>("screenHostAccount");
        QTest::addColumn<QString>("screenAccount");
        QTest::addColumn<bool>("current");
        const QString one = QStringLiteral("acct-1");
        const QString two = QStringLiteral("acct-2");
        QTest::newRow("its host and account") << true << "studio" << std::optional<QString>() << one << true;
        QTest::newRow("another account of its host")
            << true << "studio" << std::optional<QString>() << two << false;
        QTest::newRow("another host") << true << "laptop" << std::optional<QString>() << one << false;
        QTest::newRow("its host bound to one account: another context")
            << true << "studio" << std::optional<QString>(one) << one << false;
        QTest::newRow("no host saved") << false << "studio" << std::optional<QString>() << one << false;
    }
    void currentOnlyOnItsOwnHostAndAccount()
    {
        QFETCH(bool, anySelected);
        QFETCH(QString, screenHost);
        QFETCH(std::optional<QString>, screenHostAccount);
        QFETCH(QString, screenAccount);
        QFETCH(bool, current);
        TestEnvironment environment{Language::chinese};
        Workspace workspace;
        select(workspace, anySelected ? std::optional(fixtures::savedHost(studio)) : std::nullopt);
        const LiveConversationWorkspace read(workspace);

        const SavedHost host =
            fixtures::savedHost(screenHost == u"studio" ? studio : laptop, screenHostAccount);
        QCOMPARE(read.isCurrent(host, screenAccount), current);
    }

    void readsTheWorkspaceAndHearsItsHostChange()
    {
        TestEnvironment environment{Language::chinese};
        Workspace workspace;
        LiveConversationWorkspace read(workspace);
        QSignalSpy infoChanged(&read, &ConversationWorkspace::infoChanged);
        select(workspace, fixtures::savedHost(studio));
        QVERIFY(infoChanged.size() >= 1);

        QCOMPARE(read.account()->id, QStringLiteral("acct-1"));
        QCOMPARE(read.accounts().size(), 2);
        QVERIFY(read.info());
        // A conversation of the current account goes to the other one only.
        const QList<HandoffTarget> targets = read.handoffTargets(QStringLiteral("acct-1"));
        QCOMPARE(targets.size(), 1);
        QCOMPARE(targets.first().id, QStringLiteral("acct-2"));
        // An approval's answer is guarded by the selected host and account.
        const ApprovalResponder::Selection selection = read.approvalSelection();
        QVERIFY(selection.host);
        QCOMPARE(selection.host->id(), fixtures::savedHost(studio).id());
        QCOMPARE(selection.accountId, std::optional<QString>(QStringLiteral("acct-1")));
    }
};

} // namespace testliveconversationworkspace

QTEST_MAIN(testliveconversationworkspace::TestLiveConversationWorkspace)
#include "TestLiveConversationWorkspace.moc"
