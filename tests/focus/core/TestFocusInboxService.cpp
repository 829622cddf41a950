// The focus inbox's writes against the stand-in host: card actions and their
// answers, filing with the undo toast, notes, restoring and opening cards.

#include "../../workspace/HostFixture.h"
#include "Await.h"
#include "FocusInboxOf.h"
#include "focus/core/FocusInboxService.h"
#include "model/HostError.h"
#include "platform/Defaults.h"
#include "text/Localization.h"

#include <QtTest>

namespace testfocusinboxservice {

using namespace fixtures;
using namespace hostfixture;

namespace {
// Wraps a card in the success reply a filing action gets from the host, with "ok" true and the
// changed card under "item"; filing passes the card with its rev raised to 3.
QByteArray okWith(const QJsonObject &card)
{
    return bytes(QJsonObject{{"ok", true}, {"item", card}});
}

// A workspace on the stand-in host and the focus inbox acting on it.
struct InboxFixture : HostFixture
{
    // Built after its HostFixture base, so the workspace it is given already exists; every test
    // makes its own fixture, so canned answers, request counts and inbox state never carry from
    // one test into the next.
    FocusInboxService inbox{workspace};
};
} // namespace

// Each slot with a matching _data slot runs once per row, fetching that row's columns by name;
// most slots queue a canned host answer first and then await the inbox call, so the answer is in
// place before the request leaves.
class TestFocusInboxService : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    // Two reads of the same inbox race here: a normal one started by foreground sync, and a forced
    // one from syncFresh; the forced read's fresher inbox must survive whatever the normal read
    // brings back later.
    void aForcedFetchIsNotOverwrittenByAnOlderNormalOne()
    {
        InboxFixture f;
        const QJsonObject older = focusJson({cardJson("old", "s1", true)});
        const QJsonObject fresher = focusJson({cardJson("new", "s2", true)});
        // The first canned answer serves the normal read with the older inbox holding card "old".
        f.host.injectFaults({fault("GET", "union-focus", bytes(older), 200, 800)});
        // The window's foreground sync begins a normal read beside it.
        emit f.workspace.foregroundSyncStarting();
        // The normal fetch has reached the host and waits there.
        QTRY_COMPARE_WITH_TIMEOUT(f.host.requestCount("GET union-focus"), 1, 15000);
        // Queued only once the normal read is counted at the host, so this answer, with card
        // "new", goes to the forced read and not the normal one.
        f.host.injectFaults({fault("GET", "union-focus", bytes(fresher))});
        await(f.inbox.syncFresh());
        QCOMPARE(f.inbox.state().freshFailure(), std::optional<QString>());
        QVERIFY(f.inbox.state().focus() && f.inbox.state().focus()->items.size() == 1);
        QCOMPARE(f.inbox.state().focus()->items.first().id, QStringLiteral("new"));
        // Waiting until no fetch runs lets the held normal read finish; the inbox still showing
        // "new" afterwards proves its older answer was dropped.
        QTRY_VERIFY_WITH_TIMEOUT(!f.inbox.fetchRunning(), 5000);
        QVERIFY(f.inbox.state().focus() && f.inbox.state().focus()->items.size() == 1);
        QCOMPARE(f.inbox.state().focus()->items.first().id, QStringLiteral("new"));
        // Only the forced read counts as a fresh fetch; the normal read adds nothing here.
        QCOMPARE(f.inbox.state().freshFetches(), 1);
        // Neither reply leaves an entity tag stored.
        QVERIFY(!f.inbox.state().revision());
    }

