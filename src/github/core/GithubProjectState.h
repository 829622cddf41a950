#pragma once

#include "github/core/GithubRequests.h"
#include "model/Conversation.h"

#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

// The state of the GitHub sheet of one project folder: the overview of its
// repository, or the repositories inside it to choose from, the chosen one
// (remembered per host, account and folder), the working-tree diff, the
// last error, and what the sheet shows on top (the draft form, a review's
// conversation). Main thread only; every change emits `changed`.
class GithubProjectState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubProjectState)
public:
    GithubProjectState(SavedHost host, QString accountID, QString directory, GithubRequests requests,
                       QObject *parent = nullptr);

    const SavedHost &host() const { return m_host; }
    const QString &accountID() const { return m_accountID; }
    const QString &directory() const { return m_directory; }
    // The place of every request: the folder and the chosen repository.
    GithubPlace place() const;
    const GithubRequests &requests() const { return m_requests; }

    const std::optional<GithubOverview> &overview() const { return m_overview; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    const std::optional<GithubDiff> &diff() const { return m_diff; }
    const std::optional<QStringList> &choices() const { return m_choices; }
    const std::optional<QString> &repo() const { return m_repo; }
    const std::optional<Conversation> &review() const { return m_review; }
    bool creating() const { return m_creating; }

    // Reloads the overview; returns at once while a load or a diff runs. The
    // first load of the sheet reads the remembered repository.
    QCoro::Task<> load();
    // Chooses a repository inside the folder (and loads it), or with none
    // goes back to the list of choices without asking the host.
    void pick(const std::optional<QString> &name);
    // Fetches the working-tree diff into `diff`.
    QCoro::Task<> loadDiff();

    void clearDiff();
    void setCreating(bool creating);
    void setReview(std::optional<Conversation> review);

    // Which parts of the sheet show now.
    bool showsChoices() const { return m_choices && !m_repo; }
    bool showsSwitchOnly() const { return !m_overview && !m_loading && m_repo && m_choices; }
    bool showsProgress() const { return m_loading && !m_overview; }

signals:
    void changed();

private:
    QString memoryKey() const;
    void setError(const std::exception_ptr &error);
    SavedHost m_host;
    QString m_accountID;
    QString m_directory;
    GithubRequests m_requests;
    std::optional<GithubOverview> m_overview;
    std::optional<QString> m_error;
    bool m_loading = false;
    std::optional<GithubDiff> m_diff;
    bool m_creating = false;
    std::optional<Conversation> m_review;
    std::optional<QStringList> m_choices;
    std::optional<QString> m_repo;
    bool m_restored = false;
};
