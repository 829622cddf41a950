#include "host-client/HostClientJobs.h"
#include "model/Conversation.h"
#include "model/DraftAttachment.h"
#include "model/TextCut.h"
#include "model/UnconfirmedHostError.h"
#include "platform/Clock.h"

// Texts made outside the coroutines (GCC cannot take string literals
// into a coroutine frame here).
namespace texts {
QString newConversation()
{
    return L("新对话");
}
} // namespace texts

HostClient::StartFailed HostClient::StartFailed::jobUnknown()
{
    return StartFailed(L("主机已找不到这条消息的任务，可以重试或撤回"), false);
}

namespace {
const QStringList kFailedStatuses{QString::fromUtf8("error"), QString::fromUtf8("exited"),
                                  QString::fromUtf8("stopped")};
constexpr int kFurtherPolls = 14;

// The job's own failure text; none when it ended without one.
std::optional<QString> ownFailure(const Job &job)
{
    if (job.error && !job.error->isEmpty())
        return *job.error;
    return std::nullopt;
}

// One poll or read of the job: the job, or none for a null reply or any
// failure but the host's word that it has no such job (StartFailed).
QCoro::Task<HostReply> jobRequest(const HostClient &client, const QString &id, std::optional<qint64> after)
{
    HostClient::Options options;
    if (after)
        options.query.append(QueryItem{QStringLiteral("after"), QString::number(*after)});
    QStringList path;
    path << QStringLiteral("jobs") << id;
    return client.request(path, options);
}

QCoro::Task<std::optional<Job>> readJob(HostClient client, QString id, std::optional<qint64> after)
{
    try {
        const HostReply reply = co_await jobRequest(client, id, after);
        if (reply.body.trimmed() == "null")
            co_return std::nullopt;
        co_return HostClient::decodeReply<JobResult>(reply.body).job;
    } catch (const HostError &error) {
        // Nothing more will come of a job the host does not know.
        if (error.isJobNotFound())
            throw HostClient::StartFailed::jobUnknown();
    } catch (...) {
        // A failed poll only uses up the budget.
    }
    co_return std::nullopt;
}
} // namespace

QCoro::Task<Conversation> HostClient::conversation(Sent sent, QString account, std::optional<QString> engine,
                                                   QString directory, QString message,
                                                   QList<DraftAttachment> files) const
{
    const HostClient client = *this;
    if (!sent.job)
        throw UnconfirmedHostError::notConfirmed();
    Job job = *sent.job;
    bool firstPoll = true;
    int polls = 0;
    for (;;) {
        if (job.sessionId) {
            Conversation made;
            made.id = *job.sessionId;
            made.accountId = account;
            if (!message.isEmpty())
                made.title = firstCharacters(message, 80);
            else if (!files.isEmpty())
                made.title = files.first().name;
            else
                made.title = texts::newConversation();
            made.projectKey = directory;
            made.cwd = directory;
            made.engine = engine;
            made.userTurns = 0;
            co_return made;
        }
        const bool running = job.status == u"running";
        bool mayPoll = false;
        if (running) {
            if (firstPoll) {
                firstPoll = false;
                mayPoll = true;
            } else if (polls < kFurtherPolls) {
                ++polls;
                mayPoll = true;
            }
        }
        if (!mayPoll) {
            // Without a failure of its own the job took the prompt and named
            // no conversation.
            const std::optional<QString> failure = ownFailure(job);
            const UnconfirmedHostError noSession = UnconfirmedHostError::noSessionReturned();
            if (kFailedStatuses.contains(job.status))
                throw StartFailed(failure.value_or(noSession.message()), !failure);
            if (failure)
                throw HostError(*failure);
            throw noSession;
        }
        if (auto waited = co_await readJob(client, job.id, job.revision.value_or(0))) {
            job = std::move(*waited);
            continue;
        }
        co_await Clock::shared().sleep(0.4);
        if (auto read = co_await readJob(client, job.id, std::nullopt))
            job = std::move(*read);
    }
}
