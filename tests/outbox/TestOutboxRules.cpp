/*
 * Checks OutboxSender's rules without a live host: when a transcript counts as showing a delivered
 * prompt, when reconcile drops delivered echoes, how echo records a delivery once, which staged
 * start is the newest open conversation, and which staged entries a foreground adopts. Each test
 * runs inside an OutboxHome begun in init and ended in cleanup, and ages items and entries by
 * advancing its clock in seconds. Items are built directly, or through echo and
 * OutboxStaging::stage, then read back through item, items and newConversation.
 */
#include "OutboxFixtures.h"
#include "TestEnvironment.h"

#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"
#include "storage/LocalRecords.h"

#include <QTemporaryDir>
#include <QTest>

namespace testoutboxrules {

using namespace outboxtest;
using Item = OutboxSender::Item;

namespace {
// The empty optional that the data rows use for a last turn or last text the transcript does not
// have.
const std::optional<QString> none;
std::optional<QString> some(const char *text)
{
    return QString::fromUtf8(text);
}

// Every item built here has the id R1; leaving baselineTurns and baselineLast empty means the item
// carries no baseline, so only the text, marker and id rules can match it.
Item promptItem(const QString &text, const QString &draft, bool hasFiles, const QStringList &ids,
                std::optional<int> baselineTurns, std::optional<QString> baselineLast)
{
    Item item;
    item.id = QStringLiteral("R1");
    item.text = text;
    item.draftText = draft;
    item.hasFiles = hasFiles;
    item.attachmentIDs = ids;
    item.baselineUserTurns = baselineTurns;
    item.baselineLastUserTurn = std::move(baselineLast);
    return item;
}
} // namespace

class TestOutboxRules : public QObject
{
    Q_OBJECT
    OutboxHome m_home;

private slots:
    void init() { m_home.begin(); }
    void cleanup() { m_home.end(); }

