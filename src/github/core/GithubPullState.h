#pragma once

#include "github/core/GithubRequests.h"
#include "model/Conversation.h"

#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

// The state of one pull request's screen: the pull request and the
// repository's overview (which names the login a review is posted as),
// loaded together; its diff; the last error. Main thread only.
class GithubPullState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubPullState)
public:
    GithubPullState(GithubPlace place, qint64 number, GithubRequests requests, QObject *parent = nullptr);

    const GithubPlace &place() const { return m_place; }
    qint64 number() const { return m_number; }
    const GithubRequests &requests() const { return m_requests; }
    const std::optional<GithubPull> &pull() const { return m_pull; }
    const std::optional<GithubOverview> &overview() const { return m_overview; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    const std::optional<GithubDiff> &diff() const { return m_diff; }
    const std::optional<Conversation> &review() const { return m_review; }

    // The overview is asked for alongside the pull request and kept only
    // after the pull request arrived; returns at once while a load runs.
    QCoro::Task<> load();
    // Fetches the pull request's diff; no guard, the last reply wins.
    QCoro::Task<> loadDiff();
    void clearDiff();
    void setReview(std::optional<Conversation> review);
    bool canSubmit() const;

signals:
    void changed();

private:
    GithubPlace m_place;
    qint64 m_number;
    GithubRequests m_requests;
    std::optional<GithubPull> m_pull;
    std::optional<GithubOverview> m_overview;
    std::optional<QString> m_error;
    bool m_loading = false;
    std::optional<GithubDiff> m_diff;
    std::optional<Conversation> m_review;
};
