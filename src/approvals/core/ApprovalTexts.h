#pragma once

#include "model/JobApproval.h"

#include <QString>
#include <optional>

// The short texts that name what an agent asks for: headings, plan texts,
// the deny prompt, scope titles, warning texts and the one-line summary of
// a request. Every text is localised; an agent given as empty text counts
// as no agent.
namespace approvaltexts {
QString askingHeading(const std::optional<QString> &agent, const QString &title);
QString planHeading(const std::optional<QString> &agent);
QString planSubtitle(const std::optional<QString> &agent);
QString denyPrompt(const std::optional<QString> &agent, bool plan, const QString &title);
QString scopeTitle(const JobApproval::Scope &scope);
// A code outside the known table comes back as it was sent.
QString warningText(const QString &code);
// The card's heading.
QString heading(const JobApproval &approval, const std::optional<QString> &agent);
// The command's first line, else the path's last component, else the
// address, else the heading.
QString summaryTarget(const JobApproval &approval, const std::optional<QString> &agent);

bool hasQuestions(const JobApproval &approval);
// The last component of a path ("" for an empty path, "/" for the root).
QString lastComponent(const QString &path);
} // namespace approvaltexts