    // Whether the transcript already shows a delivered prompt.
    void turnTest_data()
    {
        QTest::addColumn<Item>("item");
        QTest::addColumn<std::optional<int>>("turns");
        QTest::addColumn<std::optional<QString>>("lastTurn");
        QTest::addColumn<std::optional<QString>>("lastText");
        QTest::addColumn<bool>("matches");
        const QString a = QStringLiteral("6f1b3e0a-0000-4000-8000-0000000000aa");
        const QString b = QStringLiteral("6f1b3e0a-0000-4000-8000-0000000000bb");

        // With no baseline, these rows expect a match when the last text equals the sent text, or
        // when it begins with the typed draft even though the sent text, with its quote, differs.
        QTest::newRow("same text") << promptItem("hi", "hi", false, {}, {}, {}) << std::optional<int>() << none << some("hi") << true;
        QTest::newRow("typed text is a prefix") << promptItem("> quote\nhi", "hi there", false, {}, {}, {})
                                                << std::optional<int>() << none << some("hi there\n\nmore") << true;
        QTest::newRow("other text") << promptItem("hi", "hi", false, {}, {}, {}) << std::optional<int>() << none << some("bye") << false;
        // For an item with files but no attachment ids, these rows expect the marker line alone to
        // match an empty draft; with a draft, the draft must also appear somewhere in the last
        // text.
        QTest::newRow("files without ids, marker, empty draft")
            << promptItem("", "", true, {}, {}, {}) << std::optional<int>() << none << some("[手机附件：可使用 Read 工具读取以下主机文件]\n/a") << true;
        QTest::newRow("files without ids, marker, draft inside")
            << promptItem("x", "look", true, {}, {}, {}) << std::optional<int>() << none << some("please look\n📎 [a.png](/a.png)") << true;
        QTest::newRow("files without ids, marker, draft missing")
            << promptItem("x", "other", true, {}, {}, {}) << std::optional<int>() << none << some("please look\n📎 [a.png](/a.png)") << false;
        QTest::newRow("files without ids, no marker")
            << promptItem("x", "", true, {}, {}, {}) << std::optional<int>() << none << some("plain") << false;
        // Every attachment id must appear, in any letter case, and that is enough even though the
        // turn count equals the baseline, which the last row shows is no match on its own.
        QTest::newRow("all ids, any case") << promptItem("x", "y", true, {a, b}, 3, {}) << std::optional<int>(3) << none
                                           << some("files 6F1B3E0A-0000-4000-8000-0000000000AA and 6f1b3e0a-0000-4000-8000-0000000000bb") << true;
        // With one id missing, the other rules still run, and neither x nor y matches the text.
        QTest::newRow("one id missing falls through") << promptItem("x", "y", true, {a, b}, {}, {}) << std::optional<int>() << none
                                                      << some("only 6f1b3e0a-0000-4000-8000-0000000000aa") << false;
        // Without a last text and without a baseline, even nine turns prove nothing.
        QTest::newRow("no text, no baseline") << promptItem("hi", "hi", false, {}, {}, {}) << std::optional<int>(9) << some("t9") << none << false;
        // With a baseline, a turn count above it (4 against 3) matches whatever the last text
        // says.
        QTest::newRow("more turns than the baseline") << promptItem("hi", "hi", false, {}, 3, some("t3")) << std::optional<int>(4) << some("t3") << some("x") << true;
        QTest::newRow("same count, last turn changed") << promptItem("hi", "hi", false, {}, 3, some("t3")) << std::optional<int>(3) << some("t4") << none << true;
        QTest::newRow("same count, same last turn") << promptItem("hi", "hi", false, {}, 3, some("t3")) << std::optional<int>(3) << some("t3") << none << false;
        // A baseline last turn named pending-job-7 is not treated as a real last turn, so t4
        // replacing it does not count as a change.
        QTest::newRow("baseline was a pending turn") << promptItem("hi", "hi", false, {}, 3, some("pending-job-7")) << std::optional<int>(3) << some("t4") << none << false;
        // Once a baseline exists, the text rules are not consulted: an equal count and no last
        // turn mean no match, even though the text is identical.
        QTest::newRow("baseline count ignores text rules") << promptItem("hi", "hi", false, {}, 3, {}) << std::optional<int>(3) << none << some("hi") << false;
    }
    void turnTest()
    {
        QFETCH(Item, item);
        QFETCH(std::optional<int>, turns);
        QFETCH(std::optional<QString>, lastTurn);
        QFETCH(std::optional<QString>, lastText);
        QFETCH(bool, matches);
        // matchesDeliveredTurn is static, so each row is checked without any sender state.
        QCOMPARE(OutboxSender::matchesDeliveredTurn(item, turns, lastTurn, lastText), matches);
    }

    // Reconcile drops delivered, consumed items of this conversation once the
    // transcript shows them, or two minutes after their delivery.
    void reconcile_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<double>("age");
        QTest::addColumn<QSet<QString>>("recorded");
        QTest::addColumn<std::optional<QString>>("lastText");
        QTest::addColumn<bool>("dropped");
        // The recorded id is lowercase while the echo used Q-ABC, so this row expects ids to be
        // compared without regard to case.
        QTest::newRow("recorded request, any case") << "s1" << "A" << 0.0 << QSet<QString>{QStringLiteral("q-abc")} << none << true;
        QTest::newRow("transcript shows it") << "s1" << "A" << 0.0 << QSet<QString>() << some("hello") << true;
        // The two-minute limit is exclusive: 120 s after delivery the item stays, and at 121 s it
        // goes.
        QTest::newRow("not shown yet") << "s1" << "A" << 120.0 << QSet<QString>() << none << false;
        QTest::newRow("121 s after delivery") << "s1" << "A" << 121.0 << QSet<QString>() << none << true;
        // Evidence from another session or another scope never drops the item, whatever its age.
        QTest::newRow("other session") << "s2" << "A" << 500.0 << QSet<QString>{QStringLiteral("q-abc")} << some("hello") << false;
        QTest::newRow("other host") << "s1" << "B" << 500.0 << QSet<QString>{QStringLiteral("q-abc")} << some("hello") << false;
    }
    void reconcile()
    {
        QFETCH(QString, session);
        QFETCH(QString, scope);
        QFETCH(double, age);
        QFETCH(QSet<QString>, recorded);
        QFETCH(std::optional<QString>, lastText);
        QFETCH(bool, dropped);
        OutboxSender sender;
        // Q-ABC is the item under test; Q-KEEP sits in session s9, which no row reconciles, so it
        // must survive every row.
        sender.echo(QStringLiteral("Q-ABC"), QStringLiteral("A"), QStringLiteral("demo"), QStringLiteral("s1"),
                    QStringLiteral("hello"), {}, std::nullopt, std::nullopt);
        sender.echo(QStringLiteral("Q-KEEP"), QStringLiteral("A"), QStringLiteral("demo"), QStringLiteral("s9"),
                    QStringLiteral("other"), {}, std::nullopt, std::nullopt);
        m_home.clock().advance(age);
        sender.reconcile(session, scope, std::nullopt, std::nullopt, lastText, recorded);
        QCOMPARE(!sender.item(QStringLiteral("Q-ABC")).has_value(), dropped);
        QVERIFY(sender.item(QStringLiteral("Q-KEEP")));
    }

