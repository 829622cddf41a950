/*
 * Pure decision functions behind the conversation screen's send, stop and retry, working only on
 * plain values and optional model objects and keeping no state of their own. A send is gated
 * first, may then join a running job with a chosen delivery, and is shaped into a prompt text and
 * a PromptJob for the outbox. After a failure, a resend is found from the job's retry record or
 * the transcript, and restore merges a returned prompt back into the composer without overwriting
 * what was typed since.
 */
#include "conversation/core/ConversationSendRules.h"

#include "text/Dates.h"
#include "text/Localization.h"

namespace conversationsend {

bool canSend(const SendCheck &check)
{
    if (check.archived || check.startingPlaceholder || check.busy || check.picking)
        return false;
    // With an editor session the in-flight check is skipped, so another message can be sent while
    // one is still in the outbox.
    if (!check.hasEditor && check.outboxSending)
        return false;
    // A whitespace-only draft counts as empty, but attachments alone are enough to send.
    if (check.draft.trimmed().isEmpty() && check.attachments == 0)
        return false;
    // A desktop conversation depends only on being live; the account and host checks below never
    // apply to it.
    if (check.desktop)
        return check.liveDesktop;
    return check.hasAccount && check.accountSignedIn && check.hasHostInfo && check.cliInstalled;
}

bool sendsIntoRun(bool hasEditor, bool desktop, const std::optional<Job> &latestJob)
{
    return !hasEditor && !desktop && latestJob && latestJob->running();
}

std::optional<QString> delivery(const std::optional<QString> &asked, bool intoRun, const QString &preference)
{
    if (!intoRun)
        return std::nullopt;
    if (asked)
        return asked;
    // Any preference other than exactly "interject", including an empty one, falls back to
    // "queue".
    return preference == u"interject" ? QStringLiteral("interject") : QStringLiteral("queue");
}

QString promptText(const QString &text, const std::optional<QString> &quote)
{
    if (!quote)
        return text;
    // Quote "a\nb" with text "hi" gives the label, then "\n> a\n> b\n\nhi"; an empty quote still
    // yields one "> " line.
    QStringList lines = quote->split(u'\n');
    for (QString &line : lines)
        line.prepend(QStringLiteral("> "));
    return L("引用内容：") + u'\n' + lines.join(u'\n') + QStringLiteral("\n\n") + text;
}

PromptJob promptJob(const PromptRecord &record)
{
    PromptJob job;
    job.accountId = record.accountId;
    job.sessionId = record.sessionId;
    job.prompt = record.prompt;
    job.permissionMode = record.permissionMode;
    job.requestId = record.requestId;
    job.attachments = record.uploaded;
    job.liveDesktop = record.desktop;
    // The model selection is copied only without an editor session; otherwise the job's field is
    // left as constructed.
    if (!record.hasEditor)
        job.selection = record.selection;
    job.delivery = record.delivery;
    return job;
}

QJsonObject jobRecord(const PromptRecord &record)
{
    return promptJob(record).toJson();
}

std::optional<RetryMessage> retryMessage(const std::optional<Job> &latestJob,
                                         const std::optional<Transcript> &transcript)
{
    if (!latestJob || !latestJob->failed())
        return std::nullopt;
    // A retry record on the job wins over the transcript, and an empty record gives nothing rather
    // than falling back to the transcript.
    if (latestJob->retry) {
        const Job::Retry &retry = *latestJob->retry;
        if (retry.prompt.isEmpty() && retry.attachments.isEmpty())
            return std::nullopt;
        return RetryMessage{retry.prompt, retry.attachments};
    }
    if (!transcript)
        return std::nullopt;
    const Transcript::Turn *last = nullptr;
    // Walks backwards so the newest user turn is found first.
    for (auto it = transcript->turns.crbegin(); it != transcript->turns.crend(); ++it)
        if (it->role == u"user") {
            last = &*it;
            break;
        }
    if (!last)
        return std::nullopt;
    const std::optional<QDateTime> written = parseHostDate(last->timestamp);
    const std::optional<QDateTime> started = parseHostDate(latestJob->startedAt);
    if (!written || !started)
        return std::nullopt;
    // A turn written more than 3 s before the job started is taken as belonging to an earlier
    // send: with a start at 10.0 s, a turn at 7.5 s passes and one at 6.9 s is rejected.
    if (*written < started->addMSecs(-3000))
        return std::nullopt;
    const QString prompt = last->text.trimmed();
    if (prompt.isEmpty())
        return std::nullopt;
    return RetryMessage{prompt, {}};
}

bool canRetry(bool archived, bool busy, const std::optional<RetryMessage> &retry, const QString &draft,
              int attachments)
{
    // Retry is offered only with an empty composer, so filling the draft for a retry never
    // overwrites typed text or files.
    return !archived && !busy && retry && draft.trimmed().isEmpty() && attachments == 0;
}

bool stopWanted(const Job &job, const std::optional<QString> &stoppingJobID)
{
    // Also true when no stop is under way, since an empty optional never equals an id.
    return job.running() && stoppingJobID != job.id;
}

Restored restore(const QString &currentDraft, const std::optional<QString> &currentQuote,
                 const QString &keptDraft, const QString &sentText, const std::optional<QString> &sentQuote)
{
    Restored out{currentDraft, currentQuote};
    // Only empty fields are filled, so anything typed after the send survives; for example, a
    // current draft "" with kept "" and sent "hi" gives "hi".
    if (currentDraft.isEmpty())
        out.draft = keptDraft.isEmpty() ? sentText : keptDraft;
    if (!currentQuote)
        out.quote = sentQuote;
    return out;
}

} // namespace conversationsend
