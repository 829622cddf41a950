#pragma once

#include "model/Job.h"
#include "rounds/core/PreparedTranscript.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <span>
#include <variant>

class TimelineDocuments;

// One identified row of a conversation's timeline. Identities come from the
// host's round and turn identifiers and section positions only, so rows keep
// them while a reply streams or the transcript is refreshed.
struct ChatTimelineRow
{
    enum class Kind
    {
        timeDivider,
        collapsedRound,
        roundHeader,
        userMessage,
        roundActivity,
        noticeMessage,
        assistantAuthor,
        proseSection,
        codeSection,
        tableSection,
        assistantFooter,
        truncatedNotice,
        tailCards,
        tailStatus
    };

    struct TimeDivider
    {
        QDateTime date;
        bool operator==(const TimeDivider &) const = default;
    };
    struct CollapsedRound
    {
        int number = 0;
        QString title;
        bool operator==(const CollapsedRound &) const = default;
    };
    struct RoundHeader
    {
        int number = 0;
        bool operator==(const RoundHeader &) const = default;
    };
    // Rows are built on every redraw, so the turns they show are shared
    // with the prepared round (a list and a position) rather than copied.
    struct UserMessage
    {
        QList<PreparedUserTurn> turns;
        qsizetype index = 0;
        const PreparedUserTurn &payload() const { return turns.at(index); }
        bool operator==(const UserMessage &other) const { return payload() == other.payload(); }
    };
    struct RoundActivity
    {
        QList<ReadingRound::Step> steps;
        bool operator==(const RoundActivity &) const = default;
    };
    struct SharedTurn
    {
        QList<Transcript::Turn> turns;
        qsizetype index = 0;
        const Transcript::Turn &turn() const { return turns.at(index); }
        bool operator==(const SharedTurn &other) const { return turn() == other.turn(); }
    };
    struct NoticeMessage : SharedTurn
    {
        bool operator==(const NoticeMessage &) const = default;
    };
    struct AssistantAuthor : SharedTurn
    {
        QString authorName;
        bool showsAuthor = false;
        bool operator==(const AssistantAuthor &) const = default;
    };
    // A section of a parsed message; the parsed document is shared, not
    // copied, so a redraw costs no block copies.
    struct Section
    {
        QString turnID;
        TranscriptMarkdownPtr document;
        qsizetype position = 0;
        quint64 contentHash = 0;

        const TranscriptMarkdown::Section &section() const { return document->sections().at(position); }
        std::span<const TranscriptMarkdown::Block> blocks() const { return document->blocks(section()); }
        const TranscriptMarkdown::Block &block() const { return document->block(section()); }
        bool operator==(const Section &other) const
        {
            return turnID == other.turnID && position == other.position && contentHash == other.contentHash &&
                   (document == other.document ||
                    (document && other.document && section() == other.section()));
        }
    };
    struct ProseSection : Section
    {
        QString fullContent;
        bool isStreaming = false;
        bool operator==(const ProseSection &) const = default;
    };
    struct CodeSection : Section
    {
        QString language;
        bool operator==(const CodeSection &) const = default;
    };
    struct TableSection : Section
    {
        bool operator==(const TableSection &) const = default;
    };
    struct AssistantFooter
    {
        QString turnID;
        QString content;
        std::optional<QString> footnote;
        bool operator==(const AssistantFooter &) const = default;
    };

    using Payload = std::variant<std::monostate, TimeDivider, CollapsedRound, RoundHeader, UserMessage,
                                 RoundActivity, NoticeMessage, AssistantAuthor, ProseSection, CodeSection,
                                 TableSection, AssistantFooter>;

    QString id;
    std::optional<QString> roundID; // none for the truncation notice and the tail rows
    Kind kind = Kind::tailStatus;
    Payload payload;

    template <class T> const T &as() const { return std::get<T>(payload); }
    bool operator==(const ChatTimelineRow &) const = default;
};

// Builds the timeline's rows from the prepared rounds and the live state on
// every redraw: which rounds are collapsed or in focus, the streamed reply,
// whether the job runs and whether cards show at the tail.
namespace ChatTimelineBuilder {
struct Input
{
    const QList<PreparedRound> *preparedRounds = nullptr;
    bool truncated = false;
    bool focusMode = false;
    std::optional<QString> focusRound;
    QSet<QString> collapsedRounds;
    std::optional<Job::LiveReply> liveReply; // as the pacer shows it
    // The pacer's lineage of liveReply's text (ConversationStreamingState::
    // displayedLineage): with `documents`, a streamed reply whose lineage
    // holds is parsed from where its last build left it, without comparing
    // the text it grew from.
    std::optional<quint64> liveLineage;
    bool running = false;
    QString defaultAgent;
    bool hasTailCards = false;
    bool tailCardsLead = false; // the cards come before the streamed reply
    // The conversation's parsed messages, kept between builds; without it
    // every message is taken from the shared Markdown caches.
    TimelineDocuments *documents = nullptr;
};

QList<ChatTimelineRow> build(const Input &input);

struct Author
{
    QString name;
    bool showsAuthor = false;
    bool operator==(const Author &) const = default;
};
Author effectiveAuthorName(const Transcript::Turn &turn, const QString &defaultAgent);
std::optional<QString> authorEngineName(const std::optional<QString> &engine);
} // namespace ChatTimelineBuilder