    // The inbox and its entity tag belong to the host they were read from:
    // they go when another host, or none, is selected, and stay through
    // fresh information or another account of the same host.
    void anotherHostForgetsTheInbox_data()
    {
        // "change" picks how bookAfter builds the next host book; "focusKept" says whether the
        // inbox and its revision must survive the activation.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("focusKept");
        QTest::newRow("fresh information") << "same" << true;
        QTest::newRow("account switch") << "account" << true;
        QTest::newRow("other host") << "host" << false;
        QTest::newRow("no host") << "none" << false;
    }
    void anotherHostForgetsTheInbox()
    {
        QFETCH(QString, change);
        QFETCH(bool, focusKept);
        InboxFixture f;
        // Inbox and revision are seeded directly, so the test needs no fetch; the revision is
        // quoted like an HTTP entity tag.
        FocusInboxTestAccess::setFocus(f.inbox, FocusInbox{});
        FocusInboxTestAccess::setRevision(f.inbox, QStringLiteral("\"f1\""));
        // Forgetting the inbox must signal exactly once, and keeping it must not signal at all.
        QSignalSpy focus(&f.inbox.state(), &FocusState::focusChanged);

        const HostBook book = f.bookAfter(change);
        WorkspaceTestAccess::activate(f.workspace, book, info(f.info));

        QCOMPARE(f.inbox.state().focus().has_value(), focusKept);
        QCOMPARE(f.inbox.state().revision().has_value(), focusKept);
        QCOMPARE(focus.count(), focusKept ? 0 : 1);
        // The activation's offline index read ends before the workspace goes.
        WorkspaceTestAccess::settleIndexFiles(f.workspace);
        // Delivers events still queued before the fixture and its workspace are destroyed.
        QCoreApplication::sendPostedEvents();
    }

