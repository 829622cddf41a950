/*
 * Probes the loopback port for the local host server in two stages. First comes a GET on the
 * identity page, whose first bytes must contain our marker. Only after that is a facts request
 * made with a pairing token. get() is the single transport and turns Qt reply states into
 * NetworkError or HostError, while identityConfirmed() and portAnswers() reduce it to a yes or no.
 * look() makes one pass over the token candidates, and waitForOwnHost() repeats the own-token
 * check while the services change hands.
 */
#include "host-service/LocalHostFinder.h"

#include "host-client/NetworkError.h"
#include "host-service/HostRuntime.h"
#include "host-service/detail/LocalHostFacts.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "relay/NetworkErrors.h"
#include "text/Localization.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

LocalHostFinder::LocalHostFinder(QObject *parent)
    : QObject(parent), m_http(std::make_unique<QNetworkAccessManager>())
{
    // Loopback only, never through a proxy; redirects are answered, not
    // followed.
    m_http->setProxy(QNetworkProxy::NoProxy);
    // Set on the manager and again on each request in get(), so no request follows a redirect.
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

LocalHostFinder::~LocalHostFinder() = default;

QUrl LocalHostFinder::identityPage()
{
    QUrl url = HostRuntime::local();
    url.setPath(QLatin1String("/host"));
    return url;
}

QCoro::Task<QByteArray> LocalHostFinder::get(QUrl url, double timeout)
{
    QNetworkRequest request(url);
    // Each probe goes to the network and stores nothing, so a cached identity page can never
    // confirm a server that has gone.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Seconds become milliseconds: the probes' 3 gives 3000; fractions below a millisecond are cut
    // off.
    request.setTransferTimeout(int(timeout * 1000));
    // The reply is released with deleteLater on every exit, including the throws below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_http->get(request), [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came at all, only a transport error.
    if (status == 0) {
        // Nothing here cancels the request but its transfer time-out, which
        // Qt reports as a cancellation; every other error reads as anywhere.
        const QNetworkReply::NetworkError error = reply->error();
        throw NetworkError(error == QNetworkReply::OperationCanceledError ? NetworkError::Code::timedOut
                           : NetworkErrors::isConnectionLevel(error)
                               ? NetworkErrors::code(error)
                               : NetworkError::Code::cannotConnectToHost,
                           reply->errorString());
    }
    // Since redirects are not followed, a 301 or 302 ends here too and throws HostError like any
    // other non-200 status.
    if (status != 200)
        throw HostError(L("服务暂不可用"));
    co_return reply->readAll();
}

QCoro::Task<bool> LocalHostFinder::identityConfirmed()
{
    QByteArray page;
    try {
        page = co_await get(identityPage(), 3);
    } catch (...) {
        co_return false;
    }
    // Only the first 64 bytes are searched; a marker further into the page does not confirm it.
    co_return QString::fromUtf8(page.left(64)).contains(QLatin1String("Razedu CLI"));
}

QCoro::Task<bool> LocalHostFinder::portAnswers()
{
    try {
        co_await get(identityPage(), 3);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<LocalHostFinder::Found>> LocalHostFinder::accept(Pairing pairing)
{
    std::optional<LocalHostFacts> facts;
    try {
        facts = co_await fetchLocalHostFacts(pairing);
    } catch (...) {
        co_return std::nullopt;
    }
    // A token that is accepted but names no account counts as not found, and look() moves on to
    // the next candidate.
    if (!facts->accountName)
        co_return std::nullopt;
    co_return Found{std::move(pairing), *facts->accountName, facts->cliReady};
}

QCoro::Task<LocalHostFinder::Look> LocalHostFinder::look()
{
    const QStringList candidates = HostRuntime::tokenCandidates();
    // With no candidates nothing is sent, not even the identity probe.
    if (candidates.isEmpty())
        co_return Look{};
    // No token, not even the legacy one, goes to a server that does not
    // show our identity page.
    if (!co_await identityConfirmed())
        co_return Look{};
    // Candidates come in order, own token first, so when both tokens work the own host is the one
    // found.
    for (const QString &token : candidates) {
        const Pairing pairing(HostRuntime::local(), token);
        auto found = co_await accept(pairing);
        if (!found)
            continue;
        const auto own = HostRuntime::ownToken();
        const bool isOwn = own && *own == token;
        // The first token that gets an account name ends the search. A working token that is not
        // the own one, while the bundled service is installed, is reported as legacy so that the
        // caller can retire it; otherwise it is accepted as found.
        if (!isOwn && HostRuntime::bundledHostInstalled())
            co_return Look{std::nullopt, pairing};
        co_return Look{std::move(found), std::nullopt};
    }
    co_return Look{};
}

QCoro::Task<std::optional<LocalHostFinder::Found>> LocalHostFinder::waitForOwnHost()
{
    const auto own = HostRuntime::ownToken();
    if (!own)
        co_return std::nullopt;
    const Pairing pairing(HostRuntime::local(), *own);
    QPointer<LocalHostFinder> self(this);
    // Twenty attempts half a second apart is at least ten seconds, more when the identity probes
    // wait up to their three-second limit.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The port may be taken by anything while the services change hands:
        // the own token goes only to a server that shows our identity page.
        const bool ours = co_await identityConfirmed();
        // Each await may outlive the finder, so the guarded pointer is checked after each one.
        if (!self)
            co_return std::nullopt;
        // When the identity page is not ours yet, no token is sent and the loop only waits.
        if (ours)
            if (auto found = co_await accept(pairing))
                co_return found;
        co_await Clock::shared().sleep(0.5);
        if (!self)
            co_return std::nullopt;
    }
    co_return std::nullopt;
}
