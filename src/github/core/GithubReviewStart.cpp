/*
 * Answers which account and host are current, and starts AI reviews through
 * GithubRequests::aiReview. start refuses when the window has moved to another account or host,
 * then marks itself busy. On success it builds the review's conversation with
 * githubrules::reviewConversation and emits started before taking a new request identifier.
 */
#include "github/core/GithubReviewStart.h"

#include "github/core/GithubRules.h"
#include "model/ErrorDescription.h"
#include "outbox/HapticOperation.h"

#include <QPointer>

GithubCurrentAccount::~GithubCurrentAccount() = default;

bool GithubCurrentAccount::isCurrent(const SavedHost &host, const QString &accountID) const
{
    const std::optional<Account> current = account();
    const std::optional<SavedHost> chosen = selected();
    // Hosts are matched by contextID, not by comparing whole SavedHost values. No current account,
    // or no selected host, makes the answer false.
    return current && current->id == accountID && chosen && chosen->contextID() == host.contextID();
}

std::pair<std::optional<QString>, std::optional<QString>> GithubCurrentAccount::identity() const
{
    const std::optional<Account> current = account();
    const std::optional<SavedHost> chosen = selected();
    return {current ? std::optional<QString>(current->id) : std::nullopt,
            chosen ? std::optional<QString>(chosen->contextID()) : std::nullopt};
}

GithubReviewStart::GithubReviewStart(GithubPlace place, std::optional<qint64> number, GithubRequests requests,
                                     std::shared_ptr<GithubCurrentAccount> current, QObject *parent)
    : QObject(parent), m_place(std::move(place)), m_number(number), m_requests(std::move(requests)),
      m_current(std::move(current))
{}

QString GithubReviewStart::engineName() const
{
    // The first listed account with a matching id wins.
    for (const Account &account : m_current->accounts())
        if (account.id == m_place.accountID)
            return account.engineName();
    return QStringLiteral("CLI");
}

QCoro::Task<> GithubReviewStart::start()
{
    // A control left over from another account or host starts nothing.
    if (!m_current->isCurrent(m_place.host, m_place.accountID))
        co_return;
    const HapticOperation operation(QString(), true);
    m_busy = true;
    emit changed();
    QPointer<GithubReviewStart> self(this);
    try {
        const Job job = co_await m_requests.aiReview(m_place, m_request, m_number);
        if (!self)
            co_return;
        const std::optional<Account> current = m_current->account();
        // sessionId is present here because aiReview throws for a job without one.
        const Conversation conversation = githubrules::reviewConversation(
            *job.sessionId, job.startedAt, m_place.accountID, m_place.directory, m_place.repo,
            current ? current->engine : std::nullopt);
        emit started(conversation);
        // A slot connected to started may delete this object, so the pointer is checked again
        // before m_request is written.
        if (!self)
            co_return;
        m_request = QUuid::createUuid();
    } catch (...) {
        if (!self)
            co_return;
        // An earlier error is not cleared when a new start begins; it stays until clearError or a
        // later failure replaces it.
        m_error = errorDescription(std::current_exception());
        operation.fail(std::current_exception());
    }
    m_busy = false;
    emit changed();
}

void GithubReviewStart::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    emit changed();
}
