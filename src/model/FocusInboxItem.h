#pragma once

#include "model/Conversation.h"
#include "model/JobApproval.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class JsonReader;

// One card of the focus inbox: one conversation of one CLI account, as the
// host sees what the user has to do about it. The host computes the card;
// the derived rules below are the one place every view asks about it.
//
// An item follows the newer inbox model when it carries a `column`, the older
// one otherwise. This record is the one place that asks which: every rule
// below has one branch for each, and the views and the focus rules ask the
// rules, named for what they decide, never the model.
struct FocusInboxItem
{
    struct ActiveJob
    {
        QString id;
        QString status;
        QString startedAt;
        std::optional<QString> endedAt;
        std::optional<QString> error;
        QList<JobApproval> approvals;

        bool operator==(const ActiveJob &) const = default;
        static ActiveJob fromJson(const JsonReader &json);
    };

    struct PlanProgress
    {
        qint64 completed = 0;
        qint64 total = 0;

        bool operator==(const PlanProgress &) const = default;
        static PlanProgress fromJson(const JsonReader &json);
    };

    struct Chain
    {
        QString logicalId;
        bool chainMode = false; // the segments answer as one
        qint64 segmentCount = 0;
        QStringList engines;

        bool operator==(const Chain &) const = default;
        static Chain fromJson(const JsonReader &json);
    };

    struct Question
    {
        struct Line
        {
            QString kind; // "stuck", "progress", "tried", "recommend", else what the user must provide
            QString text;

            bool operator==(const Line &) const = default;
            static Line fromJson(const JsonReader &json);
        };
        QString ask;
        QStringList options;
        QList<Line> lines;

        bool operator==(const Question &) const = default;
        static Question fromJson(const JsonReader &json);
    };

    struct AutomationRef
    {
        QString id;
        QString title;

        bool operator==(const AutomationRef &) const = default;
        static AutomationRef fromJson(const JsonReader &json);
    };

    struct Source
    {
        QString kind; // "api" for an API model service, anything else a CLI
        std::optional<QString> name;

        bool operator==(const Source &) const = default;
        static Source fromJson(const JsonReader &json);
    };

    // The user's manual state in the older model. A value that is not an
    // object reads as a state with nothing set.
    struct Manual
    {
        std::optional<QString> state; // "todo" or "waiting_others"
        std::optional<QString> snoozeUntil;
        std::optional<bool> held;

        bool operator==(const Manual &) const = default;
        static Manual fromJson(const JsonReader &json);
    };

    // The reason line as a localisation key with "%@" placeholders and its
    // arguments. Never fails to decode: anything unusable reads as empty.
    struct WhyArgs
    {
        QString key;
        QStringList args;

        bool operator==(const WhyArgs &) const = default;
        // The reason line in the user's language; none for an empty key.
        std::optional<QString> text() const;
        // Keys whose singular (the argument "1") is looked up under its own
        // key, so a translation can word it differently.
        static const QSet<QString> &singular();
        static WhyArgs fromJsonValue(const QJsonValue &value);
    };

    struct Disp
    {
        QString kind;
        QString at;
        std::optional<QString> until;
        std::optional<QString> by;

        bool operator==(const Disp &) const = default;
        static Disp fromJson(const JsonReader &json);
    };

    struct Ended
    {
        QString kind; // "archived", "deleted", "gone", or ended without detail
        QString since;
        std::optional<bool> recoverable;

        bool operator==(const Ended &) const = default;
        static Ended fromJson(const JsonReader &json);
    };

    QString id;
    QString accountId;
    QString accountLabel;
    QString engine;
    QString bucket;
    QString reason;
    QString activityAt;
    Conversation session;
    bool followed = false;
    bool resolved = false;
    std::optional<QString> lastMessagePreview;
    std::optional<ActiveJob> activeJob;
    std::optional<PlanProgress> planProgress;
    std::optional<Chain> handoffChain;
    std::optional<QString> lane;
    std::optional<QString> why;
    std::optional<Question> question;
    std::optional<QString> foldedUnder;
    std::optional<qint64> foldedCount;
    std::optional<AutomationRef> automation;
    std::optional<Source> source;
    std::optional<QString> note;
    std::optional<Manual> manual;
    std::optional<QString> column;
    std::optional<QString> section;
    std::optional<QString> kind;
    std::optional<QString> since;
    std::optional<WhyArgs> whyArgs;
    std::optional<QString> held;
    std::optional<Disp> disp;
    std::optional<Ended> ended;
    std::optional<bool> openable;
    std::optional<bool> quiet;
    std::optional<bool> repliesDuring;
    std::optional<bool> askDone;
    std::optional<QString> dueOf;
    std::optional<qint64> queuePaused;
    std::optional<QString> primary;
    std::optional<QString> secondary;
    std::optional<QStringList> exits;
    std::optional<QString> jobId;
    std::optional<QStringList> approvalIds;
    std::optional<qint64> rev;

    bool operator==(const FocusInboxItem &) const = default;
    static FocusInboxItem fromJson(const JsonReader &json);

    // Whether the item follows the newer inbox model: it has a column, even
    // an empty one.
    bool is138() const { return column.has_value(); }
    QString effectiveColumn() const;
    QString effectiveSection() const;
    bool canResolve() const;
    bool isClosed() const;
    // Whether "done" gets a control of its own (it is not already primary).
    bool showsDone() const;
    bool allows(const QString &action) const;
    bool isHeld() const;
    bool isTodo() const;
    bool isWaitingOthers() const;
    std::optional<QDateTime> snoozeDate() const;
    // How the host settled the card, when it did: "done", "closed" or
    // "ended". The older host says so in the card's reason instead.
    std::optional<QString> settledAs() const;
    // The card's main action as the host names it ("approve", "answer",
    // "read", "done", ...). The older host names none: the card's reason
    // gives it ("approve", "answer", "see_reply", "handle", "progress",
    // "open").
    std::optional<QString> mainAction() const;
    // Whether a card the person handled or closed offers to go back to the
    // inbox as its main action where the host names none.
    bool offersBackToInbox() const;
    // The action offered beside the main one ("repark", "later_tomorrow");
    // the older host offers none.
    std::optional<QString> secondaryAction() const;
    // The person's mark that the host set aside because the card needs them
    // again ("todo", "waiting", "later", "done", "closed"). None where the
    // older host holds a mark: it does not say which.
    std::optional<QString> heldMark() const;
    // Whether the host tells the card's reason in words of its own (the why
    // arguments, its why text, a later with its date) with a line of context
    // beside it, and the end of the card's conversation in it. The older host
    // gives a reason code that the row words, and an ended conversation that
    // cannot be opened gets a notice of its own.
    bool tellsOwnReason() const;
    // Whether the host lists what can be done with the card (its exits), so
    // that the card's menu offers exactly those. An older card's menu offers
    // the marks its bucket and state allow.
    bool listsExits() const;
    // Whether the person's writes about the card are marks on its
    // conversation (the older host) rather than actions on the card itself,
    // by its id and revision.
    bool marksConversation() const;
    std::optional<QString> agentName() const;
    std::optional<QString> sourceTag() const;
};
