#pragma once

#include "model/Account.h"
#include "model/Conversation.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/Transcript.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The decisions of the conversation screen's frame, without widgets: which
// face it shows, what it calls itself, the desktop predicates, the key that
// tells the timeline its tail cards changed and the round toggles.
namespace conversationlayout {

// What the screen has to show, for the loading face.
struct LoadingInputs
{
    bool hasTranscript = false;
    bool hasJob = false;
    bool hasEditor = false;
    bool hasSyncMessage = false;
    bool hasActionError = false;
    int userTurns = 0;
    bool hasPendingHere = false; // an outgoing message of this conversation
};

// The loading placeholder shows while nothing at all is known; a brand-new
// conversation whose first message waits in the outbox shows its container
// (with the pending bubble) at once.
bool showsLoading(const LoadingInputs &inputs);

// The window title: the transcript's title once one is loaded (the session's
// before), the project when that title is empty.
QString windowTitle(const Conversation &session, const std::optional<Transcript> &transcript);
// The conversation title the reading toolbar shows.
QString conversationTitle(const Conversation &session, const std::optional<Transcript> &transcript);

// The conversation belongs to the desktop application.
bool desktopConversation(const Conversation &session, const std::optional<EditorSession> &editor);
// ... and is live there now, reachable inline.
bool liveDesktop(const std::optional<EditorSession> &editor, bool disconnected);

// The turn count to report as read to the focus inbox, or none while the
// conversation is archived, recently deleted, in the background or running.
std::optional<int> focusReadPoint(bool archived, const Conversation &session, bool active,
                                  const std::optional<Job> &latestJob,
                                  const std::optional<Transcript> &transcript);

// An approval waits at the bottom, so the follow-bottom button keeps away.
bool followSuppressed(const std::optional<Job> &latestJob);
// The approvals as "id" + "status" each, for change observation; none
// without a job or without approvals.
std::optional<QStringList> approvalStates(const std::optional<Job> &latestJob);

// One outgoing message of this conversation, as the tail key needs it.
struct PendingKey
{
    QString id;
    QString phase; // the phase's text form: "sending", "failed(<text>)", ...
};

struct TailKeyInputs
{
    QList<PendingKey> pending;
    bool planIsCurrent = false;
    int planItems = 0;
    std::optional<QString> planSuppressedForRound;
    std::optional<Job> latestJob;
    std::optional<EditorSession> editor;
    bool acknowledging = false;
};

// One number that changes whenever the tail cards must be rebuilt; equal
// inputs give equal keys within one run.
quint64 tailKey(const TailKeyInputs &inputs);

// A tap on a round's header: in focus mode it focuses the round, otherwise
// it collapses or expands it.
void toggleRound(bool focusMode, const QString &roundID, std::optional<QString> &focusRound,
                 QSet<QString> &collapsedRounds);

// The model of the newest turn that names one.
std::optional<QString> editorModel(const std::optional<Transcript> &transcript);

// The name the screen gives the conversation's agent (rows, tail, cards):
// from the conversation's own account among the host's accounts, and the
// model chosen for it while that account is the current one. Another
// account selected meanwhile lends neither its name nor its model.
QString agentName(const Conversation &session, const QList<Account> &accounts,
                  const std::optional<Account> &current, const std::optional<QString> &currentModel);

// The acceptance card may be opened for the last round of a desktop
// conversation without a visible job: the job was not lost, a transcript is
// loaded and ends with the agent's turn, and the engine (claude when none is
// named) keeps acceptance evidence.
bool desktopAcceptanceEligible(bool lostRunningJob, bool desktopConversation, const Conversation &session,
                               const std::optional<Transcript> &transcript);

// The sync's waiting or failure text while no transcript could be loaded;
// none once one is on screen.
std::optional<QString> missingTranscriptError(const std::optional<Transcript> &transcript,
                                              const std::optional<QString> &syncMessage);

// The reading position to restore when the conversation opens again: the
// saved round, when it is one of the rounds on screen.
std::optional<QString> restoredRound(const QString &savedRound, const QStringList &roundIDs);

} // namespace conversationlayout
