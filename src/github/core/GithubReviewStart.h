#pragma once

#include "github/core/GithubRequests.h"
#include "model/Account.h"
#include "model/Conversation.h"

#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// What the GitHub screens read of the window: who is current, so that a
// control built for one account and host does nothing once the user has
// moved on, and the accounts (for the engine names). The window gives one
// over its workspace; tests give their own.
class GithubCurrentAccount : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubCurrentAccount)
public:
    GithubCurrentAccount() = default;
    ~GithubCurrentAccount() override;

    virtual std::optional<Account> account() const = 0;
    virtual QList<Account> accounts() const = 0;
    virtual std::optional<SavedHost> selected() const = 0;

    // Whether the window still shows this account on this host.
    bool isCurrent(const SavedHost &host, const QString &accountID) const;
    // The current account's identifier and the selected host's context,
    // each none when there is none: what the sheet watches.
    std::pair<std::optional<QString>, std::optional<QString>> identity() const;

signals:
    // The current account or the selected host may have changed.
    void changed();
};

// Starts an AI review of the working tree or of one pull request as a job of
// the account on the host, and hands the review's conversation to its owner.
// A failed start keeps its request identifier, so a retry is recognised by
// the host; a successful one takes a new one.
class GithubReviewStart final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubReviewStart)
public:
    GithubReviewStart(GithubPlace place, std::optional<qint64> number, GithubRequests requests,
                      std::shared_ptr<GithubCurrentAccount> current, QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const QUuid &request() const { return m_request; }
    // The engine name of the account the review runs under, "CLI" when the
    // workspace does not list it.
    QString engineName() const;

    QCoro::Task<> start();
    void clearError();

signals:
    void changed();
    void started(const Conversation &conversation);

private:
    GithubPlace m_place;
    std::optional<qint64> m_number;
    GithubRequests m_requests;
    const std::shared_ptr<GithubCurrentAccount> m_current;
    bool m_busy = false;
    std::optional<QString> m_error;
    QUuid m_request = QUuid::createUuid();
};
