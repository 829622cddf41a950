#include "host-client/HostClient.h"
#include "host-client/ReceiptSupport.h"
#include "model/AccountUsage.h"
#include "model/HostInfo.h"
#include "model/SessionIndex.h"


// Texts made outside the coroutines (GCC cannot take string literals
// into a coroutine frame here).
namespace texts {
QString updateHost()
{
    return L("请更新并重启此主机上的 Razedu CLI 服务");
}
QString askPairingCode()
{
    return L("请输入 远程主机终端显示的配对口令");
}
} // namespace texts

namespace {
const QString kClient = QString::fromUtf8("client");
const QString kIos = QString::fromUtf8("ios"); // the host knows this client by that name
} // namespace

namespace {
// What the bootstrap makes of the reply (a coroutine without braced lists,
// which GCC cannot keep across a suspension).
QCoro::Task<HostInfo> checkedBootstrap(HostClient client, QCoro::Task<HostReply> pending)
{
    const HostReply reply = co_await std::move(pending);
    HostInfo info = HostClient::decodeReply<HostInfo>(reply.body);
    if (!info.accounts)
        throw HostError(texts::askPairingCode());
    if (!info.currentAccountId)
        throw HostError(texts::updateHost());
    // A relayed host's LAN candidates reached the LAN router with the reply
    // (HostClient::request).
    ReceiptSupport::record(client.localScope(), info.protocol);
    co_return info;
}

template <class T>
QCoro::Task<T> decoded(QCoro::Task<HostReply> pending)
{
    const HostReply reply = co_await std::move(pending);
    co_return HostClient::decodeReply<T>(reply.body);
}

HostClient::Options withQuery(Query query)
{
    HostClient::Options options;
    options.query = std::move(query);
    return options;
}
} // namespace

QCoro::Task<HostInfo> HostClient::bootstrap(bool includeDisabled) const
{
    Query query{{kClient, kIos}};
    if (includeDisabled)
        query.append({QStringLiteral("includeDisabled"), QStringLiteral("1")});
    return checkedBootstrap(*this, request({QStringLiteral("bootstrap")}, withQuery(query)));
}

QCoro::Task<AccountUsage> HostClient::usage(QString account) const
{
    return decoded<AccountUsage>(request({QStringLiteral("bootstrap")},
                                         withQuery({{kClient, kIos},
                                                    {QStringLiteral("account"), account},
                                                    {QStringLiteral("usage"), QStringLiteral("1")}})));
}

QCoro::Task<DirectoryListing> HostClient::directories(std::optional<QString> at, bool startAtHome) const
{
    Query query;
    if (at)
        query.append({QStringLiteral("path"), *at});
    else if (startAtHome)
        query.append({QStringLiteral("start"), QStringLiteral("home")});
    return decoded<DirectoryListing>(request({QStringLiteral("directories")}, withQuery(query)));
}
