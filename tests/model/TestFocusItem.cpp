#include "FocusItemJson.h"
#include "TestEnvironment.h"
#include "model/FocusInboxItem.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace testfocusitem {

using focusitemjson::item;
using focusitemjson::itemJson;

class TestFocusItem : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    void requiredKeysOnly()
    {
        // The base item alone has no column key, so is138 is false, and under the older reading
        // any action name is allowed.
        const FocusInboxItem plain = item();
        QVERIFY(!plain.is138());
        QVERIFY(plain.allows(QStringLiteral("anything")));
        QVERIFY(!plain.snoozeDate());
        QVERIFY(!plain.agentName());
        QVERIFY(!plain.sourceTag());
        QVERIFY(!plain.manual && !plain.whyArgs && !plain.rev);
        QCOMPARE(plain.session.id, QStringLiteral("s-1"));
    }

    void decodingFailures_data()
    {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QByteArray>("extra");
        // One row removes each required key in turn, with no extra keys; losing any one of them
        // must throw.
        const char *required[] = {"id",     "accountId",  "accountLabel", "engine",   "bucket",
                                  "reason", "activityAt", "session",      "followed", "resolved"};
        for (const char *key : required)
            QTest::addRow("without %s", key) << QString::fromLatin1(key) << QByteArray("{}");
        // Wrong types inside optional members also throw rather than being dropped, unlike the
        // lenient members tested next.
        QTest::newRow("rev not an integer") << "" << QByteArray(R"({"rev": 1.5})");
        QTest::newRow("exits not strings") << "" << QByteArray(R"({"exits": ["done", 3]})");
        QTest::newRow("manual held a string") << "" << QByteArray(R"({"manual": {"held": "yes"}})");
        QTest::newRow("disp without at") << "" << QByteArray(R"({"disp": {"kind": "later"}})");
        QTest::newRow("active job without approvals")
            << "" << QByteArray(R"({"activeJob": {"id": "j", "status": "running", "startedAt": "x"}})");
        QTest::newRow("question without lines")
            << "" << QByteArray(R"({"question": {"ask": "?", "options": []}})");
        QTest::newRow("chain without engines")
            << ""
            << QByteArray(R"({"unionChain": {"logicalId": "l", "unionMode": true, "segmentCount": 2}})");
        QTest::newRow("column a number") << "" << QByteArray(R"({"column": 2})");
        // Replacing the session with one that holds only id fails, so the session's own required
        // keys are checked as well.
        QTest::newRow("session broken") << "" << QByteArray(R"({"session": {"id": "s"}})");
    }
    void decodingFailures()
    {
        QFETCH(QString, remove);
        QFETCH(QByteArray, extra);
        QJsonObject object = itemJson(extra);
        if (!remove.isEmpty())
            object.remove(remove);
        // fromJson is called directly on the edited object rather than through item, so the
        // removed key stays removed when decoded.
        QVERIFY_THROWS_EXCEPTION(DecodingError, FocusInboxItem::fromJson(JsonReader(object)));
    }

    void lenientMembers_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("hasManual");
        QTest::addColumn<bool>("hasWhyArgs");
        QTest::addColumn<QString>("whyKey");
        QTest::addColumn<QStringList>("whyArgs");
        // For manual, a non-null value that is not an object, such as true or a list, gives a
        // default Manual, and null gives none. An object with a mistyped field still throws (see
        // decodingFailures).
        QTest::newRow("manual true") << QByteArray(R"({"manual": true})") << true << false << ""
                                     << QStringList();
        QTest::newRow("manual a list")
            << QByteArray(R"({"manual": [1]})") << true << false << "" << QStringList();
        QTest::newRow("manual null") << QByteArray(R"({"manual": null})") << false << false << ""
                                     << QStringList();
        // Any non-null whyArgs is kept. A string gives an empty key and empty args. A numeric key
        // becomes empty while args survive. One non-string argument, or args given as an object,
        // empties the whole args list while the key is kept.
        QTest::newRow("whyArgs a string")
            << QByteArray(R"({"whyArgs": "x"})") << false << true << "" << QStringList();
        QTest::newRow("whyArgs null")
            << QByteArray(R"({"whyArgs": null})") << false << false << "" << QStringList();
        QTest::newRow("whyArgs key a number") << QByteArray(R"({"whyArgs": {"key": 3, "args": ["a"]}})")
                                              << false << true << "" << QStringList{"a"};
        QTest::newRow("whyArgs with a stray argument")
            << QByteArray(R"({"whyArgs": {"key": "k %@", "args": ["a", 2]}})") << false << true << "k %@"
            << QStringList();
        QTest::newRow("whyArgs args an object") << QByteArray(R"({"whyArgs": {"key": "k", "args": {}}})")
                                                << false << true << "k" << QStringList();
    }
    void lenientMembers()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, hasManual);
        QFETCH(bool, hasWhyArgs);
        QFETCH(QString, whyKey);
        QFETCH(QStringList, whyArgs);
        const FocusInboxItem decoded = item(extra);
        QCOMPARE(decoded.manual.has_value(), hasManual);
        if (hasManual) {
            // A Manual produced leniently equals the default one, and the item is not held.
            QCOMPARE(*decoded.manual, FocusInboxItem::Manual{});
            QVERIFY(!decoded.isHeld());
        }
        QCOMPARE(decoded.whyArgs.has_value(), hasWhyArgs);
        if (hasWhyArgs) {
            QCOMPARE(decoded.whyArgs->key, whyKey);
            QCOMPARE(decoded.whyArgs->args, whyArgs);
        }
    }

    void columnsAndSections_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("section");
        // An explicit column and section are returned as they are, whatever the lane says.
        QTest::newRow("own column and section")
            << QByteArray(R"({"column": "parked", "section": "later", "lane": "review"})") << "parked"
            << "later";
        // An empty column still counts as given and comes back empty; with no section key the
        // section comes out as act.
        QTest::newRow("empty column is kept") << QByteArray(R"({"column": ""})") << ""
                                              << "act";
        // Without a column key the column is derived. Lanes review, stuck and waiting give you and
        // lane running gives running. Otherwise the bucket decides: later and waiting_others give
        // parked, following and closed give settled, and an unknown bucket gives you.
        QTest::newRow("review lane, running bucket")
            << QByteArray(R"({"lane": "review", "bucket": "running"})") << "you"
            << "read";
        QTest::newRow("stuck lane") << QByteArray(R"({"lane": "stuck", "bucket": "resolved"})") << "you"
                                    << "act";
        QTest::newRow("running lane, needs_you bucket")
            << QByteArray(R"({"lane": "running", "bucket": "needs_you"})") << "running"
            << "act";
        QTest::newRow("unknown lane, later bucket")
            << QByteArray(R"({"lane": "elsewhere", "bucket": "later"})") << "parked"
            << "later";
        // Derived sections: later gives later, waiting_others gives waiting, and following, stuck
        // and a running lane give act.
        QTest::newRow("waiting_others bucket") << QByteArray(R"({"bucket": "waiting_others"})") << "parked"
                                               << "waiting";
        QTest::newRow("following bucket") << QByteArray(R"({"bucket": "following"})") << "settled"
                                          << "act";
        QTest::newRow("closed bucket") << QByteArray(R"({"bucket": "closed"})") << "settled"
                                       << "ended";
        // With a closed bucket the section is ended unless the lane is review, which gives read
        // over any bucket.
        QTest::newRow("waiting lane, closed bucket")
            << QByteArray(R"({"lane": "waiting", "bucket": "closed"})") << "you"
            << "ended";
        QTest::newRow("review lane, closed bucket")
            << QByteArray(R"({"lane": "review", "bucket": "closed"})") << "you"
            << "read";
        QTest::newRow("unknown bucket") << QByteArray(R"({"bucket": "Running"})") << "you"
                                        << "act";
    }
    void columnsAndSections()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, column);
        QFETCH(QString, section);
        const FocusInboxItem decoded = item(extra);
        QCOMPARE(decoded.effectiveColumn(), column);
        QCOMPARE(decoded.effectiveSection(), section);
    }

    void doneAndClosed_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("canResolve");
        QTest::addColumn<bool>("showsDone");
        QTest::addColumn<bool>("isClosed");
        // Older model.
        QTest::newRow("older: a plain reply") << QByteArray("{}") << true << true << false;
        QTest::newRow("older: question beats running")
            << QByteArray(R"({"bucket": "running", "question": {"ask": "?", "options": [], "lines": []}})")
            << true << true << false;
        // A question while the session's editor is waiting blocks both answers. With the editor
        // open, the question still outweighs an approval_pending reason.
        QTest::newRow("older: question while the editor waits")
            << QByteArray(R"({"bucket": "running", "question": {"ask": "?", "options": [], "lines": []},
                              "session": {"id": "s", "accountId": "a", "title": "", "preview": "", "projectKey": "",
                                          "userTurns": 0, "editor": {"status": "waiting"}}})")
            << false << false << false;
        QTest::newRow("older: question, editor otherwise")
            << QByteArray(
                   R"({"reason": "approval_pending", "question": {"ask": "?", "options": [], "lines": []},
                              "session": {"id": "s", "accountId": "a", "title": "", "preview": "", "projectKey": "",
                                          "userTurns": 0, "editor": {"status": "open"}}})")
            << true << true << false;
        // Each of these pending reasons, and a running bucket without a question, blocks resolving
        // and hides done.
        QTest::newRow("older: approval pending")
            << QByteArray(R"({"reason": "approval_pending"})") << false << false << false;
        QTest::newRow("older: question pending")
            << QByteArray(R"({"reason": "question_pending"})") << false << false << false;
        QTest::newRow("older: outcome unknown")
            << QByteArray(R"({"reason": "outcome_unknown"})") << false << false << false;
        QTest::newRow("older: editor waiting")
            << QByteArray(R"({"reason": "editor_waiting"})") << false << false << false;
        QTest::newRow("older: running") << QByteArray(R"({"bucket": "running"})") << false << false << false;
        // Resolved and closed buckets can be resolved but hide done, and only the closed bucket
        // makes the item closed.
        QTest::newRow("older: resolved bucket")
            << QByteArray(R"({"bucket": "resolved"})") << true << false << false;
        QTest::newRow("older: closed bucket")
            << QByteArray(R"({"bucket": "closed"})") << true << false << true;
        // Newer model.
        QTest::newRow("newer: empty column, no exits")
            << QByteArray(R"({"column": ""})") << false << false << false;
        QTest::newRow("newer: done is primary")
            << QByteArray(R"({"column": "you", "exits": ["done"], "primary": "done"})") << true << false
            << false;
        QTest::newRow("newer: done beside open")
            << QByteArray(R"({"column": "you", "exits": ["done"], "primary": "open"})") << true << true
            << false;
        QTest::newRow("newer: done, no primary")
            << QByteArray(R"({"column": "you", "exits": ["later", "done"]})") << true << true << false;
        // Holding the item hides done, but the item can still be resolved.
        QTest::newRow("newer: held hides done")
            << QByteArray(R"({"column": "you", "exits": ["done"], "primary": "open", "held": "todo"})")
            << true << false << false;
        QTest::newRow("newer: no done exit")
            << QByteArray(R"({"column": "you", "exits": ["later"]})") << false << false << false;
        // Closed here needs column settled together with section ended or kind closed. The bucket
        // no longer counts: settled and ended with a running bucket is closed, while column you
        // with a closed bucket is not.
        QTest::newRow("newer: settled, ended")
            << QByteArray(R"({"column": "settled", "section": "ended", "bucket": "running"})") << false
            << false << true;
        QTest::newRow("newer: settled, recent, closed kind")
            << QByteArray(R"({"column": "settled", "section": "recent", "kind": "closed"})") << false << false
            << true;
        QTest::newRow("newer: settled, recent")
            << QByteArray(R"({"column": "settled", "section": "recent"})") << false << false << false;
        // kind closed outside the settled column does not make the item closed.
        QTest::newRow("newer: parked, closed kind")
            << QByteArray(R"({"column": "parked", "kind": "closed"})") << false << false << false;
        QTest::newRow("newer: closed bucket is not closed")
            << QByteArray(R"({"column": "you", "bucket": "closed"})") << false << false << false;
    }
    void doneAndClosed()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, canResolve);
        QFETCH(bool, showsDone);
        QFETCH(bool, isClosed);
        const FocusInboxItem decoded = item(extra);
        QCOMPARE(decoded.canResolve(), canResolve);
        QCOMPARE(decoded.showsDone(), showsDone);
        QCOMPARE(decoded.isClosed(), isClosed);
    }

    void marks_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("todo");
        QTest::addColumn<bool>("waitingOthers");
        // The older reading takes held and state from manual and ignores top-level held and kind.
        QTest::newRow("older: nothing") << QByteArray("{}") << false << false << false;
        QTest::newRow("older: held") << QByteArray(R"({"manual": {"held": true}})") << true << false << false;
        QTest::newRow("older: held false")
            << QByteArray(R"({"manual": {"held": false}})") << false << false << false;
        QTest::newRow("older: todo") << QByteArray(R"({"manual": {"state": "todo"}})") << false << true
                                     << false;
        QTest::newRow("older: waiting_others")
            << QByteArray(R"({"manual": {"state": "waiting_others"}})") << false << false << true;
        QTest::newRow("older: newer fields ignored")
            << QByteArray(R"({"held": "todo", "kind": "waiting"})") << false << false << false;
        QTest::newRow("newer: kind later, held todo")
            << QByteArray(R"({"column": "you", "kind": "later", "held": "todo"})") << true << true << false;
        QTest::newRow("newer: held waiting")
            << QByteArray(R"({"column": "you", "held": "waiting"})") << true << false << true;
        QTest::newRow("newer: kind todo")
            << QByteArray(R"({"column": "you", "kind": "todo"})") << false << true << false;
        QTest::newRow("newer: kind waiting_others is older wording")
            << QByteArray(R"({"column": "you", "kind": "waiting_others"})") << false << false << false;
        QTest::newRow("newer: manual ignored")
            << QByteArray(R"({"column": "you", "manual": {"held": true, "state": "todo"}})") << false << false
            << false;
    }
    void marks()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, held);
        QFETCH(bool, todo);
        QFETCH(bool, waitingOthers);
        const FocusInboxItem decoded = item(extra);
        QCOMPARE(decoded.isHeld(), held);
        QCOMPARE(decoded.isTodo(), todo);
        QCOMPARE(decoded.isWaitingOthers(), waitingOthers);
    }

    void allows_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("allowed");
        // Older items allow any action, even with an empty exits list. Newer ones allow only an
        // exact, case-sensitive entry in exits, and nothing when exits is absent.
        QTest::newRow("older: anything") << QByteArray(R"({"exits": []})") << "closed" << true;
        QTest::newRow("newer: listed")
            << QByteArray(R"({"column": "you", "exits": ["todo", "follow"]})") << "follow" << true;
        QTest::newRow("newer: not listed")
            << QByteArray(R"({"column": "you", "exits": ["todo"]})") << "later" << false;
        QTest::newRow("newer: case matters")
            << QByteArray(R"({"column": "you", "exits": ["Done"]})") << "done" << false;
        QTest::newRow("newer: no exits") << QByteArray(R"({"column": ""})") << "done" << false;
    }
    void allows()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, action);
        QFETCH(bool, allowed);
        QCOMPARE(item(extra).allows(action), allowed);
    }

    void snoozeDates_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QDateTime>("date"); // invalid: none
        // Times are compared as milliseconds since the epoch, so 13:06:07+08:00 must land on the
        // same instant as 05:06:07Z, and the .250 fraction must survive parsing.
        const QDateTime instant(QDate(2026, 3, 4), QTime(5, 6, 7, 250), Qt::UTC);
        const QDateTime whole(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
        QTest::newRow("newer, fractional seconds")
            << QByteArray(
                   R"({"column": "parked", "disp": {"kind": "later", "at": "x", "until": "2026-03-04T05:06:07.250Z"}})")
            << instant;
        QTest::newRow("newer, whole seconds with offset")
            << QByteArray(
                   R"({"column": "parked", "disp": {"kind": "later", "at": "x", "until": "2026-03-04T13:06:07+08:00"}})")
            << whole;
        // Newer items read the snooze only from disp.until and older ones only from
        // manual.snoozeUntil. Text that is not a date, or an older time without a zone, gives no
        // snooze.
        QTest::newRow("newer reads no manual")
            << QByteArray(R"({"column": "parked", "manual": {"snoozeUntil": "2026-03-04T05:06:07Z"}})")
            << QDateTime();
        QTest::newRow("newer, unreadable")
            << QByteArray(
                   R"({"column": "parked", "disp": {"kind": "later", "at": "x", "until": "tomorrow"}})")
            << QDateTime();
        QTest::newRow("older, manual")
            << QByteArray(R"({"manual": {"snoozeUntil": "2026-03-04T05:06:07.250Z"}})") << instant;
        QTest::newRow("older reads no disp")
            << QByteArray(R"({"disp": {"kind": "later", "at": "x", "until": "2026-03-04T05:06:07Z"}})")
            << QDateTime();
        QTest::newRow("older, no zone")
            << QByteArray(R"({"manual": {"snoozeUntil": "2026-03-04T05:06:07"}})") << QDateTime();
    }
    void snoozeDates()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QDateTime, date);
        const std::optional<QDateTime> snooze = item(extra).snoozeDate();
        // An invalid expected date stands for no snooze, so only presence is compared in that
        // case.
        QCOMPARE(snooze.has_value(), date.isValid());
        if (snooze)
            QCOMPARE(snooze->toMSecsSinceEpoch(), date.toMSecsSinceEpoch());
    }

    void sources_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("tag");   // empty: none
        QTest::addColumn<QString>("agent"); // empty: none
        // Only the exact lowercase kind api is tagged API, and only then does agentName come from
        // name. Any other kind, upper-case API included, is tagged CLI and has no agent name.
        QTest::newRow("API service") << QByteArray(R"({"source": {"kind": "api", "name": "DeepSeek V3"}})")
                                     << "API"
                                     << "DeepSeek V3";
        QTest::newRow("API without name") << QByteArray(R"({"source": {"kind": "api"}})") << "API"
                                          << "";
        QTest::newRow("upper-case API is a CLI")
            << QByteArray(R"({"source": {"kind": "API", "name": "x"}})") << "CLI"
            << "";
        QTest::newRow("CLI") << QByteArray(R"({"source": {"kind": "cli", "name": "x"}})") << "CLI"
                             << "";
    }
    void sources()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, tag);
        QFETCH(QString, agent);
        const FocusInboxItem decoded = item(extra);
        QCOMPARE(decoded.sourceTag().value_or(QString()), tag);
        QCOMPARE(decoded.agentName().value_or(QString()), agent);
    }

    void whyText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text"); // "-": none
        // An empty key gives no text. When there is exactly one argument and it is 1, the key with
        // 1 filled in is looked up first, so the singular entry wins. Otherwise the key itself is
        // translated, or kept if the table has no entry, and then filled.
        QTest::newRow("empty key") << "" << QStringList{"1"} << "-";
        QTest::newRow("singular looked up with 1 in place")
            << "标了 %@ 天" << QStringList{"1"} << "标了 1 天 (one)";
        QTest::newRow("plural fills the placeholder")
            << "标了 %@ 天" << QStringList{"2"} << "marked for 2 days";
        QTest::newRow("not a singular key") << "等了 %@ 天" << QStringList{"1"} << "等了 1 天";
        // Placeholders are filled left to right: a placeholder with no argument stays as %@, and
        // surplus arguments are dropped.
        QTest::newRow("surplus placeholder stays") << "%@ 和 %@" << QStringList{"甲"} << "甲 和 %@";
        QTest::newRow("surplus argument dropped") << "只有 %@" << QStringList{"a", "b"} << "只有 a";
        QTest::newRow("no placeholder") << "没有占位" << QStringList{"a"} << "没有占位";
        // Arguments are inserted literally, so %@, %s, %1 or {0} inside one are never expanded
        // again, and the second placeholder still receives the second argument.
        QTest::newRow("host text is not a format")
            << "%@ 说：%@" << QStringList{"%@ %s %1 {0}", "好"} << "%@ %s %1 {0} 说：好";
        // With two arguments the singular lookup is skipped, even though the first argument is 1.
        QTest::newRow("singular needs exactly one argument")
            << "标了 %@ 天" << QStringList{"1", "2"} << "marked for 1 days";
    }
    void whyText()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        // A table of our own, so singular and plural lookups can be told apart.
        QTemporaryDir tables;
        QFile file(tables.filePath(QStringLiteral("en.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(QJsonObject{{QStringLiteral("标了 1 天"), QStringLiteral("标了 1 天 (one)")},
                                      {QStringLiteral("标了 %@ 天"), QStringLiteral("marked for %@ days")}})
                .toJson());
        file.close();
        Translator localization(tables.path());
        localization.setLanguage(Language::english);
        // setShared returns the translator it replaces, which is put back right after the call,
        // before localization goes out of scope.
        Translator *previous = Translator::setShared(&localization);
        const std::optional<QString> result = FocusInboxItem::WhyArgs{key, args}.text();
        Translator::setShared(previous);
        QCOMPARE(result.value_or(QStringLiteral("-")), text);
    }

    void equalityAndIdentity()
    {
        // Items that differ only in rev compare unequal while their ids match, so equality covers
        // rev. Decoding the same input again gives an equal item.
        const FocusInboxItem a = item(R"({"rev": 3})");
        const FocusInboxItem b = item(R"({"rev": 4})");
        QVERIFY(!(a == b));
        QCOMPARE(a.id, b.id);
        QCOMPARE(item(R"({"rev": 3})"), a);
    }
};

} // namespace testfocusitem

QTEST_GUILESS_MAIN(testfocusitem::TestFocusItem)
#include "TestFocusItem.moc"