    void reconcileLeavesItemsInOtherPhases()
    {
        OutboxSender sender;
        sender.echo(QStringLiteral("Q1"), QStringLiteral("A"), QStringLiteral("demo"), QStringLiteral("s1"),
                    QStringLiteral("hello"), {}, std::nullopt, std::nullopt);
        // A failed item keeps its failure even though its id is recorded, its text is shown and
        // 1000 s have passed: reconcile only drops delivered items.
        sender.markFailed(QStringLiteral("Q1"), QStringLiteral("boom"), false);
        m_home.clock().advance(1000);
        sender.reconcile(QStringLiteral("s1"), QStringLiteral("A"), std::nullopt, std::nullopt, some("hello"), {QStringLiteral("q1")});
        QCOMPARE(sender.item(QStringLiteral("Q1"))->phase, OutboxSender::Phase::failed(QStringLiteral("boom")));
    }

    void echoIsDeliveredAndConsumedOnce()
    {
        OutboxSender sender;
        // The attachment id ABC is expected back lowercased, and the second echo with the same id
        // must neither add an item nor clear the files of the first.
        sender.echo(QStringLiteral("Q1"), QStringLiteral("A"), QStringLiteral("demo"), QStringLiteral("s1"),
                    QStringLiteral("queued text"), {QStringLiteral("ABC")}, 2, some("t2"));
        sender.echo(QStringLiteral("Q1"), QStringLiteral("A"), QStringLiteral("demo"), QStringLiteral("s1"),
                    QStringLiteral("again"), {}, std::nullopt, std::nullopt);
        QCOMPARE(sender.items().size(), 1);
        const Item item = sender.items().first();
        QCOMPARE(item.phase, OutboxSender::Phase::delivered());
        QVERIFY(item.consumed);
        QVERIFY(item.hasFiles);
        QCOMPARE(item.attachmentIDs, QStringList{QStringLiteral("abc")});
        // A consumed delivery offers nothing to take and is not counted as sending, yet it stays
        // in the pending list until it is dismissed.
        QCOMPARE(sender.unconsumedDelivery(QStringLiteral("s1"), QStringLiteral("A")), std::nullopt);
        QCOMPARE(sender.takeDelivery(QStringLiteral("Q1")).has_value(), false);
        QVERIFY(!sender.isSending(QStringLiteral("s1"), QStringLiteral("A")));
        QCOMPARE(sender.pending(QStringLiteral("s1"), QStringLiteral("A")).size(), 1);
        sender.dismiss(QStringLiteral("Q1"));
        QVERIFY(sender.items().isEmpty());
    }

