/*
 * Tests ChatTimelineBuilder::build, which turns prepared rounds plus display options into a flat
 * list of rows whose ids tell the kind and the source turn, such as "hdr-u1" or "prose-a2-0".
 * Turns come from short specs via the conversation fixtures, PreparedRound::build groups them into
 * rounds, input() reads the options as words, and most tests compare the joined row ids or one row
 * found by rowWithID. Input keeps only a pointer to the prepared list, so that list must outlive
 * every build, and reassigning it changes what later builds read. Later tests cover live replies,
 * markdown sections, footnotes, collapsed rounds, date dividers, the TimelineDocuments cache and
 * author rows.
 */
#include "../ConversationFixtures.h"
#include "TestEnvironment.h"
#include "rounds/core/ChatTimelineRow.h"
#include "rounds/core/TimelineDocuments.h"
#include "transcript/core/IncrementalMarkdownCache.h"

#include <QTest>

namespace testchattimelinebuilder {

using namespace fixtures;
using Row = ChatTimelineRow;
using Kind = ChatTimelineRow::Kind;

namespace {
// Options as words: "trunc", "focus", "focus=<round>", "col=<round>",
// "live=<id>" (its text is the turn's recorded text plus " more"),
// "live=<id>:<text>", "run", "cards", "lead".
ChatTimelineBuilder::Input input(const QList<PreparedRound> &rounds, const QString &options,
                                 const QList<Transcript::Turn> &turnList)
{
    ChatTimelineBuilder::Input in;
    // Only the address is stored: the caller's list must stay alive while build runs.
    in.preparedRounds = &rounds;
    // Author tests compare against this name to decide whether an author row is needed.
    in.defaultAgent = u"Claude"_qs;
    for (const QString &word : options.split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"trunc")
            in.truncated = true;
        else if (word == u"focus")
            in.focusMode = true;
        else if (word.startsWith(u"focus=")) {
            // "focus=<round>" implies focus mode as well as naming the round.
            in.focusMode = true;
            in.focusRound = word.mid(6);
        } else if (word.startsWith(u"col="))
            in.collapsedRounds.insert(word.mid(4));
        else if (word.startsWith(u"live=")) {
            const QString rest = word.mid(5);
            const qsizetype colon = rest.indexOf(u':');
            const QString id = colon < 0 ? rest : rest.left(colon);
            // "live=a9:" leaves the text empty, which the "empty live text" row relies on.
            QString text = colon < 0 ? QString() : rest.mid(colon + 1);
            if (colon < 0) {
                // Used when no turn has the id, e.g. "live=a9" with no a9 turn.
                text = u"fresh reply"_qs;
                for (const Transcript::Turn &t : turnList)
                    if (t.id == id)
                        text = t.text + u" more"_qs;
            }
            in.liveReply = Job::LiveReply{id, text};
        } else if (word == u"run")
            in.running = true;
        else if (word == u"cards")
            in.hasTailCards = true;
        else if (word == u"lead")
            in.tailCardsLead = true;
    }
    return in;
}

// Joins the row ids with single spaces, so a whole timeline compares as one string.
QString ids(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows)
        out << row.id;
    return out.join(u' ');
}

const Row &rowWithID(const QList<Row> &rows, const QString &id)
{
    // Returned when no row has the id; its id is empty, which the author tests use to check a row
    // is absent.
    static const Row missing;
    for (const Row &row : rows)
        if (row.id == id)
            return row;
    return missing;
}
} // namespace

