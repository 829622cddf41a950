#pragma once

#include <QString>
#include <optional>

struct Job;

// What a failed round means for the user: one line naming the CLI and the
// cause, what to do about it, and which of the two remedies to stress.
struct RunFailure
{
    enum class Remedy
    {
        retry,
        handoff
    };

    QString title;
    QString guidance;
    Remedy primary = Remedy::retry;

    bool operator==(const RunFailure &) const = default;

    // From the host's error code and message; `agent` is the CLI account's
    // display name ("CLI" when empty).
    RunFailure(const std::optional<QString> &code, const std::optional<QString> &error, const QString &agent);
    RunFailure(const Job &job, const QString &agent);

    // A raw error text as a short sentence: the message member of a JSON
    // error when there is one, else the text cut to 240 characters.
    static std::optional<QString> readable(const std::optional<QString> &text);
};
