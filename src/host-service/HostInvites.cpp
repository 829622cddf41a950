/*
 * Builds pairing links from a host's one-time invites and asks the host's pair endpoint to issue
 * invites, revoke a device or list paired devices. Each call makes a HostClient for the given
 * pairing; only pairedDevices passes a relay transport along. Transport and HTTP failures
 * propagate from the request; replies that decode but say nothing usable either throw HostError or
 * yield none.
 */
#include "host-service/HostInvites.h"

#include "host-client/HostClient.h"
#include "host-service/detail/HostRequests.h"
#include "model/HostError.h"
#include "text/Localization.h"

#include <QJsonObject>

namespace HostInvites {

std::optional<QUrl> inviteLink(const QString &relay, const QString &hostId, const QString &key,
                               const QString &invite)
{
    if (invite.isEmpty())
        return std::nullopt;
    // Query values keep the characters a URL query allows; "+" is always
    // escaped so that no reader takes it for a space.
    const QByteArray safe = "-._~!$'()*,;:@/?=";
    // Besides letters, digits and "-._~", only the listed characters stay literal; a key "a+b/c="
    // becomes "a%2Bb/c=".
    auto value = [&safe](const QString &text) { return QUrl::toPercentEncoding(text, safe); };
    const QByteArray query = "relay=" + value(relay) + "&id=" + value(hostId) + "&key=" + value(key);
    // The fragment additionally keeps "&" and "+", since nothing after "#" is split into query
    // pairs.
    const QByteArray fragment = QUrl::toPercentEncoding(invite, "-._~!$&'()*+,;=:@/?");
    // StrictMode parsing rejects a link with malformed encoding, which then yields none.
    const QUrl url = QUrl::fromEncoded("virurevor://pair?" + query + '#' + fragment, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QCoro::Task<Invite> issue(Pairing pairing, QString relay, QString hostId, QString key)
{
    const Query query = singleQuery("action", QStringLiteral("create"));
    const remote::Issued issued = co_await HostClient(std::move(pairing))
                                      .fetch<remote::Issued>(apiPath("pair"), QLatin1String("POST"), query);
    const auto link = inviteLink(relay, hostId, key, issued.invite);
    if (!link)
        throw HostError(L("主机没有返回可用的配对链接，请重试。"));
    // expiresAt is read as milliseconds since the epoch, in UTC.
    co_return Invite{*link, QDateTime::fromMSecsSinceEpoch(qint64(issued.expiresAt), Qt::UTC)};
}

QCoro::Task<> revoke(Pairing pairing, QString deviceId)
{
    HostRequestOptions options;
    options.method = QStringLiteral("DELETE");
    options.query = singleQuery("device", deviceId);
    const HostReply reply = co_await HostClient(std::move(pairing)).request(apiPath("pair"), options);
    const auto answer = decodeOptional<QJsonObject>(reply.body);
    // Only Boolean values are checked; a body that gives no object, or one with no false value,
    // counts as success.
    if (answer)
        for (auto it = answer->constBegin(); it != answer->constEnd(); ++it)
            if (it.value().isBool() && !it.value().toBool())
                throw HostError(L("主机没有移除这台设备，请稍后重试。"));
}

QCoro::Task<std::optional<QList<PairedDevice>>> pairedDevices(Pairing pairing,
                                                              std::shared_ptr<RelayTransport> relay)
{
    const HostReply reply =
        co_await HostClient(std::move(pairing), std::move(relay)).request(apiPath("pair"));
    // A body that does not decode as a list (such as null) yields none rather than an empty list.
    const auto listed = decodeOptional<remote::Listed>(reply.body);
    if (!listed)
        co_return std::nullopt;
    co_return listed->devices;
}

} // namespace HostInvites