    // An empty cardError means the action counts as a success; any other text must appear as the
    // card's error, and the action must report failure.
    void cardActionAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("cardError");
        QTest::newRow("accepted") << 200 << QByteArray("{\"ok\":true}") << QString();
        // A refusal is not a success: the card says why.
        QTest::newRow("refused with a reason")
            << 200 << QByteArray("{\"ok\":false,\"error\":\"卡片已关闭\"}") << QStringLiteral("卡片已关闭");
        // A refusal with no text of its own falls back to the localized "ask to refresh" message.
        QTest::newRow("refused without a reason")
            << 200 << QByteArray("{\"ok\":false}") << L("主机未确认操作，请刷新后重试");
        // A 409 with an empty body gets the localized conflict text; the next row shows that the
        // host's own "error" text wins over it.
        QTest::newRow("conflict") << 409 << QByteArray("{}") << L("这张卡刚刚变了，已刷新");
        QTest::newRow("conflict with the host's text")
            << 409 << QByteArray("{\"error\":\"换人了\"}") << QStringLiteral("换人了");
    }
    void cardActionAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, cardError);
        InboxFixture f;
        // The card carries rev 3, and the request body must echo it back.
        const FocusInboxItem item = card(cardJson("c1", "s1", true, 3));
        f.host.injectFaults({fault("POST", "union-focus", "{\"ok\":true}")});
        // The dismiss also triggers a fresh fetch, which is why two fresh fetches are expected at
        // the end whatever the repark's answer.
        await(f.inbox.dismiss(item)); // a clean start
        f.host.injectFaults({fault("POST", "union-focus", reply, status)});
        const FocusActionResult result = await(f.inbox.repark(item));
        // Card errors are keyed by card id; value() gives an empty string when the card has none,
        // which is the expected case for "accepted".
        QCOMPARE(f.inbox.state().cardErrors().value("c1"), cardError);
        QCOMPARE(result.succeeded(), cardError.isEmpty());
        // accountId "a1" comes from the fixture's account, and sessionId from the card.
        QCOMPARE(f.host.lastBody("POST union-focus"),
                 (QJsonObject{{"action", "repark"}, {"accountId", "a1"}, {"sessionId", "s1"}, {"rev", 3}}));
        // Each action, accepted or refused, is followed by one forced fetch, so the dismiss and
        // the repark make two.
        QCOMPARE(f.inbox.state().freshFetches(), 2);
    }

    // With "unionFocus" false in the host info, following, dismissing and marking viewed must all
    // send nothing, and dismiss must still report failure rather than success.
    void withoutTheInboxNothingIsSent()
    {
        InboxFixture f;
        // A copy, so the fixture's own info keeps the inbox turned on.
        QJsonObject noFocus = f.info;
        noFocus.insert("unionFocus", false);
        WorkspaceTestAccess::setInfo(f.workspace, info(noFocus));
        await(f.inbox.setFollowed(true, conversation("s1")));
        QVERIFY(!await(f.inbox.dismiss(card(cardJson("c1", "s1", true)))).succeeded());
        f.inbox.markViewed(conversation("s1"));
        // A mark would be a request on its way.
        QTRY_VERIFY_WITH_TIMEOUT(!settlework::requestsInFlight(), 15000);
        QCOMPARE(f.host.requestCount("POST union-focus"), 0);
    }

    // "sent" is the request body minus accountId and sessionId. Newer cards, with rev 2, file with
    // one "set" action carrying the new disposition and the rev, and they raise an undo toast.
    // Older cards use separate legacy actions with no rev and get no toast.
    void filing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("symbol");
        // Every newer row except "done" shows this symbol.
        const QString back = QStringLiteral("arrow.uturn.backward");
        QTest::newRow("done") << "done" << true << "act"
                              << QJsonObject{{"action", "set"},
                                             {"disp", QJsonObject{{"kind", "done"}}},
                                             {"rev", 2}}
                              << L("已处理") << QStringLiteral("checkmark.circle.fill");
        QTest::newRow("to do off") << "todoOff" << true << "act"
                                   << QJsonObject{{"action", "set"}, {"disp", QJsonValue::Null}, {"rev", 2}}
                                   << L("已移走") << back;
        // The "until" text must match the date that filing() passes to waiting().
        QTest::newRow("waiting with a date")
            << "waiting" << true << "act"
            << QJsonObject{{"action", "set"},
                           {"disp", QJsonObject{{"kind", "waiting"}, {"until", "2027-01-15T08:00:00Z"}}},
                           {"rev", 2}}
            << L("已放到等别人") << back;
        // Going back to the inbox sends the same cleared disposition as turning the to-do off, and
        // so shows the same toast.
        QTest::newRow("back to the inbox")
            << "back" << true << "act"
            << QJsonObject{{"action", "set"}, {"disp", QJsonValue::Null}, {"rev", 2}} << L("已移走") << back;
        QTest::newRow("older waiting")
            << "waiting" << false << "act" << QJsonObject{{"action", "state"}, {"state", "waiting_others"}}
            << QString() << QString();
        // A later with no date sends "until" as null, not an absent key.
        QTest::newRow("older later without a date")
            << "later" << false << "act" << QJsonObject{{"action", "snooze"}, {"until", QJsonValue::Null}}
            << QString() << QString();
        // For an older card, going back depends on the bucket: from "closed" it reopens with
        // close/false, while from any other bucket it un-resolves, as the next row shows.
        QTest::newRow("older closed back")
            << "back" << false << "closed" << QJsonObject{{"action", "close"}, {"closed", false}} << QString()
            << QString();
        QTest::newRow("older open back")
            << "back" << false << "act" << QJsonObject{{"action", "resolve"}, {"resolved", false}}
            << QString() << QString();
        QTest::newRow("no more reminders")
            << "close" << true << "act"
            << QJsonObject{{"action", "set"}, {"disp", QJsonObject{{"kind", "closed"}}}, {"rev", 2}}
            << L("不再提醒") << back;
        QTest::newRow("older no more reminders")
            << "close" << false << "act" << QJsonObject{{"action", "close"}, {"closed", true}} << QString()
            << QString();
        QTest::newRow("older done") << "done" << false << "act"
                                    << QJsonObject{{"action", "resolve"}, {"resolved", true}} << QString()
                                    << QString();
        QTest::newRow("older to do off")
            << "todoOff" << false << "act" << QJsonObject{{"action", "state"}, {"state", QJsonValue::Null}}
            << QString() << QString();
    }
    // The "operation" column picks which inbox call files the card; only the outgoing body and the
    // resulting toast are checked.
    void filing()
    {
        QFETCH(QString, operation);
        QFETCH(bool, newer);
        QFETCH(QString, bucket);
        QFETCH(QJsonObject, sent);
        QFETCH(QString, toast);
        QFETCH(QString, symbol);
        InboxFixture f;
        // Only newer cards get a revision, 2, which the "set" rows expect to be echoed back.
        QJsonObject json = cardJson("c1", "s1", newer, newer ? std::optional<qint64>(2) : std::nullopt);
        json.insert("bucket", bucket);
        const FocusInboxItem item = card(json);
        QJsonObject returned = json;
        // The host's answer carries the card back with rev 3, one past the request.
        returned.insert("rev", 3);
        f.host.injectFaults({fault("POST", "union-focus", okWith(returned))});
        // Parsed as UTC, so it is the same instant as the "until" string expected in the waiting
        // row.
        const QDateTime date = QDateTime::fromString("2027-01-15T08:00:00Z", Qt::ISODate);
        // Any operation not matched here, which in practice means "back", goes to backToInbox.
        if (operation == u"done")
            await(f.inbox.done(item));
        else if (operation == u"todoOff")
            await(f.inbox.todo(item, false));
        else if (operation == u"waiting")
            await(f.inbox.waiting(item, true, date));
        else if (operation == u"later")
            await(f.inbox.later(item, std::nullopt));
        else if (operation == u"close")
            await(f.inbox.noMoreReminders(item));
        else
            await(f.inbox.backToInbox(item));
        // Taking out the two identity keys lets the remainder be compared as a whole, so any extra
        // key in the body fails the test.
        QJsonObject body = f.host.lastBody("POST union-focus");
        QCOMPARE(body.take("accountId"), QJsonValue("a1"));
        QCOMPARE(body.take("sessionId"), QJsonValue("s1"));
        QCOMPARE(body, sent);
        // Rows with an empty toast, all of them older cards, must leave no toast at all.
        QCOMPARE(f.inbox.state().toast().has_value(), !toast.isEmpty());
        if (!toast.isEmpty()) {
            QCOMPARE(f.inbox.state().toast()->message, toast);
            QCOMPARE(f.inbox.state().toast()->symbol, symbol);
            // Every filing toast offers the localized undo as its action.
            QCOMPARE(f.inbox.state().toast()->actionTitle, std::optional(L("撤销")));
        }
    }

    // Triggering the toast's undo sends the card back with the revision given to offerUndo; a 409
    // answer turns the toast into a "too late" notice without an action, and it also marks the
    // card with the conflict text.
    void anUndoTooLateSaysSo()
    {
        InboxFixture f;
        const FocusInboxItem item = card(cardJson("c1", "s1", true, 4));
        f.inbox.offerUndo(L("已处理"), item, 4);
        f.host.injectFaults({fault("POST", "union-focus", "{}", 409)});
        // offerUndo has just set a toast, so it is dereferenced without a check, and calling its
        // action starts the undo.
        f.inbox.state().toast()->action();
        // The undo request is asynchronous, so the message is polled until it changes.
        QTRY_COMPARE_WITH_TIMEOUT(f.inbox.state().toast()->message, L("没撤销：时间过了"), 5000);
        QCOMPARE(f.inbox.state().toast()->symbol, QStringLiteral("exclamationmark.circle"));
        QVERIFY(!f.inbox.state().toast()->showsAction());
        QCOMPARE(f.host.lastBody("POST union-focus").value("rev"), QJsonValue(4));
        QCOMPARE(f.inbox.state().cardErrors().value("c1"), L("这张卡刚刚变了，已刷新"));
    }

    // Older cards send the note trimmed, and a note of only whitespace becomes null. A newer card
    // sends the note and a rev even when it has no revision, and that rev is then 0.
    void notesAreTrimmedOrCleared_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("older, spaces only")
            << false << QStringLiteral(" \n ") << QJsonValue(QJsonValue::Null);
        QTest::newRow("older, words") << false << QStringLiteral("  记得看  ") << QJsonValue("记得看");
        QTest::newRow("newer without a revision") << true << QStringLiteral("看") << QJsonValue("看");
    }
    void notesAreTrimmedOrCleared()
    {
        QFETCH(bool, newer);
        QFETCH(QString, note);
        QFETCH(QJsonValue, sent);
        InboxFixture f;
        f.host.injectFaults({fault("POST", "union-focus", "{\"ok\":true}")});
        await(f.inbox.setNote(card(cardJson("c1", "s1", newer, std::nullopt)), note));
        const QJsonObject body = f.host.lastBody("POST union-focus");
        QCOMPARE(body.value("note"), sent);
        // The rev key marks the newer model: it is absent from older bodies, and on newer ones it
        // falls back to 0 here.
        QCOMPARE(body.contains("rev"), newer);
        if (newer)
            QCOMPARE(body.value("rev"), QJsonValue(0));
    }

    // An older card ended as deleted asks the library to "recover", but a newer card asks to
    // "restore" even when deleted, because it lists no exit. A refused restore surfaces the
    // generic "ask to refresh" text as an error.
    void restoringACardAsksTheLibrary_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("ended");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("error");
        QTest::newRow("older deleted")
            << false << "deleted" << QByteArray("{\"ok\":true}") << "recover" << QString();
        QTest::newRow("newer without the exit")
            << true << "deleted" << QByteArray("{\"ok\":true}") << "restore" << QString();
        QTest::newRow("refused") << false << "archived" << QByteArray("{\"ok\":false}") << "restore"
                                 << L("主机未确认操作，请刷新后重试");
    }
    void restoringACardAsksTheLibrary()
    {
        QFETCH(bool, newer);
        QFETCH(QString, ended);
        QFETCH(QByteArray, reply);
        QFETCH(QString, action);
        QFETCH(QString, error);
        InboxFixture f;
        QJsonObject json = cardJson("c1", "s1", newer);
        // The "ended" object's kind is what tells a deleted card from an archived one.
        json.insert("ended", QJsonObject{{"kind", ended}, {"since", "2026-01-01T00:00:00Z"}});
        f.host.injectFaults({fault("PUT", "library", reply)});
        // errorText runs the call and yields the error's text, or "(no error)" when nothing
        // failed, which the comparison below relies on.
        const QString text = errorText([&] { await(f.inbox.restore(card(json), f.saved)); });
        QCOMPARE(text, error.isEmpty() ? QStringLiteral("(no error)") : error);
        // The library is keyed by the session id, and the key is sent as "key".
        QCOMPARE(f.host.lastBody("PUT library"),
                 (QJsonObject{{"accountId", "a1"}, {"key", "s1"}, {"action", action}}));
    }

    void anUnopenableCardIsOnlyProbed()
    {
        InboxFixture f;
        QJsonObject json = cardJson("c1", "s1", true);
        json.insert("openable", false);
        f.host.injectFaults({fault("POST", "union-focus", "{\"ok\":true}")});
        // Opening a newer card marked not openable fails at once; it sends one probe marked
        // openFailed and never reads the session list.
        QVERIFY(!await(f.inbox.open(card(json), f.saved)));
        QCOMPARE(f.host.requestCount("POST union-focus"), 1);
        QCOMPARE(f.host.lastBody("POST union-focus").value("openFailed"), QJsonValue(true));
        QCOMPARE(f.host.requestCount("GET sessions"), 0);
    }

    // A host of the older inbox neither probes its cards nor takes the mark
    // of a card opened: the conversation listed opens, whatever the card
    // says of being openable, and the host is sent nothing.
    void anOlderHostsListedCardOpensWithoutMarks()
    {
        InboxFixture f;
        // The session is placed in the workspace's list directly, so opening needs no read of the
        // session list.
        WorkspaceTestAccess::setSessions(f.workspace, {conversation("s1")});
        QJsonObject json = cardJson("c1", "s1", false);
        json.insert("openable", false);
        // The card's openable false is ignored for an older card: the open succeeds and asks for
        // session s1.
        QVERIFY(await(f.inbox.open(card(json), f.saved)));
        QCOMPARE(f.workspace.requestedSessionID(), std::optional<QString>("s1"));
        // Waiting until no request is in flight ensures a late mark or probe would be counted
        // before the zero checks.
        QTRY_VERIFY_WITH_TIMEOUT(!settlework::requestsInFlight(), 15000);
        QCOMPARE(f.host.requestCount("POST union-focus"), 0);
        QCOMPARE(f.host.requestCount("GET sessions"), 0);
    }

    void aListedCardOpensAndIsMarkedViewed()
    {
        InboxFixture f;
        // Answers the session list read with one listing s1, so the card's session is found.
        f.answerSessions(indexJson({conversationJson("s1")}));
        f.host.injectFaults({fault("POST", "union-focus", "{\"ok\":true}")});
        QVERIFY(await(f.inbox.open(card(cardJson("c1", "s1", true)), f.saved)));
        QCOMPARE(f.workspace.requestedSessionID(), std::optional<QString>("s1"));
        // The view mark is sent after open has returned, so its arrival is polled.
        QTRY_COMPARE_WITH_TIMEOUT(f.host.requestCount("POST union-focus"), 1, 5000);
        // The mark names the card as its source and carries no rev.
        QCOMPARE(
            f.host.lastBody("POST union-focus"),
            (QJsonObject{{"action", "view"}, {"accountId", "a1"}, {"sessionId", "s1"}, {"from", "card"}}));
        // The mark is followed by a forced fetch; let it end with the host.
        QTRY_VERIFY_WITH_TIMEOUT(f.host.requestCount("GET union-focus") >= 1 &&
                                     f.inbox.state().freshFailure() !=
                                         std::optional<QString>(QStringLiteral("reading")),
                                 5000);
    }

    // Maps an undo kind, and an optional date, to the toast text. Waiting ignores its date, and a
    // later whose date cannot be read reads as plain "later". An empty kind or an unknown one
    // falls to the generic "moved" text.
    void undoMessages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("message");
        QTest::newRow("done") << "done" << QString() << "已处理";
        QTest::newRow("waiting ignores the date") << "waiting"
                                                  << "2026-05-01T10:00:00Z"
                                                  << "已放到等别人";
        QTest::newRow("todo") << "todo" << QString() << "已标待办";
        QTest::newRow("closed") << "closed" << QString() << "不再提醒";
        QTest::newRow("later without a date") << "later" << QString() << "稍后";
        QTest::newRow("later with an unreadable date") << "later"
                                                       << "next week"
                                                       << "稍后";
        QTest::newRow("cleared") << "" << QString() << "已移走";
        QTest::newRow("unknown kind") << "someday" << QString() << "已移走";
    }

    void undoMessages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, until);
        QFETCH(QString, message);
        // Sets up localization, so both the result and the expected text go through the same
        // language.
        TestEnvironment environment;
        // A null QString in the "until" column stands for no date at all, so it becomes nullopt
        // rather than an empty string.
        QCOMPARE(FocusInboxService::undoMessage(kind, until.isNull() ? std::nullopt : std::optional(until)),
                 L(LocalizedText(message)));
    }

    // A readable date, milliseconds included, makes the later message name the date, so the text
    // holds the year and differs from the plain "later" text.
    void laterWithADateNamesIt()
    {
        TestEnvironment environment;
        const QString text =
            FocusInboxService::undoMessage("later", QStringLiteral("2026-05-01T10:00:00.250Z"));
        QVERIFY2(text.contains(QStringLiteral("2026")) && text != L("稍后"), qPrintable(text));
    }
};

} // namespace testfocusinboxservice

// A test main with no GUI application; the inbox tests need no windows.
QTEST_GUILESS_MAIN(testfocusinboxservice::TestFocusInboxService)
#include "TestFocusInboxService.moc"
