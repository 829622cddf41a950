/*
 * Checks the pure send rules of a conversation screen against table-driven and single-case Qt
 * tests: whether a draft may be sent, how a send reaches a running job, how a quote is folded into
 * the prompt, which keys a prompt job record carries, when a failed job offers a retry, when a
 * stop is posted and what the composer gets back. The helpers `job`, `ready` and `userTurn` build
 * small fixed inputs that rows vary one field at a time. Each `_data` slot fills columns that its
 * matching slot reads back with `QFETCH` in the same order.
 */
#include "TestEnvironment.h"
#include "conversation/core/ConversationSendRules.h"

#include <QJsonArray>
#include <QTest>

namespace testconversationsendrules {

using namespace conversationsend;

namespace {
// Builds a prompt job with id "j1" on account "a" and only the status varied;
// `aStopIsPostedOncePerJob` relies on that fixed id.
Job job(const QString &status)
{
    Job j;
    j.id = QStringLiteral("j1");
    j.accountId = QStringLiteral("a");
    j.kind = QStringLiteral("prompt");
    j.status = status;
    return j;
}

// A check in which every gate passes, so each `canSend_data` row that flips one field shows that
// field alone blocking or allowing the send.
SendCheck ready()
{
    SendCheck c;
    c.draft = QStringLiteral("hi");
    c.hasAccount = c.accountSignedIn = c.hasHostInfo = c.cliInstalled = true;
    return c;
}

// A user turn whose optional timestamp lets `retries` test the time window around the failed job's
// start.
Transcript::Turn userTurn(const QString &text, const std::optional<QString> &at)
{
    Transcript::Turn t;
    t.id = QStringLiteral("u");
    t.role = QStringLiteral("user");
    t.text = text;
    t.timestamp = at;
    return t;
}
} // namespace

class TestConversationSendRules final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void canSend_data()
    {
        QTest::addColumn<SendCheck>("check");
        QTest::addColumn<bool>("sends");
        // Copies `ready()` and applies one change, keeping every row a single-field difference
        // from the passing case.
        auto with = [](auto change) {
            SendCheck c = ready();
            change(c);
            return c;
        };
        QTest::newRow("ready") << ready() << true;
        QTest::newRow("archived") << with([](SendCheck &c) { c.archived = true; }) << false;
        QTest::newRow("starting placeholder")
            << with([](SendCheck &c) { c.startingPlaceholder = true; }) << false;
        QTest::newRow("busy") << with([](SendCheck &c) { c.busy = true; }) << false;
        QTest::newRow("picking") << with([](SendCheck &c) { c.picking = true; }) << false;
        // An outbox send in flight blocks a new send unless an editor is attached, as the next row
        // expects.
        QTest::newRow("in flight") << with([](SendCheck &c) { c.outboxSending = true; }) << false;
        QTest::newRow("in flight with editor")
            << with([](SendCheck &c) { c.outboxSending = c.hasEditor = true; }) << true;
        QTest::newRow("blank draft") << with([](SendCheck &c) { c.draft = QStringLiteral(" \n\t"); })
                                     << false;
        // An empty draft still sends when at least one attachment is present, while a draft of
        // only whitespace does not.
        QTest::newRow("only attachments") << with([](SendCheck &c) {
            c.draft.clear();
            c.attachments = 1;
        }) << true;
        QTest::newRow("signed out") << with([](SendCheck &c) { c.accountSignedIn = false; }) << false;
        QTest::newRow("no account") << with([](SendCheck &c) { c.hasAccount = false; }) << false;
        QTest::newRow("no host info") << with([](SendCheck &c) { c.hasHostInfo = false; }) << false;
        QTest::newRow("CLI missing") << with([](SendCheck &c) { c.cliInstalled = false; }) << false;
        // A live desktop target sends even while the account is signed out; a desktop that is not
        // live blocks the send despite all other gates passing.
        QTest::newRow("desktop, live, signed out") << with([](SendCheck &c) {
            c.desktop = c.liveDesktop = true;
            c.accountSignedIn = false;
        }) << true;
        QTest::newRow("desktop, not live") << with([](SendCheck &c) { c.desktop = true; }) << false;
    }
    void canSend()
    {
        QFETCH(SendCheck, check);
        QFETCH(bool, sends);
        QCOMPARE(conversationsend::canSend(check), sends);
    }

