#pragma once

#include "model/FocusInboxItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <array>
#include <optional>

class JsonReader;

// The buckets into which the host sorts the items of its inbox.
enum class FocusBucket
{
    needsYou,
    running,
    following,
    resolved,
    waitingOthers,
    later,
    closed
};

namespace focusbucket {
inline constexpr std::array<FocusBucket, 7> allCases{
    FocusBucket::needsYou,      FocusBucket::running, FocusBucket::following, FocusBucket::resolved,
    FocusBucket::waitingOthers, FocusBucket::later,   FocusBucket::closed};
QString rawValue(FocusBucket bucket);
// Exact, case-sensitive: "needs_you" is a bucket, "needsYou" is none.
std::optional<FocusBucket> fromRawValue(const QString &raw);
} // namespace focusbucket

inline size_t qHash(FocusBucket bucket, size_t seed = 0)
{
    return qHash(focusbucket::rawValue(bucket), seed);
}

// The newer inbox model's items, sorted by the host into the six sections of
// the board.
struct InboxDesk
{
    QList<FocusInboxItem> act;
    QList<FocusInboxItem> read;
    QList<FocusInboxItem> todo;
    QList<FocusInboxItem> running;
    QList<FocusInboxItem> parked;
    QList<FocusInboxItem> settled;

    InboxDesk() = default;
    bool operator==(const InboxDesk &) const = default;
    // Every section in board order; an item the host put in two sections
    // comes twice.
    QList<FocusInboxItem> allItems() const;
    static InboxDesk fromJson(const JsonReader &json);
};

// What differs in how the list and the board show an inbox of one or the
// other of the host's models of it, each named for the behaviour it
// controls. The reply decides it (FocusInbox::boardRules); the views read
// these and never which model the reply follows.
struct FocusBoardRules
{
    // The board's columns share its width; otherwise each keeps its natural
    // width and the row of columns scrolls sideways.
    bool columnsShareWidth = false;
    // After a reply, the sideways row scrolls to the column a card moved to.
    bool followsMovedCard = false;
    // A card may be dragged onto another column or the drawer.
    bool cardsMove = false;
    // The board shows every column, even one without cards that takes no
    // drop.
    bool keepsEmptyColumns = false;
    // A drawer of the settled segments lies below the columns.
    bool hasDrawer = false;
    // The list's filter chips are every column with its total, and "all"
    // carries no count. Otherwise they are the lanes with the host's counts,
    // then the other columns with cards, and "all" counts the open ones.
    bool chipsCoverEveryColumn = false;
    // A card's menu offers the person's own state (waiting on them, waiting
    // on others), a later and a note, where the host lists no exits.
    bool offersManualState = false;
    // An empty inbox says that everything is handled, rather than what will
    // show up in it.
    bool emptySaysHandled = false;

    bool operator==(const FocusBoardRules &) const = default;
};

// The focus inbox as the host computed it. Decode only.
struct FocusInbox
{
    struct Counts
    {
        qint64 needsYou = 0;
        qint64 running = 0;
        qint64 following = 0;
        qint64 resolved = 0;
        std::optional<qint64> waitingOthers; // absent is not zero
        std::optional<qint64> later;
        std::optional<qint64> closed;

        bool operator==(const Counts &) const = default;
        static Counts fromJson(const JsonReader &json);
    };

    // Items per lane.
    struct Inbox
    {
        qint64 waiting = 0;
        qint64 running = 0;
        qint64 review = 0;
        qint64 stuck = 0;

        bool operator==(const Inbox &) const = default;
        static Inbox fromJson(const JsonReader &json);
    };

    struct Warning
    {
        QString accountId;
        QString message;

        bool operator==(const Warning &) const = default;
        static Warning fromJson(const JsonReader &json);
    };

    Counts counts;
    std::optional<Inbox> inbox;
    std::optional<bool> manual;
    QList<FocusInboxItem> items;
    QList<Warning> warnings;
    std::optional<InboxDesk> desk;
    std::optional<qint64> badge; // 0 is a count of its own, not "no badge"
    std::optional<qint64> schema;

    bool operator==(const FocusInbox &) const = default;
    static FocusInbox fromJson(const JsonReader &json);

    // Whether the reply is in the newer inbox model (schema 2). This record
    // and its items are the one place that asks: the rules below say what
    // follows from it.
    bool is138() const { return schema == 2; }
    FocusBoardRules boardRules() const;
    // The desk the board's columns are drawn from: the sections the host
    // sorted the cards into. None without a desk, and for a reply of the
    // older model even if it carries one.
    const InboxDesk *shownDesk() const;
    // The items whose bucket text is exactly this bucket's raw value.
    QList<FocusInboxItem> itemsIn(FocusBucket bucket) const;
};

// Lookup tables over one inbox, built by the client whenever it stores an
// inbox. Lists keep the order of the inbox's items; a key is present only
// with a non-empty list.
struct FocusInboxIndex
{
    QHash<QString, QList<FocusInboxItem>> byLane;
    // Top-level items only: folded items are listed under their parent.
    QHash<FocusBucket, QList<FocusInboxItem>> byBucket;
    QHash<QString, QList<FocusInboxItem>> foldedByParent;
    // Engines served by at least two different accounts in the inbox.
    QSet<QString> multiAccountEngines;
    bool hasTopLevelItems = false;

    FocusInboxIndex() = default;
    explicit FocusInboxIndex(const FocusInbox &focus);
};

// The outcome of one triage action on a card.
struct FocusActionResult
{
    std::optional<bool> ok;
    std::optional<FocusInboxItem> item; // after the action; on a conflict, the host's current card
    std::optional<QString> error;
    bool conflict = false; // refused because the card changed since it was read
    std::optional<qint64> undoRev;
    std::optional<bool> exists;
    bool existsKnown = true;

    bool succeeded() const { return ok == true && !conflict; }
    static FocusActionResult fromJson(const JsonReader &json);
};
