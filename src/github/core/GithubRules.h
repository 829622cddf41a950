#pragma once

#include "github/core/GithubRecords.h"
#include "model/Conversation.h"

#include <QString>
#include <QUrl>
#include <optional>

// The decisions the GitHub screens make, without widgets.
namespace githubrules {
// The colour of a changed file's status, of a check's result.
enum class Tone
{
    muted,
    success,
    danger
};
// " D" and "D " are deletions: the status is trimmed for the comparison only.
Tone statusTone(const QString &status);
// Compared upper-cased: SUCCESS passes; FAILURE, ERROR, TIMED_OUT and
// STARTUP_FAILURE fail; everything else is muted.
Tone checkTone(const QString &result);

// The changed files listed on the project sheet; the rest is noted.
inline constexpr qsizetype listedFiles = 30;

// "创建草稿 PR" needs a login, a branch, a head and a default branch.
bool canCreateDraft(const GithubOverview &overview);
// A review is submitted only to a pull request whose state is "OPEN"
// exactly, with an overview that names a login.
bool canSubmitReview(const GithubPull &pull, const std::optional<GithubOverview> &overview);
// "#12 · OPEN · feature → main"; a draft says "草稿" in place of its state.
QString pullMeta(const GithubPull &pull);
// "check" label: the name, else the context, else "Check".
QString checkLabel(const GithubPull::Check &check);
// "octocat · APPROVED"; a review without author is GitHub's.
QString reviewHeader(const GithubPull::Review &review);
// The repository row: the host's repository name, else the chosen folder,
// else the folder's last path component.
QString repositoryLabel(const GithubOverview &overview, const std::optional<QString> &repo,
                        const QString &directory);
// The branch line of a pull request: "feature → main · OPEN".
QString pullBranchLine(const GithubPull &pull);

// An address from the host opened only as a web page: http or https with a
// host. Anything else (a file, an application address) is not a link.
std::optional<QUrl> webLink(const QString &text);

// The conversation an AI review runs in, as the screens open it before the
// host has listed it.
Conversation reviewConversation(const QString &sessionId, const std::optional<QString> &startedAt,
                                const QString &accountID, const QString &directory,
                                const std::optional<QString> &repo, const std::optional<QString> &engine);
// The folder a review runs in: the chosen repository inside the folder.
QString reviewFolder(const QString &directory, const std::optional<QString> &repo);
} // namespace githubrules
