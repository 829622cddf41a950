#pragma once

#include "github/core/GithubRecords.h"
#include "host-client/HostClient.h"
#include "model/SavedHost.h"

#include <QJsonObject>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// Where every `github` request is made for: the host owning the folder, the
// CLI account the work runs under, the project folder and, for a folder that
// is not itself a repository, the repository chosen inside it.
struct GithubPlace
{
    SavedHost host;
    QString accountID;
    QString directory;
    std::optional<QString> repo;
};

// What the write form sends to create a draft pull request (no number) or
// to review one (a number).
struct GithubWriteRequest
{
    QUuid request;
    QString branch;
    QString repository;
    QString login;
    QString head;
    QString body;
    QString title;
    QString base;
    QString event;
    std::optional<qint64> number;
};

namespace githubrequests {
// account, cwd, action, then number (decimal) when given, then repo when the
// place has one: never an empty repo item.
Query query(const GithubPlace &place, const QString &action, std::optional<qint64> number = std::nullopt);
// The same without repo, whatever the place holds: the first overview step.
Query firstOverviewQuery(const GithubPlace &place);
// The preference key of the repository chosen in a folder: a plain join of
// "github.repo.", the host's address, "/", the account, "/" and the folder.
QString repoMemoryKey(const SavedHost &host, const QString &accountID, const QString &directory);
// "en" when the interface says "Copy" for 复制, "zh" for every other table.
QString reviewLanguage();
// A request identifier as sent: upper-case hexadecimal with hyphens.
QString requestText(const QUuid &request);
QJsonObject aiReviewBody(const GithubPlace &place, const QUuid &request, std::optional<qint64> number);
QJsonObject writeBody(const GithubPlace &place, const GithubWriteRequest &write);
} // namespace githubrequests

// The road of every `github` request: GET with a query or POST with a JSON
// body, answered with the reply body. The host's road (`onHost`) makes a
// fresh client from the host's pairing for each request, through `relay` for
// a relayed host, and never retries.
using GithubTransport = std::function<QCoro::Task<QByteArray>(SavedHost host, QString method, Query query,
                                                              std::optional<QJsonObject> json)>;

// The requests of the GitHub screens over one road. Bodies that do not
// decode fail like HostClient::fetch: "数据正在同步，请稍候再试".
class GithubRequests final
{
public:
    explicit GithubRequests(GithubTransport transport = onHost(nullptr)) : m_transport(std::move(transport)) {}
    static GithubTransport onHost(std::shared_ptr<RelayTransport> relay);

    QCoro::Task<GithubOverviewReply> overview(GithubPlace place) const;
    // The overview of the chosen repository (place.repo set); null: none.
    QCoro::Task<std::optional<GithubOverview>> chosenOverview(GithubPlace place) const;
    // The overview as the pull request screen asks for it.
    QCoro::Task<GithubOverview> plainOverview(GithubPlace place) const;
    QCoro::Task<std::optional<GithubDiff>> diff(GithubPlace place) const;
    QCoro::Task<std::optional<GithubPull>> pull(GithubPlace place, qint64 number) const;
    QCoro::Task<std::optional<GithubDiff>> pullDiff(GithubPlace place, qint64 number) const;
    // Throws HostError "主机未确认消息" for a job the host names no session of.
    QCoro::Task<Job> aiReview(GithubPlace place, QUuid request, std::optional<qint64> number) const;
    QCoro::Task<std::optional<GithubResult>> write(GithubPlace place, GithubWriteRequest write) const;

private:
    QCoro::Task<QByteArray> get(const GithubPlace &place, Query query) const;
    QCoro::Task<QByteArray> post(const GithubPlace &place, QJsonObject body) const;
    GithubTransport m_transport;
};
