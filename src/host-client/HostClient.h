#pragma once

#include "host-client/HostReply.h"
#include "model/HostError.h"
#include "model/Pairing.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
struct Account;
struct AccountUsage;
struct AcceptanceCard;
struct AcceptanceDiff;
struct ReadingResource;
struct ResourceInfo;
struct DirectoryListing;
struct DraftAttachment;
struct HostInfo;
struct Job;
struct JobsResult;
struct ModelSelection;
struct QueuedMessage;
struct QueueResult;
struct SendNowResult;
struct Transcript;
class LineStream;
class QFileDevice;
class QNetworkAccessManager;
class RelayTransport;
struct Conversation;
struct FocusActionResult;
struct FocusInbox;
struct FocusInboxItem;
struct AutomationOverview;
struct AutomationRun;
struct ScheduledTask;
struct ModelServiceListing;
struct ModelServiceProbe;
struct ModelService;

struct QueryItem
{
    QString name;
    std::optional<QString> value;
    bool operator==(const QueryItem &) const = default;
};
using Query = QList<QueryItem>;

// How `HostClient::request` sends one request.
struct HostRequestOptions
{
    QString method = QStringLiteral("GET");
    Query query;
    std::optional<QJsonObject> json;
    std::optional<QByteArray> etag;          // sent as If-None-Match
    std::optional<QString> upload;           // local file sent as the body
    std::optional<QByteArray> raw;           // bytes sent as the body
    QSet<int> acceptStatus;                  // statuses returned instead of failing
    std::shared_ptr<CancelToken> cancel;     // stops further attempts and aborts the one in flight
    // A successful reply's body is written here as it arrives instead of
    // being held (the reply's body stays empty), so a big file costs no more
    // memory than one chunk; another attempt starts the file again.
    std::shared_ptr<QFileDevice> saveTo;
};

// The one way to a host's API: a small value holding the pairing of one host
// and, for a host reached through the relay, the application's relay
// transport (routes, LAN router, prober). Build one whenever it is needed,
// with the transport handed down from the application; a relayed request
// made without one fails with RelayTransport::missing(). The process-wide
// state (the HTTP session, the registry of hosts without a job-event stream)
// lives behind static members.
class HostClient
{
public:
    enum class RequestKind { send, lookup, control, poll, read, transfer, other };

    using Options = HostRequestOptions;

    // `timeoutScale` multiplies every time-out of the client's requests and
    // streams: a client that must give up sooner than a person would wait
    // (a probe, a test of the time-outs) takes less than 1.
    explicit HostClient(Pairing pairing, double timeoutScale = 1.0)
        : m_pairing(std::move(pairing)), m_timeoutScale(timeoutScale)
    {}
    HostClient(Pairing pairing, std::shared_ptr<RelayTransport> relay, double timeoutScale = 1.0)
        : m_pairing(std::move(pairing)), m_relay(std::move(relay)), m_timeoutScale(timeoutScale)
    {}

    const Pairing &pairing() const noexcept { return m_pairing; }
    // The relay transport this client's sealed requests go through; none for
    // a client of a directly reached host that was handed none.
    const std::shared_ptr<RelayTransport> &relay() const noexcept { return m_relay; }

    static constexpr double streamTimeout = 25;
    static constexpr qint64 partSize = 1'048'576;

    // The HTTP session every client shares: no cache, no cookies, redirects
    // never followed. Lives on the main thread for the life of the process.
    static QNetworkAccessManager *transport();

    static std::optional<double> timeout(RequestKind kind);
    static std::optional<QString> metric(RequestKind kind);
    // The time-out a request of this kind gets through the sealed exchange.
    static double sealedTimeout(RequestKind kind);
    static RequestKind kind(const QStringList &path, const QString &method, const Query &query, bool upload);
    // The category a request is recorded under in the request metrics.
    static QString metricsCategory(RequestKind kind, const QStringList &path);

    // `<address>/api/<path...>?<query>`. Each path component is one segment:
    // "/" inside it is percent-encoded, and ".", ".." or an empty component
    // are refused, so that no identifier can address another endpoint.
    QUrl endpoint(const QStringList &path, const Query &query = {}) const;

    // Sends one request and returns a reply whose status is 2xx, 304 or in
    // `acceptStatus`; throws HostError for other statuses and unreadable
    // replies, and passes transport, relay and file errors through unchanged.
    QCoro::Task<HostReply> request(QStringList path, Options options = {}) const;

