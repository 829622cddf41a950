#pragma once

#include "model/Job.h"
#include "model/ModelSelection.h"
#include "model/PromptJob.h"
#include "model/Transcript.h"

#include <QJsonObject>
#include <QStringList>
#include <optional>

// The send, stop and retry decisions of the conversation screen, without widgets
// or host calls.
namespace conversationsend {

// What `canSend` reads of the screen and the workspace.
struct SendCheck
{
    bool archived = false;
    bool startingPlaceholder = false; // the conversation is still being created
    bool busy = false;
    bool picking = false;
    bool hasEditor = false;
    bool outboxSending = false; // a message of this conversation is in flight
    QString draft;
    int attachments = 0;
    bool desktop = false;     // a conversation of the desktop application
    bool liveDesktop = false; // ... live there now
    bool hasAccount = false;
    bool accountSignedIn = false;
    bool hasHostInfo = false;
    bool cliInstalled = false;
};

// In order: not archived, not a starting placeholder, not busy or picking,
// no message in flight (skipped with an editor session), something to send;
// then a desktop conversation must be live, any other needs a signed-in
// account on a host that has the engine's CLI.
bool canSend(const SendCheck &check);

// A send joins a running round (and carries a delivery) only without an
// editor session, outside desktop conversations, while the latest job runs.
bool sendsIntoRun(bool hasEditor, bool desktop, const std::optional<Job> &latestJob);

// The delivery a send carries: the one asked for, else the running-send
// preference ("interject" or "queue"), while it goes into a run; else none.
std::optional<QString> delivery(const std::optional<QString> &asked, bool intoRun, const QString &preference);

// The prompt as sent: with a quote, "引用内容：", a line feed, each quote
// line prefixed "> ", two line feeds, then the text.
QString promptText(const QString &text, const std::optional<QString> &quote);

// Everything the job record of a prompt is built from.
struct PromptRecord
{
    QString accountId;
    QString sessionId;
    QString prompt;
    QString permissionMode; // raw value
    QString requestId;
    QStringList uploaded;
    bool desktop = false;
    bool hasEditor = false;
    std::optional<ModelSelection> selection;
    std::optional<QString> delivery;
};
// The prompt as the outbox takes it: the conversation's session, the
// uploaded files, the live desktop target for a desktop conversation, and
// the model selection only without an editor session.
PromptJob promptJob(const PromptRecord &record);
// The same as the body the host gets.
QJsonObject jobRecord(const PromptRecord &record);

// The prompt to send again after the latest job failed: the job's own retry
// record, else the last user turn when it was written no earlier than 3 s
// before the job started.
struct RetryMessage
{
    QString prompt;
    QStringList attachments;
    bool operator==(const RetryMessage &) const = default;
};
std::optional<RetryMessage> retryMessage(const std::optional<Job> &latestJob,
                                         const std::optional<Transcript> &transcript);
bool canRetry(bool archived, bool busy, const std::optional<RetryMessage> &retry, const QString &draft,
              int attachments);

// A stop is posted only for a running job that no stop is under way for.
bool stopWanted(const Job &job, const std::optional<QString> &stoppingJobID);

// Puts a prompt the outbox gave back into the composer: an empty draft gets
// the kept draft (or the sent text when that was empty); a missing quote
// gets the sent one.
struct Restored
{
    QString draft;
    std::optional<QString> quote;
};
Restored restore(const QString &currentDraft, const std::optional<QString> &currentQuote,
                 const QString &keptDraft, const QString &sentText, const std::optional<QString> &sentQuote);

} // namespace conversationsend