    void newConversationIsTheNewestOpenStart()
    {
        const HostClient host = client();
        OutboxSender sender;
        // Before anything is staged there is no new conversation, and asking for an item with no
        // id finds nothing.
        QVERIFY(!sender.newConversation(host.localScope()));
        QVERIFY(!sender.item(std::nullopt));
        QJsonObject start = prompt(QStringLiteral("start one"));
        start.insert(QStringLiteral("cwd"), QStringLiteral("/work"));
        // Two bodies with a cwd and no session are staged one second apart, so that newer is
        // strictly the most recent when foreground adopts both.
        const OutboxEntry older = OutboxStaging::stage(host, start, {}, std::nullopt, std::nullopt);
        m_home.clock().advance(1);
        start = prompt(QStringLiteral("start two"));
        start.insert(QStringLiteral("cwd"), QStringLiteral("/work"));
        const OutboxEntry newer = OutboxStaging::stage(host, start, {}, std::nullopt, std::nullopt);
        sender.foreground(host);
        QCOMPARE(sender.newConversation(host.localScope())->id, newer.id);
        // A failed start stays the newest open start, now flagged startFailed.
        sender.markFailed(newer.id, QStringLiteral("start failed"), true);
        QCOMPARE(sender.newConversation(host.localScope())->id, newer.id);
        QVERIFY(sender.item(newer.id)->startFailed);
        // Attaching a session closes the newer start, so the older one becomes the newest open
        // start.
        sender.attach(newer.id, QStringLiteral("s-new"));
        QCOMPARE(sender.item(newer.id)->session, some("s-new"));
        QCOMPARE(sender.newConversation(host.localScope())->id, older.id);
        // Starts are looked up per scope; another scope sees none of them.
        QVERIFY(!sender.newConversation(QStringLiteral("another host")));
    }

    // Entries staged by an earlier run are adopted when younger than an hour.
    void adoption_data()
    {
        // The one-hour limit is exclusive: 3599 s is adopted, 3600 s is not.
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("adopted");
        QTest::newRow("fresh") << 10.0 << true;
        QTest::newRow("just under an hour") << 3599.0 << true;
        QTest::newRow("an hour") << 3600.0 << false;
    }
    void adoption()
    {
        QFETCH(double, age);
        QFETCH(bool, adopted);
        const HostClient host = client();
        QJsonObject body = prompt(QStringLiteral("left behind"));
        body.insert(QStringLiteral("sessionId"), QStringLiteral("s1"));
        // The attachment is staged with its bytes, which come back in localImages; attachmentIDs
        // stays empty because nothing has been uploaded.
        const DraftAttachment photo = attachment(m_home.path() + QStringLiteral("/drafts"), "PNGDATA", true);
        const OutboxEntry entry = OutboxStaging::stage(host, body, {photo}, QStringLiteral("typed"), some("q"));
        m_home.clock().advance(age);
        OutboxSender sender;
        sender.foreground(host);
        QCOMPARE(sender.item(entry.id).has_value(), adopted);
        if (!adopted) {
            // An entry too old to adopt is not removed; it stays saved under its host.
            QVERIFY(OutboxStaging::saved(host, entry)); // left for the recovery centre
            return;
        }
        const Item item = *sender.item(entry.id);
        QCOMPARE(item.phase, OutboxSender::Phase::waiting());
        QCOMPARE(item.session, some("s1"));
        QCOMPARE(item.text, QStringLiteral("left behind"));
        QCOMPARE(item.draftText, QStringLiteral("typed"));
        QCOMPARE(item.quote, some("q"));
        QVERIFY(item.hasFiles);
        QVERIFY(item.attachmentIDs.isEmpty());
        QCOMPARE(item.localImages, QList<QByteArray>{QByteArray("PNGDATA")});
        // An adopted entry carries no baseline, so only the text and marker rules can later match
        // it.
        QCOMPARE(item.baselineUserTurns, std::nullopt);
        // A second foreground adopts nothing new.
        sender.foreground(host);
        QCOMPARE(sender.items().size(), 1);
    }

    void adoptionTakesOnlyThisHostsEntries()
    {
        const HostClient host = client();
        const OutboxEntry entry = OutboxStaging::stage(host, prompt(QStringLiteral("x")), {}, std::nullopt, std::nullopt);
        OutboxSender sender;
        sender.foreground(host);
        QCOMPARE(sender.items().size(), 1);
        OutboxSender other;
        // A client at another address with another token must not adopt the entry staged for host.
        other.foreground(client(QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("token-b")));
        QVERIFY(other.items().isEmpty());
        Q_UNUSED(entry);
    }
};

} // namespace testoutboxrules

QTEST_GUILESS_MAIN(testoutboxrules::TestOutboxRules)
#include "TestOutboxRules.moc"
