#pragma once

#include "github/core/GithubRequests.h"

#include <QObject>
#include <QUuid>
#include <optional>
#include <qcoro/qcorotask.h>

// What the write form is opened for: the repository state it is written
// against and, for a review, the pull request's number.
struct GithubWriteTarget
{
    GithubPlace place;
    QString repository; // the host's repository name, empty when it named none
    QString login;
    QString head;   // the local head (a new pull request) or the pull request's head
    QString branch; // the local branch or the pull request's head branch
    QString base;   // the first target branch
    std::optional<qint64> number;

    bool reviews() const { return number.has_value(); }
};

namespace githubwrite {
// The local record group of the drafts.
inline const QString draftGroup = QStringLiteral("github-drafts");
// Six lines: the host's scope, the account, the repository, the login, the
// branch, and the pull request's number or "create".
QString draftKey(const GithubWriteTarget &target);
// "提交" is offered for a text that is not blank, and for a new pull
// request a title that is not blank and a target branch.
bool canSubmit(const QString &title, const QString &body, const QString &base, bool reviews, bool busy,
               bool needsHeadCheck);
// The confirmation's two lines: who posts where, and what.
QString confirmationMessage(const GithubWriteTarget &target, const QString &base, const QString &event);
} // namespace githubwrite

// The write form's state: the texts, the request identifier, the saved
// draft, the head check and the submission. Main thread only.
class GithubWriteForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubWriteForm)
public:
    GithubWriteForm(GithubWriteTarget target, GithubRequests requests, QObject *parent = nullptr);

    const GithubWriteTarget &target() const { return m_target; }
    const QString &title() const { return m_title; }
    const QString &bodyText() const { return m_body; }
    const QString &base() const { return m_base; }
    const QString &event() const { return m_event; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    // Set once the host took the submission (its link, if it gave one).
    bool submitted() const { return m_submitted; }
    const std::optional<QString> &resultURL() const { return m_resultURL; }
    const QUuid &request() const { return m_request; }
    bool needsHeadCheck() const { return m_needsHeadCheck; }
    bool loaded() const { return m_loaded; }
    bool canSubmit() const;
    QString confirmationMessage() const;

    // Brings back the draft saved for this target, once per form.
    void restore();
    void setTitle(const QString &title);
    void setBodyText(const QString &text);
    void setBase(const QString &base);
    void setEvent(const QString &event);
    // The user has looked at the current head: the draft may be sent, as a
    // new request.
    void confirmHead();
    QCoro::Task<> submit();

    GithubDraft draft() const;

signals:
    void changed();
    // A submission succeeded (the owner reloads).
    void completed();

private:
    void edited();
    GithubWriteTarget m_target;
    GithubRequests m_requests;
    QString m_title;
    QString m_body;
    QString m_base;
    QString m_event = QStringLiteral("COMMENT");
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_submitted = false;
    std::optional<QString> m_resultURL;
    QUuid m_request = QUuid::createUuid();
    bool m_needsHeadCheck = false;
    bool m_loaded = false;
};