    // `request`, then the body decoded as T. A body that does not decode
    // becomes the temporarily-unreachable "数据正在同步，请稍候再试".
    template <class T>
    QCoro::Task<T> fetch(QStringList path, QString method = QStringLiteral("GET"), Query query = {},
                         std::optional<QJsonObject> json = std::nullopt) const
    {
        Options options;
        options.method = std::move(method);
        options.query = std::move(query);
        options.json = std::move(json);
        const HostReply reply = co_await request(std::move(path), std::move(options));
        co_return decodeReply<T>(reply.body);
    }

    template <class T>
    static T decodeReply(const QByteArray &body)
    {
        try {
            return decodeJson<T>(body);
        } catch (const DecodingError &) {
            throw HostError(L("数据正在同步，请稍候再试"), true);
        }
    }

    // The key of the host this client talks to: SHA-256 (hex) of the address,
    // a line feed and the token.
    QString localScope() const;

    bool jobEventsUnsupported() const;
    void markJobEventsUnsupported() const;

    // Maps a failing status to the HostError the user sees. `refusalBody` is
    // the reply body, which may carry {"error": "..."}.
    static HostError errorForStatus(const QStringList &path, int status, const QByteArray &refusalBody);
    static bool isTransientStatus(int status);
    // Whether a failed attempt may be followed by another: the six connection
    // failures and relay hostOffline/busy always, a time-out and relay
    // rejected only after the first attempt.
    static bool isTransientFailure(const std::exception_ptr &error, int attempt);

    // Opens the connection to the relay server a relayed host is about to
    // be reached through, so that the next request does not pay for the
    // set-up; nothing for a host reached directly. Returns at once and never
    // reports a failure.
    void preconnect() const;

    double timeoutScale() const noexcept { return m_timeoutScale; }

    // ---- streams (host-client/LineStream.h)
    // The lines of a newline-delimited streaming endpoint, read as they come:
    // directly, or through the sealed route for a relayed pairing. Returns at
    // once; every failure, a bad URL included, ends the stream.
    std::unique_ptr<LineStream> lines(const QStringList &path, const Query &query = {}) const;
    // The event stream of a job (`jobs/<id>/events`) with optional resume
    // items; a host that answers it with 404 is marked as one without it.
    std::unique_ptr<LineStream> jobEventLines(const QString &jobId, const Query &resume = {}) const;

    // ---- attachments (host-client/DraftAttachment.h)
    // Puts every file on the host under its identifier, whole or in parts
    // resumed from where the host stands; returns the identifiers in order.
    QCoro::Task<QStringList> upload(QList<DraftAttachment> files, QString account, bool checkExisting) const;
    // The size of a local file, 0 when it cannot be read.
    static qint64 fileSize(const QString &path);

    // ---- jobs, queue and prompts (host-client/HostClientJobs.h)
    struct Sent;
    class StartFailed;
    // Posts a prompt job with "inline" set; the reply tells how the host took it.
    QCoro::Task<Sent> sendInline(QJsonObject body) const;
    QCoro::Task<JobsResult> activity(Conversation conversation) const;
    QCoro::Task<QList<Job>> jobs(QString account) const;
    QCoro::Task<Job> start(QJsonObject body) const;
    QCoro::Task<Job> startHostSignIn(QString account) const;
    QCoro::Task<Job> job(QString id) const;
    QCoro::Task<> stop(Job job) const;
    QCoro::Task<> reopenHostSignIn(Job job) const;
    // ---- this computer's CLI accounts (host-client/HostClientLocalAccounts.cpp)
    // The host's login jobs (GET jobs?kind=login), only those of kind "login".
    QCoro::Task<QList<Job>> loginJobs() const;
    // Creates a CLI account; returns the account the host made.
    QCoro::Task<Account> addAccount(QString label, QString engine) const;
    // Switches an account off or on. A reply of "ok": false throws: the
    // host did not change it.
    QCoro::Task<> setAccountDisabled(QString id, bool disabled) const;
    QCoro::Task<QList<QueuedMessage>> removeQueued(Conversation conversation, QString id) const;
    QCoro::Task<QueueResult> resumeQueue(Conversation conversation) const;
    QCoro::Task<SendNowResult> sendQueuedNow(Conversation conversation, QString id, bool stops,
                                             std::optional<Job> during) const;
    // The resume items of a job's event stream for the job held.
    static Query jobEventsQuery(const std::optional<Job> &held);

    // ---- conversation start
    // Follows the job a first prompt was posted as (through the outbox)
    // until the host names the session. Throws StartFailed when the job
    // ended without a session or the host no longer knows it, HostError
    // otherwise.
    QCoro::Task<Conversation> conversation(Sent sent, QString account, std::optional<QString> engine,
                                           QString directory, QString message, QList<DraftAttachment> files) const;

