/*
 * Works out, from the screen state in m_state, what the running-job parts of a conversation show:
 * the job id to watch, the job card to keep visible, and the outbox messages still drawn as
 * pending here. Each method only reads m_state and m_outbox, so its answer follows whatever they
 * hold at the moment of the call.
 */
#include "conversation/core/ConversationSync.h"

#include "text/Dates.h"

std::optional<QString> ConversationSync::watchID() const
{
    const std::optional<Job> &job = m_state->latestJob();
    if (!m_state->sceneActive() || !job || !job->running() || !job->revision)
        return std::nullopt;
    return job->id;
}

std::optional<Job> ConversationSync::visibleJob() const
{
    const ConversationScreenState &state = *m_state;
    const std::optional<Job> &job = state.latestJob();
    if (!job)
        return std::nullopt;
    if (job->running())
        return job;
    // An uncertain job stays visible until it is reconciled, and this check comes before the
    // sending, queue and dismissal checks below, so none of them can hide it.
    if (job->status == u"uncertain" && !job->reconciledAt)
        return job;
    if (state.sendingNowID())
        return std::nullopt;
    if (job->wasInterrupted() && !state.queued().isEmpty())
        return std::nullopt;
    if (state.dismissedJobID() == job->id)
        return std::nullopt;
    const std::optional<QDateTime> end = parseHostDate(job->endedAt ? job->endedAt : job->startedAt);
    if (!end)
        return job;
    const std::optional<Transcript> &transcript = state.transcript();
    if (!transcript)
        return job;
    // Walks the turns from the newest back, skips those without a timestamp, and decides on the
    // first stamped one. Example: the job ended at 10:00:00 and the newest stamp is 10:00:03,
    // which is more than 2000 ms later, so the card hides; a stamp of 10:00:01 keeps it.
    for (auto turn = transcript->turns.crbegin(); turn != transcript->turns.crend(); ++turn) {
        if (!turn->timestamp)
            continue;
        const std::optional<QDateTime> stamp = parseHostDate(*turn->timestamp);
        if (!stamp)
            return job;
        // A turn written after the job's end holds what the job did.
        return *stamp > end->addMSecs(2000) ? std::nullopt : job;
    }
    return job;
}

QList<OutboxSender::Item> ConversationSync::pendingHere() const
{
    const ConversationScreenState &state = *m_state;
    // A starting placeholder shows only the outbox item of its own request, or nothing once the
    // outbox no longer has that item.
    if (const std::optional<QString> request = state.session().startingRequestID()) {
        const std::optional<OutboxSender::Item> item = m_outbox->item(*request);
        return item ? QList<OutboxSender::Item>{*item} : QList<OutboxSender::Item>{};
    }
    const ConversationSyncBookkeeping &sync = state.sync();
    const std::optional<QString> lastID =
        sync.lastUserTurn ? std::optional<QString>(sync.lastUserTurn->id) : std::nullopt;
    const std::optional<QString> lastText =
        sync.lastUserTurn ? std::optional<QString>(sync.lastUserTurn->text) : std::nullopt;
    QList<OutboxSender::Item> kept;
    for (const OutboxSender::Item &item :
         m_outbox->pending(state.session().id, state.client().localScope())) {
        // Undelivered items are always kept. A delivered item is dropped once the transcript
        // records its request id (looked up lowercased) or its user turns match it against the
        // turn-count baseline, so it stays drawn until the transcript catches up.
        if (item.phase.kind != OutboxSender::Phase::Kind::delivered) {
            kept.append(item);
            continue;
        }
        if (sync.recordedRequests.contains(item.id.toLower()))
            continue;
        if (state.transcript() &&
            OutboxSender::matchesDeliveredTurn(item, sync.userTurnCount, lastID, lastText))
            continue;
        kept.append(item);
    }
    return kept;
}