    void deliveries_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("asked");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<std::optional<QString>>("delivery");
        using O = std::optional<QString>;
        // A running job with no editor or desktop counts as sending into the run; with nothing
        // asked, the "wait" preference becomes "queue" and "interject" stays "interject".
        QTest::newRow("return while running, wait")
            << false << false << "running" << O() << "wait" << O("queue");
        QTest::newRow("return while running, interject")
            << false << false << "running" << O() << "interject" << O("interject");
        // An explicit request overrides the stored preference.
        QTest::newRow("explicit interject")
            << false << false << "running" << O("interject") << "wait" << O("interject");
        // Once the job has exited, or an editor or desktop is involved, no delivery is chosen even
        // when one is asked for.
        QTest::newRow("no running round") << false << false << "exited" << O("interject") << "wait" << O();
        QTest::newRow("editor session") << true << false << "running" << O("queue") << "wait" << O();
        QTest::newRow("desktop") << false << true << "running" << O() << "interject" << O();
    }
    void deliveries()
    {
        QFETCH(bool, editor);
        QFETCH(bool, desktop);
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, asked);
        QFETCH(QString, preference);
        QFETCH(std::optional<QString>, delivery);
        const bool intoRun = sendsIntoRun(editor, desktop, job(status));
        QCOMPARE(conversationsend::delivery(asked, intoRun, preference), delivery);
        // Without any latest job there is no run to send into.
        QVERIFY(!sendsIntoRun(false, false, std::nullopt));
    }

    // Each quoted line gets a "> " prefix, an empty line becomes "> " alone, and a blank line
    // separates the quote from the typed text; with no quote the text passes through unchanged.
    void quotes()
    {
        QCOMPARE(promptText(QStringLiteral("x"), QStringLiteral("a\nb")),
                 QStringLiteral("引用内容：\n> a\n> b\n\nx"));
        QCOMPARE(promptText(QStringLiteral("x"), QStringLiteral("a\n\nb")),
                 QStringLiteral("引用内容：\n> a\n> \n> b\n\nx"));
        QCOMPARE(promptText(QStringLiteral("x"), std::nullopt), QStringLiteral("x"));
    }

    void jobRecords_data()
    {
        QTest::addColumn<PromptRecord>("record");
        QTest::addColumn<QStringList>("keys");
        const QStringList base{"accountId", "kind", "permissionMode", "prompt", "requestId", "sessionId"};
        // `QJsonObject::keys()` returns keys in sorted order, so expected lists built by
        // concatenation are sorted before comparing.
        auto sorted = [](QStringList keys) {
            keys.sort();
            return keys;
        };
        PromptRecord plain{"a", "s", "p", "default", "ID"};
        QTest::newRow("plain") << plain << base;
        PromptRecord full = plain;
        // Uploaded files appear as "attachments" and the selection and delivery each add their own
        // key.
        full.uploaded = {"f1"};
        full.selection = ModelSelection{QStringLiteral("opus"), std::nullopt, std::nullopt};
        full.delivery = QStringLiteral("queue");
        QTest::newRow("files, selection, delivery")
            << full << sorted(base + QStringList{"attachments", "delivery", "selection"});
        PromptRecord desktop = plain;
        desktop.desktop = true;
        desktop.hasEditor = true;
        desktop.selection = full.selection;
        // For a desktop target with an editor the selection is dropped even though it is set, and
        // "inline" plus "liveTarget" are added instead.
        QTest::newRow("desktop with editor: no selection")
            << desktop << sorted(base + QStringList{"inline", "liveTarget"});
    }
    void jobRecords()
    {
        QFETCH(PromptRecord, record);
        QFETCH(QStringList, keys);
        const QJsonObject body = jobRecord(record);
        QCOMPARE(body.keys(), keys);
        QCOMPARE(body.value("kind").toString(), QStringLiteral("prompt"));
        // The desktop row is expected to carry liveTarget "desktop" with inline true; other rows
        // skip these checks.
        if (body.contains("liveTarget")) {
            QCOMPARE(body.value("liveTarget").toString(), QStringLiteral("desktop"));
            QCOMPARE(body.value("inline").toBool(), true);
        }
        if (body.contains("selection"))
            QCOMPARE(body.value("selection").toObject().value("model").toString(), QStringLiteral("opus"));
    }

    void retries_data()
    {
        QTest::addColumn<Job>("latest");
        QTest::addColumn<std::optional<QString>>("turnAt");
        QTest::addColumn<std::optional<RetryMessage>>("retry");
        using O = std::optional<QString>;
        using R = std::optional<RetryMessage>;
        Job failed = job(QStringLiteral("error"));
        // The failed job starts at second 10; the turn-time rows below measure against that start.
        failed.startedAt = QStringLiteral("2026-01-01T10:00:10Z");
        // A user turn exactly 3 s before the start still counts as the prompt to retry, and its
        // text is trimmed from "  again \n" to "again".
        QTest::newRow("turn 3 s before the start")
            << failed << O("2026-01-01T10:00:07Z") << R(RetryMessage{"again", {}});
        // One millisecond beyond the 3 s window, and a turn with no timestamp, yield no retry.
        QTest::newRow("turn earlier than 3 s") << failed << O("2026-01-01T10:00:06.999Z") << R();
        QTest::newRow("turn without time") << failed << O() << R();
        Job withRecord = failed;
        withRecord.retry = Job::Retry{QStringLiteral("from record"), {QStringLiteral("att-1")}};
        // A retry record on the job is used as is, with its attachments, even when the turn has no
        // time.
        QTest::newRow("the job's retry record")
            << withRecord << O() << R(RetryMessage{"from record", {"att-1"}});
        Job emptyRecord = failed;
        emptyRecord.retry = Job::Retry{QString(), {}};
        // An empty retry record yields no retry although the turn falls inside the window.
        QTest::newRow("an empty retry record") << emptyRecord << O("2026-01-01T10:00:09Z") << R();
        Job stopped = failed;
        stopped.status = QStringLiteral("stopped");
        // A stopped status, or an error reading "Interrupted" with surrounding spaces, is not
        // treated as a failure.
        QTest::newRow("stopped is no failure") << stopped << O("2026-01-01T10:00:09Z") << R();
        Job interrupted = failed;
        interrupted.error = QStringLiteral(" Interrupted ");
        QTest::newRow("interrupted is no failure") << interrupted << O("2026-01-01T10:00:09Z") << R();
        Job exitCode = job(QStringLiteral("exited"));
        exitCode.exitCode = 2;
        exitCode.startedAt = failed.startedAt;
        // An exited job with a non-zero exit code counts as failed, and a turn 2 s after the start
        // still qualifies.
        QTest::newRow("non-zero exit")
            << exitCode << O("2026-01-01T10:00:12Z") << R(RetryMessage{"again", {}});
    }
    void retries()
    {
        QFETCH(Job, latest);
        QFETCH(std::optional<QString>, turnAt);
        QFETCH(std::optional<RetryMessage>, retry);
        Transcript transcript;
        // The transcript holds just the one user turn whose time the row supplies.
        transcript.turns = {userTurn(QStringLiteral("  again \n"), turnAt)};
        QCOMPARE(retryMessage(latest, transcript), retry);
    }

    void retryIsOfferedOnlyWithAnEmptyComposer()
    {
        const RetryMessage message{"x", {}};
        // A draft of only whitespace counts as empty, but any typed text, any attachment, either
        // leading flag set or a missing message withholds the retry.
        QVERIFY(canRetry(false, false, message, QStringLiteral(" "), 0));
        QVERIFY(!canRetry(false, false, message, QStringLiteral("draft"), 0));
        QVERIFY(!canRetry(false, false, message, QString(), 1));
        QVERIFY(!canRetry(true, false, message, QString(), 0));
        QVERIFY(!canRetry(false, true, message, QString(), 0));
        QVERIFY(!canRetry(false, false, std::nullopt, QString(), 0));
    }

    void aStopIsPostedOncePerJob()
    {
        // A running job wants a stop when nothing was posted yet or the last post was for another
        // job id, and never for a job that has exited.
        QVERIFY(stopWanted(job(QStringLiteral("running")), std::nullopt));
        QVERIFY(!stopWanted(job(QStringLiteral("running")), QStringLiteral("j1")));
        QVERIFY(stopWanted(job(QStringLiteral("running")), QStringLiteral("other")));
        QVERIFY(!stopWanted(job(QStringLiteral("exited")), std::nullopt));
    }

    void aPromptGivenBackReturnsToTheComposer()
    {
        // With an empty first argument and no second, the third argument is restored untrimmed as
        // the draft and the fifth as the quote.
        const Restored empty = restore(QString(), std::nullopt, QStringLiteral("  typed  "),
                                       QStringLiteral("typed"), QStringLiteral("q"));
        QCOMPARE(empty.draft, QStringLiteral("  typed  "));
        QCOMPARE(empty.quote, QStringLiteral("q"));
        // When the third argument is empty, the draft falls back to the fourth.
        const Restored fromSent =
            restore(QString(), std::nullopt, QString(), QStringLiteral("sent"), std::nullopt);
        QCOMPARE(fromSent.draft, QStringLiteral("sent"));
        // A non-empty first argument keeps the composer's own draft and quote, ignoring what was
        // given back.
        const Restored busy = restore(QStringLiteral("new"), QStringLiteral("mine"), QStringLiteral("old"),
                                      QStringLiteral("old"), QStringLiteral("q"));
        QCOMPARE(busy.draft, QStringLiteral("new"));
        QCOMPARE(busy.quote, QStringLiteral("mine"));
    }
};

} // namespace testconversationsendrules

// Runs the tests under a `QCoreApplication`, since no widgets are needed; the `.moc` include is
// required because the `Q_OBJECT` class is declared in this source file.
QTEST_GUILESS_MAIN(testconversationsendrules::TestConversationSendRules)
#include "TestConversationSendRules.moc"