    // ---- bootstrap, usage, folders
    QCoro::Task<HostInfo> bootstrap(bool includeDisabled = false) const;
    QCoro::Task<AccountUsage> usage(QString account) const;
    QCoro::Task<DirectoryListing> directories(std::optional<QString> at, bool startAtHome) const;

    // ---- transcript (host-client/HostClientTranscript.h)
    struct TranscriptFetch;
    // None when the host answers 304 for `etag`; otherwise the whole
    // transcript (a delta merged onto `base`), its JSON and the reply's tag.
    QCoro::Task<std::optional<TranscriptFetch>> transcript(Conversation conversation, std::optional<QString> etag,
                                                           std::optional<Transcript> base) const;
    // The key of a conversation's cached transcript.
    QString cacheKey(const Conversation &conversation) const;

    // Focus inbox (union-focus); the types are in host-client/HostClientFocus.h.
    struct FocusSnapshot;
    // The preference "qarn.inboxOldHost": ask the host for its older inbox model.
    static bool inboxOldHost();
    // None when the host answers 304 for `etag`: the inbox held is current.
    QCoro::Task<std::optional<FocusSnapshot>> focusInbox(std::optional<QString> etag) const;
    QCoro::Task<FocusInbox> focusInboxFresh() const;
    QCoro::Task<> markFocus(QString action, const Conversation &session, QJsonObject fields = {}) const;
    QCoro::Task<FocusActionResult> markFocusAction(QString action, const FocusInboxItem &item,
                                                   QJsonObject fields = {}) const;

    // ---- acceptance evidence (host-client/HostClientAcceptance.cpp)
    // The evidence of the round of `job`, or of the newest round without one.
    QCoro::Task<AcceptanceCard> acceptance(Conversation conversation, std::optional<QString> job) const;
    // One changed file's diff of that round.
    QCoro::Task<AcceptanceDiff> acceptanceDiff(Conversation conversation, QString path,
                                               std::optional<QString> job) const;
    // account, session, then file when given, then job or latest=1.
    static Query acceptanceQuery(const Conversation &conversation, const std::optional<QString> &file,
                                 const std::optional<QString> &job);

    // ---- produced files (host-client/HostClientFiles.cpp)
    // The host is this computer, reached directly on 127.0.0.1:43117, so
    // host paths are paths of this file system.
    bool usesLocalFiles() const;
    QCoro::Task<ResourceInfo> resource(ReadingResource target, Conversation conversation) const;
    // A local path with the file's bytes: the host's own file for a local
    // host, otherwise a fresh copy under previewsFolder().
    // `cancel` stops a download: its partial copy goes and the task fails.
    QCoro::Task<QString> resourceFile(ResourceInfo info, Conversation conversation,
                                      std::shared_ptr<CancelToken> cancel = {}) const;
    static QString previewsFolder();
    // The name a downloaded copy is written under, or none when the host's
    // name could leave the copy's folder.
    static std::optional<QString> copyName(const QString &name);

    // ---- automations (host-client/HostClientAutomations.cpp; records in model/Automation.h)
    // The overview without the tasks the host marks deleted.
    QCoro::Task<AutomationOverview> automations() const;
    QCoro::Task<QList<AutomationRun>> automationRuns(QString id) const;
    // POST for a new task (no `id`), PATCH of the task otherwise; none when
    // the reply carries no task.
    QCoro::Task<std::optional<ScheduledTask>> saveAutomation(QJsonObject body,
                                                              std::optional<QString> id) const;
    QCoro::Task<std::optional<ScheduledTask>> setAutomation(QString id, bool enabled) const;
    QCoro::Task<> deleteAutomation(QString id) const;
    // The host starts one run per `requestID`, however often it is sent.
    QCoro::Task<> runAutomation(QString id, QString requestID) const;

    // ---- API model services (host-client/HostClientModelServices.cpp; records in model/ModelService.h)
    QCoro::Task<ModelServiceListing> modelServices() const;
    // A new service's key and address, or (with "service") a stored
    // service's models, read again by the host.
    QCoro::Task<ModelServiceProbe> probeModelService(QJsonObject body) const;
    QCoro::Task<ModelService> addModelService(QJsonObject body) const;
    // A change or removal the host answers with "ok": false throws: it did
    // not happen.
    QCoro::Task<> changeModelService(QString id, QJsonObject body) const;
    QCoro::Task<> setModelServiceDisabled(QString id, bool disabled) const;
    QCoro::Task<> removeModelService(QString id) const;

private:
    QCoro::Task<FocusActionResult> postFocusAction(QJsonObject body) const;

    Pairing m_pairing;
    std::shared_ptr<RelayTransport> m_relay;
    double m_timeoutScale = 1.0;
};
