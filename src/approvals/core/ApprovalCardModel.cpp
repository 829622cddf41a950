/*
 * Derives everything the approval card draws from a JobApproval, without widgets. For an open
 * approval it chooses the icon, pill, subtitle and the whole form; openForm combines these with
 * approvalstate's risk and answer checks. For a settled approval it chooses the status pill, the
 * summary line, and whether answers are listed or can be copied. Questions are checked first in
 * each decision, then ExitPlanMode.
 */
#include "approvals/core/ApprovalCardModel.h"

#include "approvals/core/ApprovalTexts.h"
#include "text/Localization.h"

using approvaltexts::hasQuestions;

namespace approvalcard {
// Because questions come first, a Bash approval that carries questions still gets the question
// icon. Any tool not named here falls through to the wrench.
QString icon(const JobApproval &approval)
{
    const QString &tool = approval.tool;
    if (hasQuestions(approval))
        return QStringLiteral("questionmark.bubble");
    if (tool == u"Bash" || tool == u"PowerShell")
        return QStringLiteral("terminal");
    if (tool == u"Edit" || tool == u"MultiEdit" || tool == u"NotebookEdit")
        return QStringLiteral("pencil.line");
    if (tool == u"Write")
        return QStringLiteral("doc.badge.plus");
    if (tool == u"ExitPlanMode" || tool == u"EnterPlanMode")
        return QStringLiteral("list.bullet.clipboard");
    if (tool == u"WebFetch" || tool == u"WebSearch")
        return QStringLiteral("globe");
    if (tool == u"Read" || tool == u"Glob" || tool == u"Grep" || tool == u"LS")
        return QStringLiteral("doc.text.magnifyingglass");
    if (tool.startsWith(QStringLiteral("mcp__")))
        return QStringLiteral("puzzlepiece.extension");
    return QStringLiteral("wrench.and.screwdriver");
}

Pill pill(const JobApproval &approval)
{
    if (hasQuestions(approval))
        return {L("提问"), Tone::quiet, {}, std::nullopt};
    if (approval.tool == u"ExitPlanMode")
        return {L("计划"), Tone::quiet, {}, std::nullopt};
    // Risk is compared as text, so a missing or unknown value gets the medium pill.
    if (approval.risk == u"high")
        return {L("高风险"), Tone::danger, QStringLiteral("risk-high"), std::nullopt};
    if (approval.risk == u"low")
        return {L("低风险"), Tone::quiet, QStringLiteral("risk-low"), std::nullopt};
    return {L("中风险"), Tone::warning, QStringLiteral("risk-medium"), std::nullopt};
}

std::optional<QString> subtitle(const JobApproval &approval, const std::optional<QString> &agent)
{
    if (hasQuestions(approval)) {
        const qsizetype count = approval.questions->size();
        // A single question gets no subtitle; three questions give the count text with 3.
        return count >= 2 ? std::optional<QString>(L("{0} 个问题", count)) : std::nullopt;
    }
    if (approval.tool == u"ExitPlanMode")
        return approvaltexts::planSubtitle(agent);
    if (approval.path) {
        const QString &path = *approval.path;
        const QString name = approvaltexts::lastComponent(path);
        const qsizetype slash = path.lastIndexOf(u'/');
        // The subtitle is the file name, then the parent folder's last component:
        // "/src/app/main.cpp" gives "main.cpp · app", and "main.cpp" with no slash gives just the
        // name. A top-level path keeps "/" as its parent, so that parent is not treated as empty.
        QString rest = slash < 0 ? QString() : path.left(slash);
        if (slash == 0)
            rest = QStringLiteral("/");
        if (rest.isEmpty())
            return name;
        return name + QStringLiteral(" · ") + approvaltexts::lastComponent(rest);
    }
    // For anything else the note is used, which may be absent.
    return approval.note;
}

OpenForm openForm(const JobApproval &approval, const AnswerState &state, const std::optional<QString> &agent,
                  bool sending, bool explaining)
{
    OpenForm form;
    const bool questions = hasQuestions(approval);
    const bool plan = approval.tool == u"ExitPlanMode";
    const bool risky = approvalstate::highRisk(approval);
    form.icon = icon(approval);
    form.danger = risky;
    form.heading = approvaltexts::heading(approval, agent);
    form.subtitle = subtitle(approval, agent);
    form.pill = pill(approval);
    form.questions = questions;
    // The warnings block appears only without questions, and only when there are non-empty
    // warnings or a reason.
    form.warningsBlock =
        !questions && ((approval.warnings && !approval.warnings->isEmpty()) || approval.reason.has_value());
    form.rawRequest = !questions;
    form.denyText = plan ? L("继续规划") : questions ? L("暂不回答") : L("拒绝");
    form.denyDestructive = !questions;
    form.explainButton = !explaining && !questions;
    form.allow = risky ? AllowControl::hold : AllowControl::button;
    form.allowText = risky       ? L("按住允许")
                     : plan      ? L("批准计划")
                     : questions ? L("提交回答")
                                 : L("允许这一次");
    // A high-risk approval never has questions, so its hold control is always enabled. Otherwise
    // the allow button waits until every answer is non-empty and within the limit.
    form.allowEnabled = risky || !approvalstate::unanswered(approval, state);
    form.scopeMenu = !risky && !questions && approval.scopes && !approval.scopes->isEmpty();
    // While the host is applying an answer ("answering"), the form shows progress and takes no
    // input, just as while sending locally.
    form.progress = sending || approval.status == u"answering";
    form.inputEnabled = !form.progress;
    return form;
}

Pill settledPill(const JobApproval &approval)
{
    const bool plan = approval.tool == u"ExitPlanMode";
    const bool questions = hasQuestions(approval);
    const QString identifier = QStringLiteral("approvalStatus");
    if (approval.status == u"allowed")
        return {plan        ? L("已批准计划")
                : questions ? L("已提交回答")
                            : L("已允许"),
                Tone::success, identifier, QStringLiteral("checkmark")};
    if (approval.status == u"denied")
        return {plan        ? L("继续规划")
                : questions ? L("已跳过回答")
                            : L("已拒绝"),
                Tone::danger, identifier, QStringLiteral("xmark")};
    // Any status other than allowed or denied gets the expired pill.
    return {L("请求已失效"), Tone::quiet, identifier, QStringLiteral("clock")};
}

QString settledSummary(const JobApproval &approval, const std::optional<QString> &agent)
{
    // summaryTarget may be empty; removeAll drops empty parts so no stray separator is left.
    QStringList parts{approvaltexts::summaryTarget(approval, agent)};
    if (approval.status == u"allowed" && !hasQuestions(approval) && approval.tool != u"ExitPlanMode") {
        // This default stays when no scope was chosen or the chosen id is not among the offered
        // scopes.
        QString scope = L("仅这一次");
        if (approval.scope && approval.scopes)
            for (const JobApproval::Scope &candidate : *approval.scopes)
                if (candidate.id == *approval.scope) {
                    scope = approvaltexts::scopeTitle(candidate);
                    break;
                }
        parts.append(scope);
    }
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

bool showsCopy(const JobApproval &approval)
{
    // Copying also needs the host's answers to be present; the list is shown without them.
    return hasQuestions(approval) && approval.answers.has_value() && approval.status == u"allowed";
}

bool showsAnswerList(const JobApproval &approval)
{
    return hasQuestions(approval) && approval.status == u"allowed";
}

QString copyText(const JobApproval &approval)
{
    QStringList blocks;
    const QMap<QString, QString> given = approval.answers.value_or(QMap<QString, QString>());
    for (const JobApproval::Question &question : approval.questions.value_or(QList<JobApproval::Question>()))
        blocks.append(question.question + u'\n' + given.value(question.question));
    return blocks.join(QStringLiteral("\n\n"));
}
} // namespace approvalcard
