/*
 * Holds one pull request screen's data and refreshes it through GithubRequests. load fetches the
 * pull request and the plain overview concurrently, loadDiff fetches the diff, and setReview and
 * clearDiff change local state only. Every change emits changed. Each coroutine checks a QPointer
 * after every suspension, because the object may be destroyed while a request is pending and
 * touching members then would use freed memory. m_error holds the last failure's description, and
 * canSubmit combines the pull request with the overview through githubrules.
 */
#include "github/core/GithubPullState.h"

#include "github/core/GithubRules.h"
#include "model/ErrorDescription.h"

#include <QPointer>

GithubPullState::GithubPullState(GithubPlace place, qint64 number, GithubRequests requests, QObject *parent)
    : QObject(parent), m_place(std::move(place)), m_number(number), m_requests(std::move(requests))
{}

QCoro::Task<> GithubPullState::load()
{
    // A second call while one runs returns at once, so only one load writes these fields at a
    // time.
    if (m_loading)
        co_return;
    m_loading = true;
    m_error.reset();
    emit changed();
    QPointer<GithubPullState> self(this);
    // Both requests are in flight together; the overview's outcome is
    // looked at only once the pull request has arrived.
    QCoro::Task<GithubOverview> overview = m_requests.plainOverview(m_place);
    bool pullArrived = false;
    try {
        std::optional<GithubPull> pull = co_await m_requests.pull(m_place, m_number);
        if (!self)
            co_return;
        m_pull = std::move(pull);
        pullArrived = true;
        emit changed();
        GithubOverview loaded = co_await std::move(overview);
        if (!self)
            co_return;
        m_overview = std::move(loaded);
    } catch (...) {
        if (!self)
            co_return;
        // This runs whether the pull request or the overview failed. A failed overview leaves any
        // overview from an earlier load in m_overview and keeps the pull request just stored.
        m_error = errorDescription(std::current_exception());
    }
    if (!pullArrived) {
        // The overview's outcome is dropped, but it is still awaited, so
        // nothing it touches is freed under it.
        try {
            (void)co_await std::move(overview);
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<> GithubPullState::loadDiff()
{
    QPointer<GithubPullState> self(this);
    try {
        std::optional<GithubDiff> diff = co_await m_requests.pullDiff(m_place, m_number);
        if (!self)
            co_return;
        m_diff = std::move(diff);
    } catch (...) {
        if (!self)
            co_return;
        m_error = errorDescription(std::current_exception());
    }
    emit changed();
}

void GithubPullState::clearDiff()
{
    if (!m_diff)
        return;
    m_diff.reset();
    emit changed();
}

void GithubPullState::setReview(std::optional<Conversation> review)
{
    m_review = std::move(review);
    emit changed();
}

bool GithubPullState::canSubmit() const
{
    return m_pull && githubrules::canSubmitReview(*m_pull, m_overview);
}
