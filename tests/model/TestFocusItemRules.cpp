// The rules a card answers for the focus rules and the views, each with its
// branch for an older card and a newer one: how the host settled it, its
// main and second actions, whether it goes back to the inbox, the mark held
// aside, and who words its reason, lists its exits and takes its writes.
#include "FocusItemJson.h"
#include "model/FocusInboxItem.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testfocusitemrules {

namespace {
using focusitemjson::item;

// Maps an absent value to "-", so data rows can spell "no value" as a plain string; a real value
// of "-" would look the same.
QString shown(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("-");
}
} // namespace

class TestFocusItemRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a JSON fragment turned into a card by item(), with "-" marking an expected
    // absence in the string columns.
    void actions_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("settledAs");
        QTest::addColumn<QString>("mainAction");
        QTest::addColumn<bool>("backToInbox");
        QTest::addColumn<QString>("secondary");
        // Older cards: the reason gives the main action; the newer fields
        // they may carry decide nothing.
        QTest::newRow("older: approval") << QByteArray(R"({"reason": "approval_pending"})") << "-"
                                         << "approve" << false << "-";
        QTest::newRow("older: question") << QByteArray(R"({"reason": "question_pending"})") << "-"
                                         << "answer" << false << "-";
        QTest::newRow("older: reply") << QByteArray(R"({"reason": "awaiting_reply"})") << "-"
                                      << "see_reply" << false << "-";
        // A due snooze leads to the same main action as a pending reply.
        QTest::newRow("older: snooze due") << QByteArray(R"({"reason": "snooze_due"})") << "-"
                                           << "see_reply" << false << "-";
        QTest::newRow("older: failed") << QByteArray(R"({"reason": "job_failed"})") << "-"
                                       << "handle" << false << "-";
        // Quota limits and unknown outcomes share the failed job's main action.
        QTest::newRow("older: quota") << QByteArray(R"({"reason": "quota_limited"})") << "-"
                                      << "handle" << false << "-";
        QTest::newRow("older: outcome") << QByteArray(R"({"reason": "outcome_unknown"})") << "-"
                                        << "handle" << false << "-";
        QTest::newRow("older: running") << QByteArray(R"({"reason": "actively_running"})") << "-"
                                        << "progress" << false << "-";
        QTest::newRow("older: todo") << QByteArray(R"({"reason": "manual_todo"})") << "-"
                                     << "open" << false << "-";
        // A reason with no matching action leaves the main action empty.
        QTest::newRow("older: no action") << QByteArray(R"({"reason": "marked_done"})") << "-"
                                          << "-" << false << "-";
        // In these rows a card counts as newer when it carries a column key. This one has none, so
        // kind, primary, secondary and exits all go unread.
        QTest::newRow("older: newer fields ignored")
            << QByteArray(R"({"reason": "went_quiet", "kind": "done", "primary": "ack", "secondary": "repark",
                              "exits": ["clear"]})")
            << "-"
            << "-" << false << "-";
        // Newer cards: the host names them.
        QTest::newRow("newer: primary and secondary")
            << QByteArray(R"({"column": "you", "primary": "ack", "secondary": "later_tomorrow"})") << "-"
            << "ack" << false << "later_tomorrow";
        // A newer card takes its main action only from primary; the reason that gives "approve" on
        // an older card is ignored here.
        QTest::newRow("newer: no primary, reason ignored")
            << QByteArray(R"({"column": "you", "reason": "approval_pending"})") << "-"
            << "-" << false << "-";
        // Going back to the inbox needs all three: the settled column, a kind of done or closed,
        // and "clear" among the exits.
        QTest::newRow("newer: done, may clear")
            << QByteArray(R"({"column": "settled", "kind": "done", "exits": ["clear"]})") << "done"
            << "-" << true << "-";
        // A primary is still reported on a settled card that may go back to the inbox.
        QTest::newRow("newer: closed, may clear, with a primary")
            << QByteArray(
                   R"({"column": "settled", "kind": "closed", "exits": ["clear"], "primary": "restore"})")
            << "closed"
            << "restore" << true << "-";
        QTest::newRow("newer: done, may not clear")
            << QByteArray(R"({"column": "settled", "kind": "done", "exits": ["done"]})") << "done"
            << "-" << false << "-";
        // ended is reported as settled, yet it can't go back to the inbox even with "clear".
        QTest::newRow("newer: ended does not go back")
            << QByteArray(R"({"column": "settled", "kind": "ended", "exits": ["clear"]})") << "ended"
            << "-" << false << "-";
        // Outside the settled column, kind isn't reported as a settlement.
        QTest::newRow("newer: later is not settled")
            << QByteArray(R"({"column": "parked", "kind": "later", "exits": ["clear"]})") << "-"
            << "-" << false << "-";
    }
    // Decodes the row's card and checks its four answers against the row.
    void actions()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, settledAs);
        QFETCH(QString, mainAction);
        QFETCH(bool, backToInbox);
        QFETCH(QString, secondary);
        const FocusInboxItem decoded = item(extra);
        QCOMPARE(shown(decoded.settledAs()), settledAs);
        QCOMPARE(shown(decoded.mainAction()), mainAction);
        QCOMPARE(decoded.offersBackToInbox(), backToInbox);
        QCOMPARE(shown(decoded.secondaryAction()), secondary);
    }

    void wordsAndWrites_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("heldMark");
        QTest::addColumn<bool>("newerRules");
        QTest::newRow("older: nothing held") << QByteArray("{}") << "-" << false;
        // An older card reports no held mark, even when it carries both held fields.
        QTest::newRow("older: held, without a mark")
            << QByteArray(R"({"manual": {"held": true}, "held": "todo"})") << "-" << false;
        QTest::newRow("newer: held todo")
            << QByteArray(R"({"column": "you", "held": "todo"})") << "todo" << true;
        QTest::newRow("newer: held closed")
            << QByteArray(R"({"column": "you", "held": "closed"})") << "closed" << true;
        // An empty column still counts as newer, so the key's presence decides, not its value.
        QTest::newRow("newer: empty column, nothing held") << QByteArray(R"({"column": ""})") << "-" << true;
    }
    // tellsOwnReason and listsExits follow the newer-card flag, while marksConversation is its
    // opposite, so each card goes one way or the other.
    void wordsAndWrites()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, heldMark);
        QFETCH(bool, newerRules);
        const FocusInboxItem decoded = item(extra);
        QCOMPARE(shown(decoded.heldMark()), heldMark);
        QCOMPARE(decoded.tellsOwnReason(), newerRules);
        QCOMPARE(decoded.listsExits(), newerRules);
        QCOMPARE(decoded.marksConversation(), !newerRules);
    }
};

} // namespace testfocusitemrules

QTEST_GUILESS_MAIN(testfocusitemrules::TestFocusItemRules)
#include "TestFocusItemRules.moc"
