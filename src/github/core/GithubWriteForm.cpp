/*
 * Keeps the state of a form that posts either a new pull request or a review of an existing one,
 * and sends it once. The githubwrite functions derive the draft's storage key, the submit rule and
 * the confirmation text from the target alone. The class holds the texts and mirrors each edit
 * into a local record under that key, but only after restore has run, since edited saves nothing
 * until m_loaded is set. A draft restored against another head blocks both saving and submitting
 * until confirmHead. submit sends one write: a reply ends the form and drops the draft, while a
 * thrown error is kept and the form stays open.
 */
#include "github/core/GithubWriteForm.h"

#include "model/ErrorDescription.h"
#include "outbox/HapticOperation.h"
#include "storage/LocalRecords.h"

#include <QPointer>

namespace githubwrite {

QString draftKey(const GithubWriteTarget &target)
{
    // The newline join keeps the six parts apart, so a review of PR 12 on branch feature ends in
    // "feature\n12" and a new pull request from that branch ends in "feature\ncreate"; the two
    // never share a draft.
    return QStringList{HostClient(target.place.host.pairing).localScope(),
                       target.place.accountID,
                       target.repository,
                       target.login,
                       target.branch,
                       target.number ? QString::number(*target.number) : QStringLiteral("create")}
        .join(u'\n');
}

bool canSubmit(const QString &title, const QString &body, const QString &base, bool reviews, bool busy,
               bool needsHeadCheck)
{
    if (busy || needsHeadCheck || body.trimmed().isEmpty())
        return false;
    // Only a new pull request needs a title and a target branch. With title "  " and body "x",
    // reviews false gives false and reviews true gives true.
    if (!reviews && (title.trimmed().isEmpty() || base.isEmpty()))
        return false;
    return true;
}

QString confirmationMessage(const GithubWriteTarget &target, const QString &base, const QString &event)
{
    const QString who = u'@' + target.login + QStringLiteral(" · ") + target.repository;
    // A review shows its number and event, e.g. "PR #12 · APPROVE". A new pull request shows
    // branch and base, e.g. "feature → main".
    const QString what = target.number ? QStringLiteral("PR #") + QString::number(*target.number) +
                                             QStringLiteral(" · ") + event
                                       : target.branch + QStringLiteral(" → ") + base;
    return who + u'\n' + what;
}

} // namespace githubwrite

GithubWriteForm::GithubWriteForm(GithubWriteTarget target, GithubRequests requests, QObject *parent)
    : QObject(parent), m_target(std::move(target)), m_requests(std::move(requests)), m_base(m_target.base)
{}

bool GithubWriteForm::canSubmit() const
{
    // Once the host has taken a submission, the form never offers to send again, whatever the
    // texts are.
    return !m_submitted &&
           githubwrite::canSubmit(m_title, m_body, m_base, m_target.reviews(), m_busy, m_needsHeadCheck);
}

QString GithubWriteForm::confirmationMessage() const
{
    return githubwrite::confirmationMessage(m_target, m_base, m_event);
}

GithubDraft GithubWriteForm::draft() const
{
    // The current head goes into the draft so that a later restore can tell whether the text was
    // written against another commit.
    return GithubDraft{m_title, m_body, m_base, m_event, m_target.head, m_request};
}

void GithubWriteForm::restore()
{
    // Runs once per form; a second call would overwrite what the user has typed since with the
    // stored text.
    if (m_loaded)
        return;
    const std::optional<GithubDraft> saved =
        LocalRecords::read<GithubDraft>(githubwrite::draftGroup, githubwrite::draftKey(m_target));
    if (saved) {
        m_title = saved->title;
        m_body = saved->text;
        m_base = saved->base;
        m_event = saved->event;
        m_request = saved->request;
        // Text written against another commit is sent only after the user
        // has looked at the current one.
        m_needsHeadCheck = saved->head != m_target.head;
    }
    // Set even when nothing was stored, so that the first edit of a fresh form starts saving.
    m_loaded = true;
    emit changed();
}

void GithubWriteForm::edited()
{
    // Nothing is saved before the restore, after a submission, or while the
    // stored draft still waits for its head check.
    if (m_loaded && !m_submitted && !m_needsHeadCheck) {
        try {
            // A failed save is dropped. The edit stays in memory and changed is still emitted.
            LocalRecords::save(draft(), githubwrite::draftGroup, githubwrite::draftKey(m_target));
        } catch (const std::exception &) {
        }
    }
    emit changed();
}

void GithubWriteForm::setTitle(const QString &title)
{
    // An unchanged value neither writes the record nor emits changed; the other setters follow the
    // same pattern.
    if (title == m_title)
        return;
    m_title = title;
    edited();
}

void GithubWriteForm::setBodyText(const QString &text)
{
    if (text == m_body)
        return;
    m_body = text;
    edited();
}

void GithubWriteForm::setBase(const QString &base)
{
    if (base == m_base)
        return;
    m_base = base;
    edited();
}

void GithubWriteForm::setEvent(const QString &event)
{
    if (event == m_event)
        return;
    m_event = event;
    edited();
}

void GithubWriteForm::confirmHead()
{
    m_needsHeadCheck = false;
    // The restored identifier belonged to the text written against the old head. A fresh one keeps
    // the coming send from being answered as that earlier request.
    m_request = QUuid::createUuid();
    edited();
}

QCoro::Task<> GithubWriteForm::submit()
{
    if (m_busy || m_submitted)
        co_return;
    // One operation per send: finish on a reply, fail on a thrown error.
    const HapticOperation operation(QString(), true);
    m_busy = true;
    emit changed();
    // The form may be destroyed during the co_await; after the wait, it is touched only if self is
    // still set.
    QPointer<GithubWriteForm> self(this);
    // Built from the fields before the wait, so edits made while busy do not change what is sent.
    GithubWriteRequest write{
        m_request, m_target.branch, m_target.repository, m_target.login, m_target.head, m_body, m_title,
        m_base,    m_event,         m_target.number};
    try {
        const std::optional<GithubResult> result =
            co_await m_requests.write(m_target.place, std::move(write));
        if (!self)
            co_return;
        // Any reply the host accepted ends the form, a null one too: its
        // request identifier is spent, and text sent again under it would
        // only get the host's earlier answer.
        m_submitted = true;
        m_resultURL = result ? std::optional<QString>(result->url) : std::nullopt;
        m_error.reset();
        operation.finish();
        // The draft goes once the host has replied, so reopening the same target starts empty.
        LocalRecords::remove(githubwrite::draftGroup, githubwrite::draftKey(m_target));
        m_busy = false;
        emit changed();
        emit completed();
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        // m_submitted stays false and m_request is kept, so a retry goes out under the same
        // identifier.
        m_error = errorDescription(std::current_exception());
        operation.fail(std::current_exception());
    }
    // Reached only from the catch; the success path returned above.
    m_busy = false;
    emit changed();
}
