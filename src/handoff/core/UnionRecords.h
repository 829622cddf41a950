#pragma once

#include "model/Job.h"
#include "model/SavedHost.h"
#include "model/Transcript.h"
#include "platform/UserError.h"
#include "runs/core/RunFailure.h"

#include <QList>
#include <QString>
#include <optional>

class HapticOperation;
class JsonReader;

// The records of the host's union-talk replies. They are only ever decoded
// from the host; strict unless said otherwise (a missing or mistyped
// required member fails the whole reply).

// A CLI account offered as the target of a handoff or an import.
struct UnionCandidateAccount
{
    QString accountId;
    QString label;
    QString engine;
    bool signedIn = false;
    std::optional<QString> email;
    std::optional<QString> plan;
    std::optional<qint64> fiveHourUsedPercent;
    std::optional<QString> fiveHourResetsAt;
    std::optional<qint64> sevenDayUsedPercent;
    std::optional<QString> sevenDayResetsAt;
    std::optional<QString> recommendationBadge;
    bool recommended = false;
    qint64 score = 0;

    const QString &id() const { return accountId; }
    QString engineDisplayName() const;
    // The badge in the user's language: "🔥 <n> …" badges by their first
    // number, any other badge looked up as it stands.
    std::optional<QString> localizedBadge() const;

    bool operator==(const UnionCandidateAccount &) const = default;
    static UnionCandidateAccount fromJson(const JsonReader &json);
};

struct UnionCheckpointSource
{
    QString accountId;
    QString accountLabel;
    QString engine;
    QString sessionId;
    QString title;
    std::optional<QString> cwd;
    std::optional<QString> gitBranch;

    bool operator==(const UnionCheckpointSource &) const = default;
    static UnionCheckpointSource fromJson(const JsonReader &json);
};

struct UnionCheckpointPayload
{
    QString version;
    QString createdAt;
    UnionCheckpointSource source;
    QString handoffMarkdown;

    bool operator==(const UnionCheckpointPayload &) const = default;
    static UnionCheckpointPayload fromJson(const JsonReader &json);
};

struct UnionHandoffPreparation
{
    QString prepId;
    QString stage;
    QString sourceAccountId;
    QString sourceSessionId;
    std::optional<QString> targetAccountId;
    UnionCheckpointPayload checkpoint;
    std::optional<QString> nextInstruction;

    bool operator==(const UnionHandoffPreparation &) const = default;
    static UnionHandoffPreparation fromJson(const JsonReader &json);
};

struct UnionPrepareResponse
{
    UnionHandoffPreparation preparation;
    QList<UnionCandidateAccount> candidates;

    static UnionPrepareResponse fromJson(const JsonReader &json);
};

// Why a handoff failed.
struct UnionHandoffFailure
{
    QString code;
    QString message;
    std::optional<QString> detail;

    bool operator==(const UnionHandoffFailure &) const = default;
    static UnionHandoffFailure fromJson(const JsonReader &json);
};

// The reply of the submit, seamless, relay-poll and relay-project actions.
struct UnionSubmitResponse
{
    std::optional<QString> prepId;
    std::optional<QString> state; // "starting", "failed", or settled
    std::optional<UnionHandoffFailure> failure;
    std::optional<bool> longConversation;
    std::optional<Job> job;
    QString targetAccountId;
    std::optional<QString> targetSessionId;
    std::optional<QString> cwd;
    std::optional<bool> emptyProject;
    std::optional<bool> idempotentReplay;

    // The conversation that took over: the target session, else the job's.
    std::optional<QString> targetSession() const;

    static UnionSubmitResponse fromJson(const JsonReader &json);
};

// A handoff that ended in failure. It carries no text of its own: whoever
// catches it shows the failure card `card` makes.
class UnionHandoffError final : public UserError
{
public:
    explicit UnionHandoffError(UnionHandoffFailure failure);
    const UnionHandoffFailure &failure() const { return m_failure; }
    // The failure card for the agent that was to take over.
    RunFailure card(const QString &agent) const;

private:
    UnionHandoffFailure m_failure;
};

// A conversation of some account offered as the source of an import. Every
// member is lenient and has a default.
struct UnionHandoffSourceSession
{
    QString id;
    QString accountId;
    QString accountLabel;
    QString engine;
    QString title;
    std::optional<QString> preview;
    std::optional<QString> cwd;
    QString projectKey;
    std::optional<QString> updatedAt;
    std::optional<qint64> userTurns;

    bool operator==(const UnionHandoffSourceSession &) const = default;
    static UnionHandoffSourceSession fromJson(const JsonReader &json);
};

// A project folder without conversations offered for a relay; lenient.
struct UnionHandoffEmptyProject
{
    QString id;
    QString accountId;
    QString accountLabel;
    QString engine;
    QString cwd;
    QString title;

    bool operator==(const UnionHandoffEmptyProject &) const = default;
    static UnionHandoffEmptyProject fromJson(const JsonReader &json);
};

struct UnionHandoffSourcesResponse
{
    std::optional<QList<UnionCandidateAccount>> candidates;
    std::optional<QList<UnionHandoffSourceSession>> sessions;
    std::optional<QList<UnionHandoffEmptyProject>> emptyProjects;

    static UnionHandoffSourcesResponse fromJson(const JsonReader &json);
};

struct UnionExportBundleResponse
{
    QString version;
    QString exportedAt;
    UnionCheckpointPayload checkpoint;
    QString handoffMarkdown;
    QString transcriptMarkdown;
    qint64 turnsCount = 0;

    // The text of the ".uniontalk.json" bundle: keys sorted at every level,
    // "/" escaped, the brief taken from the reply's own handoffMarkdown.
    QString rawJSONString() const;

    static UnionExportBundleResponse fromJson(const JsonReader &json);
};

struct UnionImportInspection
{
    bool valid = false;
    QString format;
    QString title;
    QString sourceEngine;
    QString sourceAccountLabel;
    std::optional<QString> cwd;
    std::optional<QString> gitBranch;
    QString handoffMarkdown;
    std::optional<QString> suggestedNextInstruction;

    static UnionImportInspection fromJson(const JsonReader &json);
};

struct UnionInspectImportResponse
{
    UnionImportInspection inspected;
    QList<UnionCandidateAccount> candidates;

    static UnionInspectImportResponse fromJson(const JsonReader &json);
};

struct UnionToggleModeResponse
{
    Transcript::UnionChain logicalConversation;

    static UnionToggleModeResponse fromJson(const JsonReader &json);
};

// At least 20 user turns: the relay card shows its longer waiting note.
bool unionHandoffLooksLong(std::optional<qint64> userTurns);

// How a participant of a handoff is named: the label, with the engine's
// display name in parentheses unless the label already holds it.
QString unionParticipant(const QString &label, const QString &engine);

// The last path component as the platform names it: a trailing "/" is
// ignored, "/" stays "/", an empty text stays empty.
QString unionLastPathComponent(const QString &path);

// Ends the feedback of a handoff from its settled reply.
void relayReady(const HapticOperation &operation, const UnionSubmitResponse &reply, const SavedHost &host);
