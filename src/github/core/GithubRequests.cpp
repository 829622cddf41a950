/*
 * Builds and sends the github requests of the GitHub screens. The githubrequests helpers turn a
 * GithubPlace into a GET query or a POST JSON body. GithubRequests::get and post hand these, with
 * the host, to the stored GithubTransport, and each public request decodes the reply body into a
 * record. Nullable replies go through githubNullableReply, which turns a decoding failure into a
 * HostError, while overview, plainOverview and aiReview decode through HostClient::decodeReply.
 * onHost supplies the default transport, which builds a new HostClient per call.
 */
#include "github/core/GithubRequests.h"

#include "text/Localization.h"

namespace githubrequests {

Query query(const GithubPlace &place, const QString &action, std::optional<qint64> number)
{
    // This relies on action being the last item of firstOverviewQuery, which is overwritten here.
    // Place {account "a", directory "/p", repo "r"} with action "pull" and number 7 gives
    // account=a, cwd=/p, action=pull, number=7, repo=r.
    Query items = firstOverviewQuery(place);
    items.last().value = action;
    if (number)
        items.append({QStringLiteral("number"), QString::number(*number)});
    if (place.repo)
        items.append({QStringLiteral("repo"), *place.repo});
    return items;
}

Query firstOverviewQuery(const GithubPlace &place)
{
    return Query{{QStringLiteral("account"), place.accountID},
                 {QStringLiteral("cwd"), place.directory},
                 {QStringLiteral("action"), QStringLiteral("overview")}};
}

QString repoMemoryKey(const SavedHost &host, const QString &accountID, const QString &directory)
{
    // No separator is escaped, so a slash inside the account or folder is joined as is: folder
    // /home/p gives github.repo.<id>/acc//home/p.
    return QStringLiteral("github.repo.") + host.id() + u'/' + accountID + u'/' + directory;
}

QString reviewLanguage()
{
    // Decided by the active localization table, not by a setting: only a table that renders that
    // entry as "Copy" gives "en".
    return L("复制") == u"Copy" ? QStringLiteral("en") : QStringLiteral("zh");
}

QString requestText(const QUuid &request)
{
    return request.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject aiReviewBody(const GithubPlace &place, const QUuid &request, std::optional<qint64> number)
{
    QJsonObject body{
        {QStringLiteral("account"), place.accountID},
        {QStringLiteral("cwd"), place.directory},
        {QStringLiteral("action"), QStringLiteral("ai-review")},
        {QStringLiteral("requestId"), requestText(request)},
        {QStringLiteral("language"), reviewLanguage()},
    };
    // number goes in as a JSON number here, unlike the decimal text in the GET query.
    if (number)
        body.insert(QStringLiteral("number"), *number);
    if (place.repo)
        body.insert(QStringLiteral("repo"), *place.repo);
    return body;
}

QJsonObject writeBody(const GithubPlace &place, const GithubWriteRequest &write)
{
    // Texts go as typed: the host sees exactly what the confirmation showed.
    QJsonObject body{
        {QStringLiteral("account"), place.accountID},
        {QStringLiteral("cwd"), place.directory},
        {QStringLiteral("action"), write.number ? QStringLiteral("review") : QStringLiteral("create")},
        {QStringLiteral("requestId"), requestText(write.request)},
        {QStringLiteral("expectedBranch"), write.branch},
        {QStringLiteral("expectedRepository"), write.repository},
        {QStringLiteral("expectedLogin"), write.login},
        {QStringLiteral("expectedHead"), write.head},
        {QStringLiteral("body"), write.body},
        {QStringLiteral("title"), write.title},
        {QStringLiteral("base"), write.base},
        {QStringLiteral("event"), write.event},
    };
    // The action above was chosen from the same number: present means a review of that pull
    // request, absent means create.
    if (write.number)
        body.insert(QStringLiteral("number"), *write.number);
    if (place.repo)
        body.insert(QStringLiteral("repo"), *place.repo);
    return body;
}

} // namespace githubrequests

namespace {
// A reply that may be JSON null, failing like HostClient::decodeReply.
template <class T> std::optional<T> githubNullableReply(const QByteArray &body)
{
    // Only DecodingError is translated into the localized retry HostError; any other exception
    // from decoding passes through. A body that is null after trimming yields none.
    try {
        return decodeOptionalJson<T>(body);
    } catch (const DecodingError &) {
        throw HostError(L("数据正在同步，请稍候再试"), true);
    }
}
} // namespace

namespace {
// One request on a fresh client made from the host's pairing and `relay`.
QCoro::Task<QByteArray> githubHostRequest(std::shared_ptr<RelayTransport> relay, SavedHost host, QString method,
                                          Query query, std::optional<QJsonObject> json)
{
    // All arguments are taken by value because the coroutine outlives its caller's frame;
    // references would dangle after the suspension at co_await.
    HostClient::Options options;
    options.method = std::move(method);
    options.query = std::move(query);
    options.json = std::move(json);
    const QStringList path{QStringLiteral("github")};
    // A new HostClient is built from the pairing for this request alone, and only the reply's body
    // is passed on.
    const HostReply reply = co_await HostClient(host.pairing, std::move(relay)).request(path, std::move(options));
    co_return reply.body;
}
} // namespace

GithubTransport GithubRequests::onHost(std::shared_ptr<RelayTransport> relay)
{
    // The relay is moved into the lambda and copied into each request, so every request made
    // through this transport shares it; a null relay is passed on as given.
    return [relay = std::move(relay)](SavedHost host, QString method, Query query,
                                      std::optional<QJsonObject> json) {
        return githubHostRequest(relay, std::move(host), std::move(method), std::move(query), std::move(json));
    };
}

QCoro::Task<QByteArray> GithubRequests::get(const GithubPlace &place, Query query) const
{
    const QString method = QStringLiteral("GET");
    co_return co_await m_transport(place.host, method, std::move(query), std::nullopt);
}

QCoro::Task<QByteArray> GithubRequests::post(const GithubPlace &place, QJsonObject body) const
{
    const QString method = QStringLiteral("POST");
    co_return co_await m_transport(place.host, method, Query{}, std::move(body));
}

QCoro::Task<GithubOverviewReply> GithubRequests::overview(GithubPlace place) const
{
    Query query = githubrequests::firstOverviewQuery(place);
    const QByteArray body = co_await get(place, std::move(query));
    // Uses the query without repo even when the place has one, so the request names only the
    // folder.
    co_return HostClient::decodeReply<GithubOverviewReply>(body);
}

QCoro::Task<std::optional<GithubOverview>> GithubRequests::chosenOverview(GithubPlace place) const
{
    Query query = githubrequests::query(place, QStringLiteral("overview"));
    const QByteArray body = co_await get(place, std::move(query));
    co_return githubNullableReply<GithubOverview>(body);
}

QCoro::Task<GithubOverview> GithubRequests::plainOverview(GithubPlace place) const
{
    Query query = githubrequests::query(place, QStringLiteral("overview"));
    const QByteArray body = co_await get(place, std::move(query));
    // Decoded without null handling, so a null body is not mapped to none here as it is in
    // chosenOverview.
    co_return HostClient::decodeReply<GithubOverview>(body);
}

QCoro::Task<std::optional<GithubDiff>> GithubRequests::diff(GithubPlace place) const
{
    Query query = githubrequests::query(place, QStringLiteral("diff"));
    const QByteArray body = co_await get(place, std::move(query));
    co_return githubNullableReply<GithubDiff>(body);
}

QCoro::Task<std::optional<GithubPull>> GithubRequests::pull(GithubPlace place, qint64 number) const
{
    Query query = githubrequests::query(place, QStringLiteral("pull"), number);
    const QByteArray body = co_await get(place, std::move(query));
    co_return githubNullableReply<GithubPull>(body);
}

QCoro::Task<std::optional<GithubDiff>> GithubRequests::pullDiff(GithubPlace place, qint64 number) const
{
    Query query = githubrequests::query(place, QStringLiteral("pull-diff"), number);
    const QByteArray body = co_await get(place, std::move(query));
    co_return githubNullableReply<GithubDiff>(body);
}

QCoro::Task<Job> GithubRequests::aiReview(GithubPlace place, QUuid request,
                                          std::optional<qint64> number) const
{
    QJsonObject json = githubrequests::aiReviewBody(place, request, number);
    const QByteArray body = co_await post(place, std::move(json));
    GithubJob reply = HostClient::decodeReply<GithubJob>(body);
    // GithubReviewStart dereferences sessionId after a success, so a job without one is refused
    // here.
    if (!reply.job.sessionId)
        throw HostError(L("主机未确认消息"));
    co_return reply.job;
}

QCoro::Task<std::optional<GithubResult>> GithubRequests::write(GithubPlace place,
                                                               GithubWriteRequest write) const
{
    QJsonObject json = githubrequests::writeBody(place, write);
    const QByteArray body = co_await post(place, std::move(json));
    co_return githubNullableReply<GithubResult>(body);
}
