/*
 * Holds the conversation screen frame's decisions as pure functions of their arguments, with no
 * shared state. They cover which face shows, the titles, the desktop predicates, the focus read
 * point, approval checks, the tail key, round toggling, the agent name and the restored round.
 * tailKey folds its inputs in a fixed order into one 64-bit running hash, so callers compare keys
 * rather than whole inputs.
 */
#include "conversation/core/ConversationLayoutRules.h"

#include <QHashFunctions>
#include <algorithm>

namespace conversationlayout {
namespace {
// A running hash fed in a fixed order; only equality within one run matters.
struct Hasher
{
    quint64 state = 0xcbf2'9ce4'8422'2325ull;
    // Each add mixes the value into the state and multiplies, so order matters: the same values in
    // another order give another key.
    void add(quint64 value) { state = (state ^ value) * 0x100'0000'01b3ull; }
    void add(bool value) { add(quint64(value ? 1 : 0)); }
    // Ints go through qint64, so negative values sign-extend to 64 bits.
    void add(int value) { add(quint64(qint64(value))); }
    void add(const QString &value)
    {
        // Strings add their length and a Qt hash with a fixed seed, so equal strings give equal
        // keys within one run.
        add(quint64(value.size()));
        add(quint64(qHash(value, 0x9e37'79b9u)));
    }
    void add(const std::optional<QString> &value)
    {
        // The presence flag goes first, so none and a present string never feed the same sequence.
        add(value.has_value());
        if (value)
            add(*value);
    }
};

bool pendingApproval(const JobApproval &approval)
{
    // Pending and answering approvals both still wait; any other status does not.
    return approval.status == u"pending" || approval.status == u"answering";
}
} // namespace

bool showsLoading(const LoadingInputs &inputs)
{
    // Loading shows only when none of the five kinds of content exists, and even then not for a
    // conversation with zero user turns and a pending message here.
    return !inputs.hasTranscript && !inputs.hasJob && !inputs.hasEditor && !inputs.hasSyncMessage &&
           !inputs.hasActionError && (inputs.userTurns != 0 || !inputs.hasPendingHere);
}

QString conversationTitle(const Conversation &session, const std::optional<Transcript> &transcript)
{
    return transcript ? transcript->title : session.title;
}

QString windowTitle(const Conversation &session, const std::optional<Transcript> &transcript)
{
    const QString title = conversationTitle(session, transcript);
    // For example, a loaded transcript with an empty title falls back to the project, even when
    // the session has a title.
    return title.isEmpty() ? session.project() : title;
}

bool desktopConversation(const Conversation &session, const std::optional<EditorSession> &editor)
{
    // Either session flag, or a desktop editor, makes the conversation the desktop's; an unset
    // flag counts as false.
    return session.desktopReadOnly.value_or(false) || session.desktopSession.value_or(false) ||
           (editor && editor->isDesktop());
}

bool liveDesktop(const std::optional<EditorSession> &editor, bool disconnected)
{
    return editor && editor->isDesktop() && editor->isInline.value_or(false) && !disconnected;
}

std::optional<int> focusReadPoint(bool archived, const Conversation &session, bool active,
                                  const std::optional<Job> &latestJob,
                                  const std::optional<Transcript> &transcript)
{
    // Otherwise the whole turn count is reported, so a transcript of 12 turns reports 12.
    if (archived || session.recoverUntil || !active || (latestJob && latestJob->running()))
        return std::nullopt;
    if (!transcript)
        return std::nullopt;
    return int(transcript->turns.size());
}

bool followSuppressed(const std::optional<Job> &latestJob)
{
    if (!latestJob || !latestJob->approvals)
        return false;
    for (const JobApproval &approval : *latestJob->approvals) {
        if (pendingApproval(approval))
            return true;
    }
    return false;
}

std::optional<QStringList> approvalStates(const std::optional<Job> &latestJob)
{
    if (!latestJob || !latestJob->approvals)
        return std::nullopt;
    QStringList states;
    for (const JobApproval &approval : *latestJob->approvals)
        states.append(approval.id + approval.status);
    return states;
}

quint64 tailKey(const TailKeyInputs &inputs)
{
    Hasher hasher;
    // The count goes first, so lists of different lengths cannot fold into the same sequence.
    hasher.add(int(inputs.pending.size()));
    for (const PendingKey &item : inputs.pending)
        hasher.add(item.id + u'-' + item.phase);
    hasher.add(inputs.planIsCurrent);
    hasher.add(inputs.planItems);
    hasher.add(inputs.planSuppressedForRound);
    hasher.add(inputs.latestJob ? std::optional<QString>(inputs.latestJob->id) : std::nullopt);
    // An uncertain job that has not been reconciled adds its own bit.
    hasher.add(inputs.latestJob && inputs.latestJob->status == u"uncertain" &&
               !inputs.latestJob->reconciledAt);
    const auto approvals = approvalStates(inputs.latestJob);
    // Presence and count precede the entries, so no approvals and an empty approval list give
    // different keys.
    hasher.add(approvals.has_value());
    if (approvals) {
        hasher.add(int(approvals->size()));
        for (const QString &approval : *approvals)
            hasher.add(approval);
    }
    hasher.add(inputs.editor && inputs.editor->status == u"waiting");
    hasher.add(inputs.acknowledging);
    return hasher.state;
}

void toggleRound(bool focusMode, const QString &roundID, std::optional<QString> &focusRound,
                 QSet<QString> &collapsedRounds)
{
    // In focus mode only the focused round changes, and the collapsed set is left untouched.
    if (focusMode) {
        focusRound = roundID;
        return;
    }
    // remove returns false when the round was not collapsed, so each tap flips its membership.
    if (!collapsedRounds.remove(roundID))
        collapsedRounds.insert(roundID);
}

std::optional<QString> editorModel(const std::optional<Transcript> &transcript)
{
    if (!transcript)
        return std::nullopt;
    // Walks from the newest turn back and returns the first model it finds.
    for (auto turn = transcript->turns.crbegin(); turn != transcript->turns.crend(); ++turn) {
        if (turn->model)
            return turn->model;
    }
    return std::nullopt;
}

QString agentName(const Conversation &session, const QList<Account> &accounts,
                  const std::optional<Account> &current, const std::optional<QString> &currentModel)
{
    const bool ownIsCurrent = current && current->id == session.accountId;
    // The current account counts only when it is the conversation's own; otherwise the own account
    // is looked up in accounts, and no model is passed.
    std::optional<Account> own = ownIsCurrent ? current : std::nullopt;
    if (!own) {
        const auto found = std::find_if(accounts.cbegin(), accounts.cend(),
                                        [&session](const Account &a) { return a.id == session.accountId; });
        if (found != accounts.cend())
            own = *found;
    }
    // When the conversation's account is in neither, a null account is passed.
    return session.shortEngineName(own ? &*own : nullptr, ownIsCurrent ? currentModel : std::nullopt);
}

bool desktopAcceptanceEligible(bool lostRunningJob, bool desktopConversation, const Conversation &session,
                               const std::optional<Transcript> &transcript)
{
    if (lostRunningJob || !desktopConversation || !transcript || transcript->turns.isEmpty())
        return false;
    if (transcript->turns.last().role != u"assistant")
        return false;
    // A conversation that names no engine counts as claude; only claude and codex qualify.
    const QString engine = session.engine.value_or(QStringLiteral("claude"));
    return engine == u"claude" || engine == u"codex";
}

std::optional<QString> missingTranscriptError(const std::optional<Transcript> &transcript,
                                              const std::optional<QString> &syncMessage)
{
    return transcript ? std::nullopt : syncMessage;
}

std::optional<QString> restoredRound(const QString &savedRound, const QStringList &roundIDs)
{
    // An empty saved round, or one not on screen now, restores nothing.
    if (savedRound.isEmpty() || !roundIDs.contains(savedRound))
        return std::nullopt;
    return savedRound;
}

} // namespace conversationlayout
