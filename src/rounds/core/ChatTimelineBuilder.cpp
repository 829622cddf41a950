/*
 * Turns the prepared rounds and the live streaming reply into the flat list of identified rows
 * that the timeline draws. For each round, build emits an optional divider and then either one
 * collapsed row or a header. A header is followed by user messages, an activity row and, for each
 * other turn, either a notice row or the author, section and footer rows that appendAssistantRows
 * produces. A live reply that no shown or recorded turn accounts for gets its own assistant rows
 * at the tail, placed before or after the tail cards as the input asks. Row ids are then made
 * unique, and the optional document store is told the build has ended.
 */
#include "model/Account.h"
#include "rounds/core/ChatTimelineRow.h"
#include "rounds/core/TimelineDocuments.h"
#include "transcript/core/IncrementalMarkdownCache.h"

#include <QHash>
#include <QStringBuilder>

namespace ChatTimelineBuilder {
namespace {
using Row = ChatTimelineRow;
using Kind = ChatTimelineRow::Kind;

// `turns` holds the turn at `index`; rows share the list instead of copying the turn.
void appendAssistantRows(QList<Row> &rows, const QString &roundID, const QList<Transcript::Turn> &turns,
                         qsizetype index, const QString &content, const std::optional<QString> &footnote,
                         bool isStreaming, const QString &defaultAgent, TimelineDocuments *documents,
                         std::optional<quint64> lineage)
{
    const Transcript::Turn &turn = turns.at(index);
    const Author author = effectiveAuthorName(turn, defaultAgent);
    // An author row appears when the author is to be named or the turn is a handoff.
    if (author.showsAuthor || turn.handoff)
        rows.append(Row{QString(QLatin1String("auth-") % turn.id), roundID, Kind::assistantAuthor,
                        Row::AssistantAuthor{{turns, index}, author.name, author.showsAuthor}});

    TranscriptMarkdownPtr document;
    // A finished message takes its document from the store by turn id. A streamed one with a
    // lineage uses the store's streamed path. Otherwise the shared caches are used, with
    // IncrementalMarkdownCache::parse when TranscriptMarkdown::document gives none.
    if (documents && !isStreaming) {
        document = documents->document(turn.id, content);
    } else if (documents && lineage) {
        document = documents->streamed(turn.id, content, *lineage);
    } else {
        document = TranscriptMarkdown::document(content, isStreaming);
        if (!document)
            document = IncrementalMarkdownCache::parse(content, isStreaming);
    }
    const TranscriptMarkdown::Sections sections = document->sections();
    for (qsizetype k = 0; k < sections.size(); ++k) {
        const TranscriptMarkdown::Section &section = sections.at(k);
        const QString position = QString::number(k);
        switch (section.kind) {
        case TranscriptMarkdown::Section::Kind::prose:
            // Ids combine the turn id with the section index, as in "prose-t7-0". Only the last
            // section of a streaming message is marked as streaming.
            rows.append(Row{QString(QLatin1String("prose-") % turn.id % u'-' % position), roundID,
                            Kind::proseSection,
                            Row::ProseSection{{turn.id, document, k, section.contentHash},
                                              content,
                                              isStreaming && k == sections.size() - 1}});
            break;
        case TranscriptMarkdown::Section::Kind::code:
            rows.append(Row{QString(QLatin1String("code-") % turn.id % u'-' % position), roundID,
                            Kind::codeSection,
                            Row::CodeSection{{turn.id, document, k, section.contentHash}, section.language}});
            break;
        case TranscriptMarkdown::Section::Kind::table:
            rows.append(Row{QString(QLatin1String("tbl-") % turn.id % u'-' % position), roundID,
                            Kind::tableSection,
                            Row::TableSection{{turn.id, document, k, section.contentHash}}});
            break;
        }
    }
    // The footer is appended even when the message has no sections.
    rows.append(Row{QString(QLatin1String("ftr-") % turn.id), roundID, Kind::assistantFooter,
                    Row::AssistantFooter{turn.id, content, footnote}});
}

// Later rows with an id already used get "#1", "#2", … so every id is unique.
void makeUnique(QList<Row> &rows)
{
    QHash<QString, int> seen;
    seen.reserve(rows.size());
    for (Row &row : rows) {
        // Three rows with id "x" become "x", "x#1" and "x#2", in list order.
        int &count = seen[row.id];
        if (count > 0)
            row.id += u'#' + QString::number(count);
        ++count;
    }
}
} // namespace

std::optional<QString> authorEngineName(const std::optional<QString> &engine)
{
    if (!engine)
        return std::nullopt;
    return AgentNames::shortName(engine);
}

Author effectiveAuthorName(const Transcript::Turn &turn, const QString &defaultAgent)
{
    // An explicit author agent wins and is shown when the turn has a delivery or the agent differs
    // from the default.
    if (turn.authorAgent && !turn.authorAgent->isEmpty())
        return {*turn.authorAgent, turn.delivery.has_value() || *turn.authorAgent != defaultAgent};
    const std::optional<QString> engine = authorEngineName(turn.authorEngine);
    QString name;
    // Engine "E" with label "L" gives "E · L"; when the label equals the engine, the name is just
    // "E".
    if (engine && turn.authorLabel)
        name = *turn.authorLabel == *engine ? *engine : *engine + QStringLiteral(" · ") + *turn.authorLabel;
    else if (engine)
        name = *engine; // the row is shown because the engine differs, so it names that engine
    else
        name = defaultAgent;
    // With no engine, the name is the default agent and is shown only for a delivery.
    return {name, turn.delivery.has_value() || (engine && *engine != defaultAgent)};
}

QList<ChatTimelineRow> build(const Input &input)
{
    // A static empty list lets a missing preparedRounds give just the notice and tail rows.
    static const QList<PreparedRound> none;
    const QList<PreparedRound> &rounds = input.preparedRounds ? *input.preparedRounds : none;
    QList<Row> rows;
    rows.reserve(rounds.size() * 5 + 4);
    if (input.truncated)
        rows.append(Row{QStringLiteral("truncated-notice"), std::nullopt, Kind::truncatedNotice, {}});

    const std::optional<QString> newestID =
        rounds.isEmpty() ? std::nullopt : std::optional(rounds.last().id());
    bool liveShown = false;
    bool liveIsRecorded = false; // a turn of some round carries the live reply's id
    const std::optional<Job::LiveReply> &live = input.liveReply;

    for (const PreparedRound &prepared : rounds) {
        const ReadingRound &round = prepared.round;
        const bool newest = round.id == newestID;
        // Focus mode collapses every round but the focus round, which defaults to the newest.
        // Otherwise only the rounds in collapsedRounds collapse.
        const bool collapsed = input.focusMode
                                   ? round.id != input.focusRound.value_or(newestID.value_or(QString()))
                                   : input.collapsedRounds.contains(round.id);
        if (prepared.divider)
            rows.append(Row{QString(QLatin1String("div-") % round.id), round.id, Kind::timeDivider,
                            Row::TimeDivider{*prepared.divider}});
        if (collapsed) {
            // Collapsed rounds are still searched for the live reply's id, so a reply recorded
            // there is not repeated at the tail.
            if (live)
                for (const Transcript::Turn &turn : prepared.otherTurns)
                    liveIsRecorded = liveIsRecorded || turn.id == live->id;
            rows.append(Row{QString(QLatin1String("col-") % round.id), round.id, Kind::collapsedRound,
                            Row::CollapsedRound{round.number, round.title()}});
            continue;
        }
        rows.append(Row{QString(QLatin1String("hdr-") % round.id), round.id, Kind::roundHeader,
                        Row::RoundHeader{round.number}});
        for (qsizetype i = 0; i < prepared.userTurns.size(); ++i)
            rows.append(Row{QString(QLatin1String("usr-") % prepared.userTurns.at(i).turn.stableID()),
                            round.id, Kind::userMessage, Row::UserMessage{prepared.userTurns, i}});
        if (!round.steps.isEmpty())
            rows.append(Row{QString(QLatin1String("act-") % round.id), round.id, Kind::roundActivity,
                            Row::RoundActivity{round.steps}});
        for (qsizetype index = 0; index < prepared.otherTurns.size(); ++index) {
            const Transcript::Turn &turn = prepared.otherTurns.at(index);
            liveIsRecorded = liveIsRecorded || (live && turn.id == live->id);
            if (turn.role == u"notice") {
                rows.append(Row{QString(QLatin1String("not-") % turn.id), round.id, Kind::noticeMessage,
                                Row::NoticeMessage{{prepared.otherTurns, index}}});
                continue;
            }
            const QString *content = &turn.text;
            bool streamed = false;
            if (live) {
                if (turn.id == live->id) {
                    liveShown = true;
                    // Live text replaces the recorded text only in the newest round and only when
                    // it extends it: recorded "Hel" with live "Hello" shows "Hello", while equal
                    // or diverging text keeps the recorded text.
                    if (newest && live->text.startsWith(turn.text) && live->text != turn.text) {
                        content = &live->text;
                        streamed = true;
                    }
                } else if (newest && turn.role == u"assistant" && !input.running && !turn.text.isEmpty()) {
                    liveShown = true;
                }
            }
            // Empty content adds no rows, not even an author or footer.
            if (!content->isEmpty())
                appendAssistantRows(rows, round.id, prepared.otherTurns, index, *content,
                                    prepared.lastAssistantID == turn.id ? prepared.durationNote
                                                                        : std::nullopt,
                                    input.running && streamed, input.defaultAgent, input.documents,
                                    streamed ? input.liveLineage : std::nullopt);
        }
    }

    if (input.hasTailCards && input.tailCardsLead)
        rows.append(Row{QStringLiteral("tail-cards"), std::nullopt, Kind::tailCards, {}});
    if (live && !live->text.isEmpty() && !liveShown && !liveIsRecorded) {
        Transcript::Turn turn;
        turn.id = live->id;
        turn.role = QStringLiteral("assistant");
        turn.text = live->text;
        // The tail reply is a one-turn list built from the live reply and attached to the newest
        // round, or to "live" when there are no rounds.
        appendAssistantRows(rows, newestID.value_or(QStringLiteral("live")), {turn}, 0, live->text,
                            std::nullopt, input.running, input.defaultAgent, input.documents,
                            input.liveLineage);
    }
    if (input.hasTailCards && !input.tailCardsLead)
        rows.append(Row{QStringLiteral("tail-cards"), std::nullopt, Kind::tailCards, {}});
    rows.append(Row{QStringLiteral("tail-status"), std::nullopt, Kind::tailStatus, {}});
    makeUnique(rows);
    // The store is told the build ended only after all rows are made.
    if (input.documents)
        input.documents->endBuild();
    return rows;
}
} // namespace ChatTimelineBuilder
