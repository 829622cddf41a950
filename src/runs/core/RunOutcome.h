#pragma once

#include "ui-kit/core/InkTokens.h"

#include <QString>
#include <optional>

struct Job;

// The quiet row of a job that did not fail: what became of it, with which
// symbol and colour, and the part of its log that the row unfolds.
namespace runoutcome {
struct Outcome
{
    QString title;
    QString symbol;
    InkRole color;
};
// Uncertain wins over stopped, stopped over done.
Outcome outcome(const Job &job);
// The outcome, then " · " and the run time when there is one.
QString headline(const Job &job, const std::optional<QString> &duration);
// The last 5,000 characters of the log.
QString logTail(const QString &log);
constexpr qsizetype kLogTail = 5000;
} // namespace runoutcome
