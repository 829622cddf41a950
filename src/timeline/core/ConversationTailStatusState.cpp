/*
 * Keeps the tail status as observable properties: sync() takes a fresh snapshot, compares each
 * field with its stored copy, and emits that field's changed signal only when it differs. The
 * visible job is not compared field by field. Instead, tailJobSignature reduces it to a 64-bit
 * value through the local Signature mixer, and the stored job is replaced only when that value
 * moves.
 */
#include "timeline/core/ConversationTailStatusState.h"

#include "transcript/core/TranscriptMarkdown.h"

#include <QHashFunctions>

namespace {
// An order-sensitive 64-bit mixer. Each add() XORs the value's seeded qHash into the running value
// and then multiplies by a fixed constant, so the same values added in another order usually give
// another result.
class Signature
{
public:
    template <class T> void add(const T &value)
    {
        m_hash = (m_hash ^ quint64(qHash(value, 0x9e37'79b9u))) * 1'099'511'628'211ull;
    }
    template <class T> void add(const std::optional<T> &value)
    {
        // The presence flag goes in first, so a missing value and a present one never feed the
        // same sequence of adds.
        add(int(value.has_value()));
        if (value)
            add(*value);
    }
    quint64 value() const { return m_hash; }

private:
    quint64 m_hash = 1'469'598'103'934'665'603ull;
};
} // namespace

quint64 tailJobSignature(const std::optional<Job> &job)
{
    Signature signature;
    if (!job) {
        // A missing job gets its own signature: a single add of -1, with none of the job fields.
        signature.add(-1);
        return signature.value();
    }
    signature.add(job->id);
    signature.add(job->status);
    signature.add(job->startedAt);
    signature.add(job->endedAt);
    signature.add(job->stopRequested);
    signature.add(job->reconciledAt);
    signature.add(job->exitCode);
    signature.add(job->errorCode);
    signature.add(job->error);
    // Only the log's UTF-8 byte length counts. A log that grows changes the signature; a log
    // rewritten at the same length does not.
    signature.add(qint64(utf8Length(job->log)));
    return signature.value();
}

ConversationTailStatusState::ConversationTailStatusState(QObject *parent) : QObject(parent) {}

void ConversationTailStatusState::sync(const ConversationTailStatusSnapshot &s)
{
    if (s.progress != m_progress) {
        m_progress = s.progress;
        emit progressChanged();
    }
    if (s.startingProgress != m_startingProgress) {
        m_startingProgress = s.startingProgress;
        emit startingProgressChanged();
    }
    if (const quint64 signature = tailJobSignature(s.visibleJob); signature != m_lastJobSignature) {
        m_lastJobSignature = signature;
        // The job is copied only when the signature moves. A change to a field outside the
        // signature leaves the stored job as it was and emits nothing.
        m_visibleJob = s.visibleJob;
        emit visibleJobChanged();
    }
    // Shared compare-store-emit step: the signal is passed as a pointer to member and emitted only
    // after the field has been updated.
    auto assign = [this](auto &field, const auto &value, void (ConversationTailStatusState::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    };
    assign(m_isRunning, s.isRunning, &ConversationTailStatusState::isRunningChanged);
    assign(m_streamingHealth, s.streamingHealth, &ConversationTailStatusState::streamingHealthChanged);
    assign(m_canRetry, s.canRetry, &ConversationTailStatusState::canRetryChanged);
    assign(m_lostRunningJob, s.lostRunningJob, &ConversationTailStatusState::lostRunningJobChanged);
    assign(m_desktopAcceptanceEligible, s.desktopAcceptanceEligible,
           &ConversationTailStatusState::desktopAcceptanceEligibleChanged);
    assign(m_missingTranscriptError, s.missingTranscriptError,
           &ConversationTailStatusState::missingTranscriptErrorChanged);
    assign(m_agentName, s.agentName, &ConversationTailStatusState::agentNameChanged);
}
