#pragma once

#include "approvals/core/ApprovalAnswers.h"
#include "model/JobApproval.h"
#include "ui-kit/core/InkTokens.h"

#include <QString>
#include <optional>

// What the approval card shows for one approval: the decisions of the open
// form and of the settled row, without widgets.
namespace approvalcard {
struct Pill
{
    QString text;
    Tone tone = Tone::quiet;
    QString identifier; // empty: none
    std::optional<QString> symbol;
    bool operator==(const Pill &) const = default;
};

enum class AllowControl
{
    hold,  // the high-risk hold-to-confirm button
    button // the allow button, with the scope menu where one applies
};

// The open form, as the card draws it.
struct OpenForm
{
    QString icon;
    bool danger = false; // danger border and icon
    QString heading;
    std::optional<QString> subtitle;
    Pill pill;
    bool questions = false;     // question list instead of the detail
    bool warningsBlock = false; // warnings or the reason line
    bool rawRequest = false;
    QString denyText;
    bool denyDestructive = false; // destructive style, else secondary
    bool explainButton = false;
    AllowControl allow = AllowControl::button;
    QString allowText;
    bool allowEnabled = true;
    bool scopeMenu = false;
    bool progress = false;    // sending or the host is applying an answer
    bool inputEnabled = true; // the whole form takes input
};

QString icon(const JobApproval &approval);
Pill pill(const JobApproval &approval);
std::optional<QString> subtitle(const JobApproval &approval, const std::optional<QString> &agent);
OpenForm openForm(const JobApproval &approval, const AnswerState &state, const std::optional<QString> &agent,
                  bool sending, bool explaining);

// The settled row.
Pill settledPill(const JobApproval &approval);
QString settledSummary(const JobApproval &approval, const std::optional<QString> &agent);
bool showsCopy(const JobApproval &approval);
bool showsAnswerList(const JobApproval &approval);
// Question, line feed, the host's answer; blocks joined by a blank line.
QString copyText(const JobApproval &approval);
} // namespace approvalcard
