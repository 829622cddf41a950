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
struct HandoffCandidateAccount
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

    bool operator==(const HandoffCandidateAccount &) const = default;
    static HandoffCandidateAccount fromJson(const JsonReader &json);
};

struct HandoffCheckpointSource
{
    QString accountId;
    QString accountLabel;
    QString engine;
    QString sessionId;
    QString title;
    std::optional<QString> cwd;
    std::optional<QString> gitBranch;

    bool operator==(const HandoffCheckpointSource &) const = default;
    static HandoffCheckpointSource fromJson(const JsonReader &json);
};

struct HandoffCheckpointPayload
{
    QString version;
    QString createdAt;
    HandoffCheckpointSource source;
    QString handoffMarkdown;

    bool operator==(const HandoffCheckpointPayload &) const = default;
    static HandoffCheckpointPayload fromJson(const JsonReader &json);
};

struct HandoffPreparation
{
    QString prepId;
    QString stage;
    QString sourceAccountId;
    QString sourceSessionId;
    std::optional<QString> targetAccountId;
    HandoffCheckpointPayload checkpoint;
    std::optional<QString> nextInstruction;

    bool operator==(const HandoffPreparation &) const = default;
    static HandoffPreparation fromJson(const JsonReader &json);
};

struct HandoffPrepareResponse
{
    HandoffPreparation preparation;
    QList<HandoffCandidateAccount> candidates;

    static HandoffPrepareResponse fromJson(const JsonReader &json);
};

// Why a handoff failed.
struct HandoffFailure
{
    QString code;
    QString message;
    std::optional<QString> detail;

    bool operator==(const HandoffFailure &) const = default;
    static HandoffFailure fromJson(const JsonReader &json);
};

// The reply of the submit, seamless, relay-poll and relay-project actions.
struct HandoffSubmitResponse
{
    std::optional<QString> prepId;
    std::optional<QString> state; // "starting", "failed", or settled
    std::optional<HandoffFailure> failure;
    std::optional<bool> longConversation;
    std::optional<Job> job;
    QString targetAccountId;
    std::optional<QString> targetSessionId;
    std::optional<QString> cwd;
    std::optional<bool> emptyProject;
    std::optional<bool> idempotentReplay;

    // The conversation that took over: the target session, else the job's.
    std::optional<QString> targetSession() const;

    static HandoffSubmitResponse fromJson(const JsonReader &json);
};

// A handoff that ended in failure. It carries no text of its own: whoever
// catches it shows the failure card `card` makes.
class HandoffError final : public UserError
{
public:
    explicit HandoffError(HandoffFailure failure);
    const HandoffFailure &failure() const { return m_failure; }
    // The failure card for the agent that was to take over.
    RunFailure card(const QString &agent) const;

private:
    HandoffFailure m_failure;
};

// A conversation of some account offered as the source of an import. Every
// member is lenient and has a default.
struct HandoffSourceSession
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

    bool operator==(const HandoffSourceSession &) const = default;
    static HandoffSourceSession fromJson(const JsonReader &json);
};

// A project folder without conversations offered for a handoff; lenient.
struct HandoffEmptyProject
{
    QString id;
    QString accountId;
    QString accountLabel;
    QString engine;
    QString cwd;
    QString title;

    bool operator==(const HandoffEmptyProject &) const = default;
    static HandoffEmptyProject fromJson(const JsonReader &json);
};

struct HandoffSourcesResponse
{
    std::optional<QList<HandoffCandidateAccount>> candidates;
    std::optional<QList<HandoffSourceSession>> sessions;
    std::optional<QList<HandoffEmptyProject>> emptyProjects;

    static HandoffSourcesResponse fromJson(const JsonReader &json);
};

struct HandoffExportBundleResponse
{
    QString version;
    QString exportedAt;
    HandoffCheckpointPayload checkpoint;
    QString handoffMarkdown;
    QString transcriptMarkdown;
    qint64 turnsCount = 0;

    // The text of the ".uniontalk.json" bundle: keys sorted at every level,
    // "/" escaped, the brief taken from the reply's own handoffMarkdown.
    QString rawJSONString() const;

    static HandoffExportBundleResponse fromJson(const JsonReader &json);
};

struct HandoffImportInspection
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

    static HandoffImportInspection fromJson(const JsonReader &json);
};

struct HandoffInspectImportResponse
{
    HandoffImportInspection inspected;
    QList<HandoffCandidateAccount> candidates;

    static HandoffInspectImportResponse fromJson(const JsonReader &json);
};

struct HandoffToggleModeResponse
{
    Transcript::HandoffChain logicalConversation;

    static HandoffToggleModeResponse fromJson(const JsonReader &json);
};

// At least 20 user turns: the handoff card shows its longer waiting note.
bool handoffLooksLong(std::optional<qint64> userTurns);

// How a participant of a handoff is named: the label, with the engine's
// display name in parentheses unless the label already holds it.
QString handoffParticipant(const QString &label, const QString &engine);

// The last path component as the platform names it: a trailing "/" is
// ignored, "/" stays "/", an empty text stays empty.
QString handoffFolderName(const QString &path);

// Ends the feedback of a handoff from its settled reply.
void handoffReady(const HapticOperation &operation, const HandoffSubmitResponse &reply, const SavedHost &host);
