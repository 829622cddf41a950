/*
 * Stateless helpers that turn GitHub records into the screens' tones, labels and decisions, and
 * build the conversation of a started review.
 */
#include "github/core/GithubRules.h"

#include "text/Localization.h"

namespace githubrules {

Tone statusTone(const QString &status)
{
    const QString trimmed = status.trimmed();
    if (trimmed == u"D")
        return Tone::danger;
    if (trimmed == u"A" || trimmed == u"??")
        return Tone::success;
    return Tone::muted;
}

Tone checkTone(const QString &result)
{
    // Compared case-insensitively: "failure" is danger, while an unknown result such as "NEUTRAL",
    // or an empty one, is muted.
    const QString upper = result.toUpper();
    if (upper == u"SUCCESS")
        return Tone::success;
    if (upper == u"FAILURE" || upper == u"ERROR" || upper == u"TIMED_OUT" || upper == u"STARTUP_FAILURE")
        return Tone::danger;
    return Tone::muted;
}

bool canCreateDraft(const GithubOverview &overview)
{
    return !overview.login.isEmpty() && !overview.branch.isEmpty() && !overview.head.isEmpty() &&
           !overview.defaultBranch.isEmpty();
}

bool canSubmitReview(const GithubPull &pull, const std::optional<GithubOverview> &overview)
{
    // state must be exactly "OPEN", and an overview with an empty login never allows a review.
    return pull.state == u"OPEN" && overview && !overview->login.isEmpty();
}

QString pullMeta(const GithubPull &pull)
{
    // For number 12, a draft, head feat and base main, this gives "#12 · ", then the localized
    // draft word, then " · feat → main".
    return u'#' + QString::number(pull.number) + QStringLiteral(" · ") +
           (pull.isDraft ? L("草稿") : pull.state) + QStringLiteral(" · ") + pull.headRefName +
           QStringLiteral(" → ") + pull.baseRefName;
}

QString checkLabel(const GithubPull::Check &check)
{
    if (check.name)
        return *check.name;
    if (check.context)
        return *check.context;
    return QStringLiteral("Check");
}

QString reviewHeader(const GithubPull::Review &review)
{
    return (review.author ? review.author->login : QStringLiteral("GitHub")) + QStringLiteral(" · ") +
           review.state;
}

QString repositoryLabel(const GithubOverview &overview, const std::optional<QString> &repo,
                        const QString &directory)
{
    if (overview.repository)
        return *overview.repository;
    if (repo)
        return *repo;
    return lastPathComponent(directory);
}

QString pullBranchLine(const GithubPull &pull)
{
    return pull.headRefName + QStringLiteral(" → ") + pull.baseRefName + QStringLiteral(" · ") + pull.state;
}

std::optional<QUrl> webLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString reviewFolder(const QString &directory, const std::optional<QString> &repo)
{
    if (!repo)
        return directory;
    QString folder = directory;
    // Slashes are trimmed on the joining side only: directory "/work/" with repo "/api" gives
    // "/work/api".
    while (folder.endsWith(u'/'))
        folder.chop(1);
    QString name = *repo;
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    return folder + u'/' + name;
}

Conversation reviewConversation(const QString &sessionId, const std::optional<QString> &startedAt,
                                const QString &accountID, const QString &directory,
                                const std::optional<QString> &repo, const std::optional<QString> &engine)
{
    Conversation conversation;
    conversation.engine = engine;
    conversation.id = sessionId;
    conversation.accountId = accountID;
    conversation.title = L("AI 代码评审");
    conversation.preview = QString();
    conversation.projectKey = directory;
    // projectKey keeps the folder itself, while cwd points into the chosen repository. userTurns
    // starts at one for the review request.
    conversation.cwd = reviewFolder(directory, repo);
    conversation.updatedAt = startedAt;
    conversation.userTurns = 1;
    return conversation;
}

} // namespace githubrules