class TestChatTimelineBuilder : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    void rows_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("expected");
        // With no turns and no options the timeline still ends with its status row.
        QTest::newRow("nothing at all") << QString() << QString() << u"tail-status"_qs;
        QTest::newRow("truncated comes first")
            << u"u1 a2"_qs << u"trunc"_qs
            << u"truncated-notice hdr-u1 usr-u1 prose-a2-0 ftr-a2 tail-status"_qs;
        QTest::newRow("activity between the prompt and the reply")
            << u"u1 a2w a3"_qs << QString() << u"hdr-u1 usr-u1 act-u1 prose-a3-0 ftr-a3 tail-status"_qs;
        QTest::newRow("steps without messages keep header and activity")
            << u"u1e a2ke"_qs << QString() << u"hdr-u1 act-u1 tail-status"_qs;
        // Focus without a named round opens only the newest round and collapses the rest, even
        // though col=u3 asks to collapse the newest.
        QTest::newRow("focus shows only the newest, ignoring collapsed ones")
            << u"u1 a2 u3 a4"_qs << u"focus col=u3"_qs
            << u"col-u1 hdr-u3 usr-u3 prose-a4-0 ftr-a4 tail-status"_qs;
        QTest::newRow("focus on a named round") << u"u1 a2 u3 a4"_qs << u"focus=u1"_qs
                                                << u"hdr-u1 usr-u1 prose-a2-0 ftr-a2 col-u3 tail-status"_qs;
        // A focus round that matches no round leaves every round collapsed.
        QTest::newRow("focus on an unknown round collapses all")
            << u"u1 a2 u3 a4"_qs << u"focus=zz"_qs << u"col-u1 col-u3 tail-status"_qs;
        QTest::newRow("the newest collapses outside focus too")
            << u"u1 a2 u3 a4"_qs << u"col=u3"_qs << u"hdr-u1 usr-u1 prose-a2-0 ftr-a2 col-u3 tail-status"_qs;
        // The notice row stays even though the live reply names its id.
        QTest::newRow("notice rows are never replaced by the live reply")
            << u"u1 n2"_qs << u"live=n2 run"_qs << u"hdr-u1 usr-u1 not-n2 tail-status"_qs;
        // The live text extends a2, so it feeds a2's rows and no a9 rows are added.
        QTest::newRow("live reply extending the newest turn: no extra reply")
            << u"u1 a2"_qs << u"live=a2 run"_qs << u"hdr-u1 usr-u1 prose-a2-0 ftr-a2 tail-status"_qs;
        QTest::newRow("live reply of an older round's turn is not added")
            << u"u1 a2 u3 a4"_qs << u"live=a2 run"_qs
            << u"hdr-u1 usr-u1 prose-a2-0 ftr-a2 hdr-u3 usr-u3 prose-a4-0 ftr-a4 tail-status"_qs;
        // With "lead" the tail cards come right after the round and the new live reply follows
        // them.
        QTest::newRow("new live reply follows the round, after leading cards")
            << u"u1 a2"_qs << u"live=a9 run cards lead"_qs
            << u"hdr-u1 usr-u1 prose-a2-0 ftr-a2 tail-cards prose-a9-0 ftr-a9 tail-status"_qs;
        QTest::newRow("new live reply comes before trailing cards")
            << u"u1 a2"_qs << u"live=a9 run cards"_qs
            << u"hdr-u1 usr-u1 prose-a2-0 ftr-a2 prose-a9-0 ftr-a9 tail-cards tail-status"_qs;
        // Without "run" a live reply for a finished job is hidden once the round has a recorded
        // reply, but shown while it has none (next row).
        QTest::newRow("finished job with a recorded reply: live reply not shown")
            << u"u1 a2"_qs << u"live=a9"_qs << u"hdr-u1 usr-u1 prose-a2-0 ftr-a2 tail-status"_qs;
        QTest::newRow("finished job without a reply yet: live reply shown")
            << u"u1 a2e"_qs << u"live=a9"_qs << u"hdr-u1 usr-u1 prose-a9-0 ftr-a9 tail-status"_qs;
        QTest::newRow("live reply of a collapsed round's turn is not shown")
            << u"u1 a2 u3 a4"_qs << u"col=u1 live=a2 run"_qs
            << u"col-u1 hdr-u3 usr-u3 prose-a4-0 ftr-a4 tail-status"_qs;
        QTest::newRow("live reply without rounds")
            << QString() << u"live=a9 run"_qs << u"prose-a9-0 ftr-a9 tail-status"_qs;
        // "live=a9:" gives empty live text, which adds no rows.
        QTest::newRow("empty live text is never shown alone")
            << u"u1"_qs << u"live=a9: run"_qs << u"hdr-u1 usr-u1 tail-status"_qs;
        QTest::newRow("assistant turn with empty text gives no rows")
            << u"u1 a2e"_qs << QString() << u"hdr-u1 usr-u1 tail-status"_qs;
        // Repeated turn ids get "#1", "#2" suffixes so every row id stays distinct.
        QTest::newRow("same ids are numbered") << u"u1 a2 a2 a2"_qs << QString()
                                               << u"hdr-u1 usr-u1 prose-a2-0 ftr-a2 prose-a2-0#1 ftr-a2#1 "
                                                  u"prose-a2-0#2 ftr-a2#2 tail-status"_qs;
    }
    void rows()
    {
        QFETCH(QString, spec);
        QFETCH(QString, options);
        QFETCH(QString, expected);
        const auto list = turns(spec);
        const auto prepared = PreparedRound::build(list, false);
        const auto rows = ChatTimelineBuilder::build(input(prepared, options, list));
        QCOMPARE(ids(rows), expected);
        // Only the rows whose ids start with "t" (truncated-notice, tail-status, tail-cards)
        // belong to no round.
        for (const Row &row : rows)
            QCOMPARE(row.roundID.has_value(), !row.id.startsWith(u"t"));
    }

    void liveTextReplacesTheRecordedOneWhileItExtendsIt_data()
    {
        QTest::addColumn<QString>("live");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("streaming");
        // The live text replaces the recorded one only when it starts with it and is longer; it
        // streams only while the job runs too.
        QTest::newRow("extends, running")
            << u"text of a2 and on"_qs << true << u"text of a2 and on"_qs << true;
        QTest::newRow("extends, ended")
            << u"text of a2 and on"_qs << false << u"text of a2 and on"_qs << false;
        // "text of" is shorter than the recorded "text of a2", so the recorded text stays and
        // nothing streams.
        QTest::newRow("shorter") << u"text of"_qs << true << u"text of a2"_qs << false;
        QTest::newRow("different") << u"other words"_qs << true << u"text of a2"_qs << false;
        // Equal text does not extend, so nothing is marked streaming.
        QTest::newRow("equal") << u"text of a2"_qs << true << u"text of a2"_qs << false;
    }
    void liveTextReplacesTheRecordedOneWhileItExtendsIt()
    {
        QFETCH(QString, live);
        QFETCH(bool, running);
        QFETCH(QString, content);
        QFETCH(bool, streaming);
        const auto list = turns(u"u1 a2"_qs);
        // The running flag is given both to the rounds and, through "run", to the input.
        const auto prepared = PreparedRound::build(list, running);
        ChatTimelineBuilder::Input in = input(prepared, running ? u"run"_qs : QString(), list);
        in.liveReply = Job::LiveReply{u"a2"_qs, live};
        const auto rows = ChatTimelineBuilder::build(in);
        QCOMPARE(rowWithID(rows, u"prose-a2-0"_qs).as<Row::ProseSection>().fullContent, content);
        QCOMPARE(rowWithID(rows, u"prose-a2-0"_qs).as<Row::ProseSection>().isStreaming, streaming);
        QCOMPARE(rowWithID(rows, u"ftr-a2"_qs).as<Row::AssistantFooter>().content, content);
    }

    void sectionsOfCodeAndTables()
    {
        auto list = turns(u"u1 a2"_qs);
        // Intro, a code fence, a table and an outro, which split into four sections numbered 0 to
        // 3.
        list[1].text = u"Intro\n\n```c\nint x;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nOutro"_qs;
        const auto prepared = PreparedRound::build(list, false);
        // "live=a2" makes the text the recorded one plus " more", so the message counts as
        // streaming.
        const auto rows = ChatTimelineBuilder::build(input(prepared, u"run live=a2"_qs, list));
        QCOMPARE(ids(rows), u"hdr-u1 usr-u1 prose-a2-0 code-a2-1 tbl-a2-2 prose-a2-3 ftr-a2 tail-status"_qs);
        const Row &code = rowWithID(rows, u"code-a2-1"_qs);
        QCOMPARE(code.as<Row::CodeSection>().language, u"c"_qs);
        QCOMPARE(code.as<Row::CodeSection>().block().plainCode(), u"int x;"_qs);
        QCOMPARE(code.as<Row::CodeSection>().contentHash, code.as<Row::CodeSection>().section().contentHash);
        // The header row and the data row; the delimiter line is not among the rows.
        QCOMPARE(rowWithID(rows, u"tbl-a2-2"_qs).as<Row::TableSection>().block().rows.size(), 2);
        // Only the last prose section of a streamed message is marked streaming.
        QVERIFY(!rowWithID(rows, u"prose-a2-0"_qs).as<Row::ProseSection>().isStreaming);
        QVERIFY(rowWithID(rows, u"prose-a2-3"_qs).as<Row::ProseSection>().isStreaming);
        // Section rows carry the round of their turn.
        QCOMPARE(rowWithID(rows, u"prose-a2-3"_qs).roundID, std::optional<QString>(u"u1"_qs));
    }

    void liveReplyRowsCarryTheNewestRound()
    {
        const auto list = turns(u"u1 a2 u3 a4"_qs);
        // The live id a9 matches no turn, so its rows join the newest round, u3.
        const auto prepared = PreparedRound::build(list, true);
        const auto rows = ChatTimelineBuilder::build(input(prepared, u"live=a9 run"_qs, list));
        QCOMPARE(rowWithID(rows, u"ftr-a9"_qs).roundID, std::optional<QString>(u"u3"_qs));
        QVERIFY(rowWithID(rows, u"prose-a9-0"_qs).as<Row::ProseSection>().isStreaming);
        const auto alone = ChatTimelineBuilder::build(input({}, u"live=a9 run"_qs, {}));
        // Without any round the live rows carry the round id "live".
        QCOMPARE(alone.first().roundID, std::optional<QString>(u"live"_qs));
    }

    void footnoteOnlyOnTheLastReply()
    {
        auto list = turns(u"u1 a2w a3 a4o"_qs);
        list[0].timestamp = u"2026-03-01T10:00:00Z"_qs;
        // 10:00:00 to 10:01:15 is 75 seconds, shown as 1 minute 15 seconds.
        list[3].timestamp = u"2026-03-01T10:01:15Z"_qs;
        const auto prepared = PreparedRound::build(list, false);
        const auto rows = ChatTimelineBuilder::build(input(prepared, QString(), list));
        // Only the round's last reply gets the time footnote.
        QCOMPARE(rowWithID(rows, u"ftr-a3"_qs).as<Row::AssistantFooter>().footnote, std::nullopt);
        QCOMPARE(rowWithID(rows, u"ftr-a4"_qs).as<Row::AssistantFooter>().footnote,
                 std::optional<QString>(u"用时 1 分 15 秒"_qs));
    }

    void collapsedRoundCarriesNumberAndTitle()
    {
        auto list = turns(u"u1 a2 u3"_qs);
        list[0].text = u"First line\nsecond"_qs;
        const auto prepared = PreparedRound::build(list, false);
        const auto rows = ChatTimelineBuilder::build(input(prepared, u"col=u1"_qs, list));
        const auto &collapsed = rowWithID(rows, u"col-u1"_qs).as<Row::CollapsedRound>();
        // Rounds are numbered from 1 in order, collapsed or not, so u3 is round 2.
        QCOMPARE(collapsed.number, 1);
        // Only the first line of the prompt becomes the title.
        QCOMPARE(collapsed.title, u"First line"_qs);
        QCOMPARE(rowWithID(rows, u"hdr-u3"_qs).as<Row::RoundHeader>().number, 2);
    }

    void dividerRowsPrecedeTheirRound()
    {
        auto list = turns(u"u1 a2 u3 a4"_qs);
        list[0].timestamp = u"2026-03-01T10:00:00Z"_qs;
        // The two rounds lie on different days, so each round gets a divider row ahead of it, even
        // the collapsed one.
        list[2].timestamp = u"2026-03-03T10:00:00Z"_qs;
        const auto prepared = PreparedRound::build(list, false);
        const auto rows = ChatTimelineBuilder::build(input(prepared, u"focus"_qs, list));
        QCOMPARE(ids(rows), u"div-u1 col-u1 div-u3 hdr-u3 usr-u3 prose-a4-0 ftr-a4 tail-status"_qs);
        QCOMPARE(rowWithID(rows, u"div-u3"_qs).as<Row::TimeDivider>().date, *prepared[1].divider);
    }

    void keptDocumentsGiveTheSameRowsAndFollowTheTurns()
    {
        auto list = turns(u"u1 a2 u3 a4 n5"_qs);
        list[1].text = u"Intro\n\n```sh\nls\n```"_qs;
        auto prepared = PreparedRound::build(list, false);
        TimelineDocuments documents;
        ChatTimelineBuilder::Input in = input(prepared, QString(), list);
        const auto plain = ChatTimelineBuilder::build(in);
        in.documents = &documents;
        // Rows built with the cache equal rows built without it.
        QCOMPARE(ChatTimelineBuilder::build(in), plain);
        // Two documents are kept after building these five turns.
        QCOMPARE(documents.size(), 2);
        const auto first =
            rowWithID(ChatTimelineBuilder::build(in), u"code-a2-1"_qs).as<Row::CodeSection>().document;
        // A second build hands back the very same document object rather than a fresh parse.
        QCOMPARE(rowWithID(ChatTimelineBuilder::build(in), u"code-a2-1"_qs).as<Row::CodeSection>().document,
                 first);

        // A changed text is parsed again; a collapsed round's turns are forgotten.
        list[1].text = u"Intro\n\n```sh\npwd\n```"_qs;
        // Reassigning prepared changes what in.preparedRounds points at, so the next build sees
        // the new text without touching in.
        prepared = PreparedRound::build(list, false);
        auto rows = ChatTimelineBuilder::build(in);
        QCOMPARE(rowWithID(rows, u"code-a2-1"_qs).as<Row::CodeSection>().block().plainCode(), u"pwd"_qs);
        in.collapsedRounds = {u"u1"_qs};
        rows = ChatTimelineBuilder::build(in);
        // Collapsing u1 drops the kept document of its turn, leaving one.
        QCOMPARE(documents.size(), 1);
        // A streamed message is not kept: it changes on every tick.
        in.collapsedRounds.clear();
        in.running = true;
        in.liveReply = Job::LiveReply{u"a4"_qs, list[3].text + u" and more"_qs};
        rows = ChatTimelineBuilder::build(in);
        QVERIFY(rowWithID(rows, u"prose-a4-0"_qs).as<Row::ProseSection>().isStreaming);
        // The streamed a4 adds no kept document, so the count stays at one.
        QCOMPARE(documents.size(), 1);
    }

    // While the pacer's lineage holds, a streamed reply is parsed from where
    // the last build left it; a rewrite under a new lineage (here to a text
    // of the same length) is parsed from its whole text, never taken for the
    // text it replaced.
    void streamedReplyFollowsItsLineage()
    {
        const auto list = turns(u"u1"_qs);
        const auto prepared = PreparedRound::build(list, false);
        TimelineDocuments documents;
        ChatTimelineBuilder::Input in = input(prepared, u"run"_qs, list);
        in.documents = &documents;
        // A heading, an emoji, bold text, a code fence and a table, so growing prefixes cut
        // through many kinds of markdown.
        const QString reply =
            u"# 标题\n\nFirst words 😀 and **more**.\n\n```sh\nls -la\n```\n\n| a | b |\n|---|---|\n"
            u"| 1 | 2 |\n\nlast paragraph grows here"_qs;
        const auto documentOf = [&](const QString &text, quint64 lineage) {
            in.liveReply = Job::LiveReply{u"live1"_qs, text};
            in.liveLineage = lineage;
            const auto rows = ChatTimelineBuilder::build(in);
            return rowWithID(rows, u"prose-live1-0"_qs).as<Row::ProseSection>().document;
        };
        TranscriptMarkdownPtr last;
        // Feeds the reply five characters more on each build under one lineage; every partial
        // parse must equal a full parse of the same prefix.
        for (qsizetype end = 5; end <= reply.size(); end += 5) {
            const QString shown = reply.left(end);
            last = documentOf(shown, 1);
            QCOMPARE(last->blocks(), IncrementalMarkdownCache::parse(shown, false)->blocks());
        }
        // reply.size() / 5 * 5 is the last prefix length the loop reached (for a size of 123 it is
        // 120); giving that text again returns the same document.
        QCOMPARE(documentOf(reply.left(reply.size() / 5 * 5), 1), last); // the same text again

        QString rewritten = reply.left(reply.size() / 5 * 5);
        // The rewrite keeps the length: "First" and "Other" are both five characters, as are "ls
        // -la" and "pwd -P".
        rewritten.replace(u"First"_qs, u"Other"_qs).replace(u"ls -la"_qs, u"pwd -P"_qs);
        // A new lineage makes the builder parse the rewrite from its whole text.
        const TranscriptMarkdownPtr after = documentOf(rewritten, 2);
        QCOMPARE(after->blocks(), IncrementalMarkdownCache::parse(rewritten, false)->blocks());
        QVERIFY(after->blocks() != last->blocks());
        // The store still holds a single document after the rewrite.
        QCOMPARE(documents.size(), 1);
    }

    void authorRows_data()
    {
        QTest::addColumn<QString>("agent");  // authorAgent, "-" for none
        QTest::addColumn<QString>("engine"); // authorEngine, "-" for none
        QTest::addColumn<QString>("label");  // authorLabel, "-" for none
        QTest::addColumn<bool>("delivery");  // a delivery state is present
        QTest::addColumn<bool>("handoff");   // the turn carries a handoff
        QTest::addColumn<QString>("name");   // "-" when no author row
        QTest::addColumn<bool>("showsAuthor");
        const QString none = u"-"_qs;
        // An author row appears only when something differs from the default agent "Claude" or the
        // turn carries a handoff or delivery state.
        QTest::newRow("default agent, nothing else: no row")
            << u"Claude"_qs << none << none << false << false << none << false;
        // A handoff forces the row but keeps the author name hidden.
        QTest::newRow("default agent with a handoff: row, author hidden")
            << u"Claude"_qs << none << none << false << true << u"Claude"_qs << false;
        QTest::newRow("other agent") << u"Reviewer"_qs << none << none << false << false << u"Reviewer"_qs
                                     << true;
        QTest::newRow("default agent with delivery")
            << u"Claude"_qs << none << none << true << false << u"Claude"_qs << true;
        // An empty agent name counts as absent; the engine "codex" is shown capitalised as
        // "Codex".
        QTest::newRow("empty agent falls to the engine")
            << QString() << u"codex"_qs << none << false << false << u"Codex"_qs << true;
        // A label equal to the engine's shown name is not repeated.
        QTest::newRow("engine with its own name as label")
            << none << u"codex"_qs << u"Codex"_qs << false << false << u"Codex"_qs << true;
        // A different label is joined to the engine name with " · ".
        QTest::newRow("engine with a label")
            << none << u"codex"_qs << u"gpt-5"_qs << false << false << u"Codex · gpt-5"_qs << true;
        // The engine "claude" matches the default agent, so no row is needed.
        QTest::newRow("engine that is the default agent")
            << none << u"claude"_qs << u"opus"_qs << false << false << none << false;
        QTest::newRow("no engine, label only") << none << none << u"x"_qs << false << false << none << false;
    }
    void authorRows()
    {
        QFETCH(QString, agent);
        QFETCH(QString, engine);
        QFETCH(QString, label);
        QFETCH(bool, delivery);
        QFETCH(bool, handoff);
        QFETCH(QString, name);
        QFETCH(bool, showsAuthor);
        auto list = turns(u"u1 a2"_qs);
        // "-" maps to no value, while an empty QString stays a present empty value.
        auto optional = [](const QString &v) { return v == u"-" ? std::nullopt : std::optional(v); };
        list[1].authorAgent = optional(agent);
        list[1].authorEngine = optional(engine);
        list[1].authorLabel = optional(label);
        if (delivery)
            list[1].delivery = u"delivered"_qs;
        if (handoff)
            list[1].handoff = Transcript::Turn::HandoffBanner{};
        const auto prepared = PreparedRound::build(list, false);
        const auto rows = ChatTimelineBuilder::build(input(prepared, QString(), list));
        const Row &author = rowWithID(rows, u"auth-a2"_qs);
        if (name == u"-"_qs) {
            QVERIFY(author.id.isEmpty());
            return;
        }
        // Index 2 is right after hdr-u1 and usr-u1, before any section of a2.
        QCOMPARE(rows.at(2).id, u"auth-a2"_qs); // before the message's sections
        QCOMPARE(author.as<Row::AssistantAuthor>().authorName, name);
        QCOMPARE(author.as<Row::AssistantAuthor>().showsAuthor, showsAuthor);
    }
};

} // namespace testchattimelinebuilder

QTEST_GUILESS_MAIN(testchattimelinebuilder::TestChatTimelineBuilder)
#include "TestChatTimelineBuilder.moc"
