/*
 * Holds the answer logic of an approval card. AnswerState converts to and from its JSON draft
 * record. The approvalstate functions combine that state with a JobApproval to build per-question
 * answer texts, to decide whether a reply may be submitted, and to apply option taps and
 * own-answer toggles. answers is the core: unanswered and answeredCount count its results, and
 * canSubmit relies on unanswered. fromJson throws DecodingError on the first wrongly typed entry
 * instead of skipping it.
 */
#include "approvals/core/ApprovalAnswers.h"

#include "approvals/core/ApprovalTexts.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"

#include <QJsonArray>

namespace {
// Sets have no order, so sorting keeps the record stable: {"b","a"} always writes ["a","b"], and
// equal states give equal records.
QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// A single non-text element aborts the whole decode, reporting the array's path, such as
// "selections." plus the question.
QSet<QString> textSet(const QJsonArray &array, const QString &path)
{
    QSet<QString> out;
    for (const QJsonValue &value : array) {
        if (!value.isString())
            throw DecodingError(path, QStringLiteral("expected text"));
        out.insert(value.toString());
    }
    return out;
}
} // namespace

QJsonObject AnswerState::toJson() const
{
    QJsonObject picks;
    for (auto it = selections.cbegin(); it != selections.cend(); ++it)
        picks.insert(it.key(), QJsonArray::fromStringList(sortedList(it.value())));
    QJsonObject typed;
    for (auto it = custom.cbegin(); it != custom.cend(); ++it)
        typed.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("selections"), picks},
        {QStringLiteral("custom"), typed},
        {QStringLiteral("enabled"), QJsonArray::fromStringList(sortedList(customEnabled))},
        {QStringLiteral("reason"), reason},
    };
}

AnswerState AnswerState::fromJson(const JsonReader &json)
{
    AnswerState state;
    const QJsonObject picks = json.required<QJsonObject>("selections");
    for (auto it = picks.begin(); it != picks.end(); ++it) {
        // The error path names the offending question key.
        if (!it.value().isArray())
            throw DecodingError(QStringLiteral("selections.") + it.key(),
                                QStringLiteral("expected an array"));
        state.selections.insert(it.key(),
                                textSet(it.value().toArray(), QStringLiteral("selections.") + it.key()));
    }
    const QJsonObject typed = json.required<QJsonObject>("custom");
    for (auto it = typed.begin(); it != typed.end(); ++it) {
        if (!it.value().isString())
            throw DecodingError(QStringLiteral("custom.") + it.key(), QStringLiteral("expected text"));
        state.custom.insert(it.key(), it.value().toString());
    }
    state.customEnabled = textSet(json.required<QJsonArray>("enabled"), QStringLiteral("enabled"));
    state.reason = json.required<QString>("reason");
    return state;
}

namespace approvalstate {
bool isOpen(const JobApproval &approval)
{
    return approval.status == u"pending" || approval.status == u"answering";
}

bool highRisk(const JobApproval &approval)
{
    return approval.risk.value_or(QStringLiteral("medium")) == u"high" &&
           !approvaltexts::hasQuestions(approval) && approval.tool != u"ExitPlanMode";
}

QMap<QString, QString> answers(const JobApproval &approval, const AnswerState &state)
{
    QMap<QString, QString> out;
    if (!approval.questions)
        return out;
    for (const JobApproval::Question &question : *approval.questions) {
        // Labels are emitted in option order, not pick order, and a picked label that is no longer
        // an option is dropped. For example, with options A, B, C, picks {C, A} and the own answer
        // " x " switched on, the result is "A, C, x".
        const QSet<QString> picked = state.selections.value(question.question);
        QStringList parts;
        for (const auto &option : question.options)
            if (picked.contains(option.label))
                parts.append(option.label);
        // A question without options always uses its typed text, since it has no switch to turn it
        // on.
        if (question.options.isEmpty() || state.customEnabled.contains(question.question)) {
            const QString typed = state.custom.value(question.question).trimmed();
            if (!typed.isEmpty())
                parts.append(typed);
        }
        // Every question gets an entry, even an empty one; unanswered and answeredCount depend on
        // this.
        out.insert(question.question, parts.join(QStringLiteral(", ")));
    }
    return out;
}

bool withinLimit(const QString &answer)
{
    // size() counts UTF-16 units, so a character outside the basic plane counts as two toward the
    // limit.
    return answer.size() <= answerLimit;
}

bool unanswered(const JobApproval &approval, const AnswerState &state)
{
    // An approval without questions is never unanswered, so this never blocks its allow.
    if (!approvaltexts::hasQuestions(approval))
        return false;
    const QMap<QString, QString> all = answers(approval, state);
    return std::any_of(all.cbegin(), all.cend(),
                       [](const QString &answer) { return answer.isEmpty() || !withinLimit(answer); });
}

int answeredCount(const JobApproval &approval, const AnswerState &state)
{
    const QMap<QString, QString> all = answers(approval, state);
    return int(std::count_if(all.cbegin(), all.cend(),
                             [](const QString &answer) { return !answer.isEmpty() && withinLimit(answer); }));
}

QString draftKey(const QString &draftScope, const JobApproval &approval)
{
    // Without requestedAt the key ends in ":", as in "scope:42:". A re-requested approval with a
    // new requestedAt gets a fresh draft.
    return draftScope + u':' + approval.id + u':' + approval.requestedAt.value_or(QString());
}

bool canSubmit(const JobApproval &approval, const AnswerState &state, bool sending,
               const ApprovalReply &reply)
{
    // "answering" counts as open, but it is not submittable, so a second reply cannot go out while
    // the host applies the first.
    if (approval.status != u"pending" || sending)
        return false;
    // A deny or any other non-allow decision goes through even when questions are blank.
    return reply.decision != u"allow" || !unanswered(approval, state);
}

ApprovalReply normalised(const JobApproval &approval, ApprovalReply reply)
{
    // A reason that trims to empty, or one that comes with any decision but deny, becomes nullopt.
    if (reply.reason) {
        const QString trimmed = reply.reason->trimmed();
        reply.reason =
            reply.decision == u"deny" && !trimmed.isEmpty() ? std::optional<QString>(trimmed) : std::nullopt;
    }
    if (reply.decision != u"allow" || !approvaltexts::hasQuestions(approval))
        reply.answers.clear();
    return reply;
}

bool tapOption(AnswerState &state, const JobApproval::Question &question, const QString &label)
{
    QSet<QString> set = state.selections.value(question.question);
    // Multi-select: each tap flips the label's membership.
    if (question.multiSelect) {
        if (!set.remove(label))
            set.insert(label);
    } else if (set == QSet<QString>{label} && !state.customEnabled.contains(question.question)) {
        return false;
    } else if (set.contains(label)) {
        set.remove(label);
    } else {
        // A new single pick replaces the old one and switches the own answer off, so the two never
        // stay on together.
        set = {label};
        state.customEnabled.remove(question.question);
    }
    state.selections.insert(question.question, set);
    return true;
}

void toggleCustom(AnswerState &state, const JobApproval::Question &question)
{
    // Switching off keeps the typed text in custom, so switching back on restores it.
    if (state.customEnabled.remove(question.question))
        return;
    state.customEnabled.insert(question.question);
    // Single-select: switching the own answer on clears the picks, the mirror of what tapOption
    // does.
    if (!question.multiSelect)
        state.selections.insert(question.question, {});
}

QString hint(const JobApproval::Question &question)
{
    if (question.options.isEmpty())
        return L("输入你的回答");
    return question.multiSelect ? L("可多选，也可补充输入") : L("选择一项，或自定义回答");
}
} // namespace approvalstate
