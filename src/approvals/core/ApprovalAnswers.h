#pragma once

#include "model/JobApproval.h"
#include "outbox/ApprovalAnswer.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

class JsonReader;

// What the user has put into one open card so far: picks, own answers,
// which own answers are switched on, and the deny reason. It is also the
// answer draft that survives a restart.
struct AnswerState
{
    QMap<QString, QSet<QString>> selections; // question text -> option labels
    QMap<QString, QString> custom;           // question text -> own answer as typed
    QSet<QString> customEnabled;             // questions whose own answer is on
    QString reason;

    bool operator==(const AnswerState &) const = default;

    // The draft record: "selections", "custom", "enabled", "reason", all
    // required when read.
    QJsonObject toJson() const;
    static AnswerState fromJson(const JsonReader &json);
};

// The card's decisions about one approval and its answer state.
namespace approvalstate {
inline constexpr qsizetype answerLimit = 8000; // UTF-16 units per answer

// "pending" or "answering".
bool isOpen(const JobApproval &approval);
// Risk "high" (a missing risk counts as medium), no questions, not a plan.
bool highRisk(const JobApproval &approval);
// Question text -> answer text: the picked labels in option order, then the
// trimmed own answer when it is switched on (or the question has no
// options), joined by ", ".
QMap<QString, QString> answers(const JobApproval &approval, const AnswerState &state);
bool withinLimit(const QString &answer);
// Some question has an empty answer or one over the limit.
bool unanswered(const JobApproval &approval, const AnswerState &state);
// Questions whose answer is not empty and within the limit.
int answeredCount(const JobApproval &approval, const AnswerState &state);
// scope ":" id ":" requestedAt; drafts are off for an empty scope.
QString draftKey(const QString &draftScope, const JobApproval &approval);

// Whether a submit of `reply` goes ahead: the status is exactly "pending",
// nothing is in flight, and an allow needs every question answered.
bool canSubmit(const JobApproval &approval, const AnswerState &state, bool sending,
               const ApprovalReply &reply);
// The reply as it is sent: a reason only for a deny, trimmed and not empty;
// answers only for an allow of an approval with questions.
ApprovalReply normalised(const JobApproval &approval, ApprovalReply reply);

// An option row was tapped. Returns false when nothing changed (tapping the
// single pick again), in which case no feedback plays.
bool tapOption(AnswerState &state, const JobApproval::Question &question, const QString &label);
// The own-answer switch was toggled.
void toggleCustom(AnswerState &state, const JobApproval::Question &question);
// The hint under a question.
QString hint(const JobApproval::Question &question);
} // namespace approvalstate
