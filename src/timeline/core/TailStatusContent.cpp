/*
 * Turns the observable tail status into what the tail row shows. It always sets the stall warning
 * and the error line, then picks one turn by precedence: progress, then the visible job, then
 * acceptance alone, then the lost-job note. jobDuration supplies the job's run time.
 */
#include "timeline/core/TailStatusContent.h"

#include "text/Dates.h"
#include "timeline/core/ConversationTailStatusState.h"

std::optional<QString> TailStatusContent::jobDuration(const Job &job)
{
    const std::optional<QDateTime> started = parseHostDate(job.startedAt);
    const std::optional<QDateTime> ended = parseHostDate(job.endedAt);
    if (!started || !ended)
        return std::nullopt;
    // Milliseconds become seconds. For example, 90500 ms passes 90.5 to RunProgress::duration.
    return RunProgress::duration(double(started->msecsTo(*ended)) / 1000.0);
}

TailStatusContent TailStatusContent::decide(const ConversationTailStatusState &state)
{
    TailStatusContent content;
    content.stallWarning =
        state.streamingHealth() == ConversationStreamingState::Health::stalled && state.isRunning();
    content.errorLine = state.missingTranscriptError();

    // Live progress beats the starting progress. Either one ends the decision, so no job or
    // acceptance button is set alongside it.
    if (const auto &p = state.progress() ? state.progress() : state.startingProgress()) {
        content.turn = Turn::progress;
        content.progress = p;
        return content;
    }
    if (const std::optional<Job> &job = state.visibleJob()) {
        const bool uncertain = job->status == u"uncertain";
        content.job = job;
        content.duration = jobDuration(*job);
        // Only a failed job that is neither uncertain nor interrupted gets the failure card.
        if (!job->failed() || uncertain || job->wasInterrupted()) {
            content.turn = Turn::outcome;
            // A running job is never dismissable, and an uncertain one becomes dismissable only
            // once reconciledAt is set.
            content.outcomeDismissable = !job->running() && (!uncertain || job->reconciledAt.has_value());
        } else {
            content.turn = Turn::failureCard;
        }
        // Any settled, non-uncertain job gets the acceptance button, under the failure card as
        // well as under an outcome.
        if (!job->running() && !uncertain) {
            content.acceptanceButton = true;
            content.acceptanceJobID = job->id;
        }
        return content;
    }
    if (state.desktopAcceptanceEligible()) {
        content.turn = Turn::acceptanceOnly;
        content.acceptanceButton = true;
    } else if (state.lostRunningJob()) {
        content.turn = Turn::lostJob;
    }
    return content;
}
