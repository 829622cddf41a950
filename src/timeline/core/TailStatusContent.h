#pragma once

#include "model/Job.h"
#include "runs/core/RunProgress.h"

#include <QString>
#include <optional>

class ConversationTailStatusState;

// What the tail row of a timeline shows, decided from the tail status: the
// stall warning, one turn status (progress wins over an outcome, an outcome
// over the acceptance button alone, that over the lost-job note) and the
// error line of a transcript that cannot be loaded.
struct TailStatusContent
{
    enum class Turn
    {
        none,
        progress,       // a running or just-sent turn
        outcome,        // a finished, uncertain or interrupted job
        failureCard,    // a job that really failed
        acceptanceOnly, // no job: the acceptance button for the last round
        lostJob         // no job: the host forgot the running one
    };

    bool stallWarning = false;
    Turn turn = Turn::none;
    std::optional<RunProgress> progress;
    std::optional<Job> job;
    std::optional<QString> duration; // of the job, when both times parse
    bool outcomeDismissable = false; // the outcome row offers dismiss
    bool acceptanceButton = false;   // below the outcome, or alone
    std::optional<QString> acceptanceJobID;
    std::optional<QString> errorLine;

    bool operator==(const TailStatusContent &) const = default;

    static TailStatusContent decide(const ConversationTailStatusState &state);
    // The run time between a job's start and end, when both parse.
    static std::optional<QString> jobDuration(const Job &job);
};
