/*
 * Holds the GitHub sheet state for one folder and drives its loads as coroutines over
 * GithubRequests. load fetches the overview, which either describes the folder's own repository or
 * lists repositories to choose from; in the second case a choice remembered in Defaults under a
 * host, account and folder key is checked against the list and, if still there, its own overview
 * is fetched. Every await is followed by a QPointer check, because the object may be destroyed
 * while a request runs.
 */
#include "github/core/GithubProjectState.h"

#include "model/ErrorDescription.h"
#include "platform/Defaults.h"

#include <QPointer>

GithubProjectState::GithubProjectState(SavedHost host, QString accountID, QString directory,
                                       GithubRequests requests, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_accountID(std::move(accountID)),
      m_directory(std::move(directory)), m_requests(std::move(requests))
{}

GithubPlace GithubProjectState::place() const
{
    return GithubPlace{m_host, m_accountID, m_directory, m_repo};
}

QString GithubProjectState::memoryKey() const
{
    return githubrequests::repoMemoryKey(m_host, m_accountID, m_directory);
}

void GithubProjectState::setError(const std::exception_ptr &error)
{
    m_error = errorDescription(error);
}

QCoro::Task<> GithubProjectState::load()
{
    // loadDiff sets m_loading too, so a load asked for while a diff runs returns at once.
    if (m_loading)
        co_return;
    m_loading = true;
    m_error.reset();
    // The stored choice is read once per object, so it never overrides a later pick.
    if (!m_restored) {
        m_restored = true;
        m_repo = Defaults::shared().string(memoryKey());
    }
    emit changed();
    QPointer<GithubProjectState> self(this);
    std::optional<GithubOverviewReply> reply;
    try {
        reply = co_await m_requests.overview(place());
    } catch (...) {
        if (!self)
            co_return;
        setError(std::current_exception());
    }
    if (!self)
        co_return;
    // No reply, with or without an error, just ends loading and keeps the previous overview and
    // choices.
    if (!reply) {
        m_loading = false;
        emit changed();
        co_return;
    }
    if (const GithubOverview *overview = reply->overview()) {
        // The folder is a repository itself: a choice remembered earlier
        // stays stored but is not used.
        m_choices.reset();
        m_repo.reset();
        m_overview = *overview;
        m_loading = false;
        emit changed();
        co_return;
    }
    m_choices = *reply->choices();
    // A remembered repository no longer among the choices is forgotten both here and in storage.
    if (m_repo && !m_choices->contains(*m_repo)) {
        m_repo.reset();
        Defaults::shared().remove(memoryKey());
    }
    if (m_repo) {
        // This emit lets the sheet show the new choices while the chosen overview is still
        // loading.
        emit changed();
        try {
            std::optional<GithubOverview> chosen = co_await m_requests.chosenOverview(place());
            if (!self)
                co_return;
            m_overview = std::move(chosen);
        } catch (...) {
            if (!self)
                co_return;
            setError(std::current_exception());
        }
    } else {
        m_overview.reset();
    }
    m_loading = false;
    emit changed();
}

void GithubProjectState::pick(const std::optional<QString> &name)
{
    m_repo = name;
    m_overview.reset();
    if (!name) {
        Defaults::shared().remove(memoryKey());
        emit changed();
        return;
    }
    Defaults::shared().set(memoryKey(), *name);
    emit changed();
    (void)load();
}

QCoro::Task<> GithubProjectState::loadDiff()
{
    // Setting m_loading makes any load call made while the diff runs return at once.
    m_loading = true;
    emit changed();
    QPointer<GithubProjectState> self(this);
    try {
        std::optional<GithubDiff> diff = co_await m_requests.diff(place());
        if (!self)
            co_return;
        m_diff = std::move(diff);
    } catch (...) {
        if (!self)
            co_return;
        setError(std::current_exception());
    }
    m_loading = false;
    emit changed();
}

void GithubProjectState::clearDiff()
{
    if (!m_diff)
        return;
    m_diff.reset();
    emit changed();
}

void GithubProjectState::setCreating(bool creating)
{
    if (creating == m_creating)
        return;
    m_creating = creating;
    emit changed();
}

void GithubProjectState::setReview(std::optional<Conversation> review)
{
    m_review = std::move(review);
    emit changed();
}
