#include "host-service/RemoteConnection.h"

#include "host-client/HostClient.h"
#include "host-client/NetworkError.h"
#include "host-service/HostRuntime.h"
#include "host-service/LocalHostWorkspace.h"
#include "host-service/detail/LocalHostFacts.h"
#include "model/ErrorDescription.h"
#include "model/HostAddress.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "relay/NetworkErrors.h"
#include "text/Localization.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSysInfo>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#ifndef VR_APP_BUILD
#define VR_APP_BUILD 0
#endif
#ifndef VR_INSTALLED_EXECUTABLE
#define VR_INSTALLED_EXECUTABLE "/usr/bin/virurevor"
#endif

namespace {

std::optional<qint64> g_buildForTesting;
std::optional<bool> g_installedForTesting;

const char *const kUpdateRequested = "relay.host.updateRequested";

// A reply that may be JSON null: none for null, the record otherwise. A body
// that is not JSON or not the record fails like any undecodable reply.
template <class T>
std::optional<T> decodeOptional(const QByteArray &body)
{
    if (isJsonNull(body))
        return std::nullopt;
    return HostClient::decodeReply<T>(body);
}

QUrl identityPage()
{
    QUrl url = HostRuntime::local();
    url.setPath(QLatin1String("/host"));
    return url;
}

QString addressText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

qint64 applicationBuild()
{
    return g_buildForTesting.value_or(qint64(VR_APP_BUILD));
}

// The application runs from where it is installed (not from a build folder
// or a download), so restarting the service starts this same build.
bool runsInstalled()
{
    if (g_installedForTesting)
        return *g_installedForTesting;
    return QFileInfo(HostRuntime::executablePath()).canonicalFilePath() ==
           QFileInfo(QStringLiteral(VR_INSTALLED_EXECUTABLE)).canonicalFilePath();
}

HostRequestOptions jsonOptions(const char *method, QJsonObject body)
{
    HostRequestOptions options;
    options.method = QString::fromLatin1(method);
    options.json = std::move(body);
    return options;
}

// Built outside the coroutines: braced lists inside a coroutine body trip
// the compiler.
QJsonObject actionBody(const char *action)
{
    return QJsonObject{{QStringLiteral("action"), QString::fromLatin1(action)}};
}

Query singleQuery(const char *name, const QString &value)
{
    return Query{QueryItem{QString::fromLatin1(name), value}};
}

} // namespace

RemoteConnection::RemoteConnection(QObject *parent)
    : QObject(parent), m_knownProxy(HostRuntime::systemProxy()), m_http(std::make_unique<QNetworkAccessManager>())
{
    // Loopback only, never through a proxy; redirects are answered, not
    // followed.
    m_http->setProxy(QNetworkProxy::NoProxy);
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

RemoteConnection::~RemoteConnection() = default;

// ---- Observable state ------------------------------------------------------

void RemoteConnection::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    emit stepChanged();
}

void RemoteConnection::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void RemoteConnection::setMessage(std::optional<QString> message)
{
    if (m_message == message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

void RemoteConnection::setAccountName(std::optional<QString> name)
{
    if (m_accountName == name)
        return;
    m_accountName = std::move(name);
    emit accountNameChanged();
}

void RemoteConnection::setInvite(std::optional<QUrl> url, std::optional<QDateTime> expires)
{
    if (m_inviteURL == url && m_expiresAt == expires)
        return;
    m_inviteURL = std::move(url);
    m_expiresAt = std::move(expires);
    emit inviteChanged();
}

void RemoteConnection::setReadyForPhone(bool ready)
{
    if (m_readyForPhone == ready)
        return;
    m_readyForPhone = ready;
    emit readyForPhoneChanged();
}

void RemoteConnection::setNeedsApproval(bool needs)
{
    if (m_needsApproval == needs)
        return;
    m_needsApproval = needs;
    emit needsApprovalChanged();
}

void RemoteConnection::setLocalPair(std::optional<Pairing> pairing)
{
    if (m_localPair == pairing)
        return;
    m_localPair = std::move(pairing);
    emit localPairChanged();
}

void RemoteConnection::setWantsInvite(bool wants)
{
    if (m_wantsInvite == wants)
        return;
    m_wantsInvite = wants;
    emit wantsInviteChanged();
}

void RemoteConnection::setRelay(std::optional<RelayInfo> relay)
{
    // The record has no equality: every write is news.
    m_relay = std::move(relay);
    emit relayChanged();
}

void RemoteConnection::setHostSettings(std::optional<HostSettings> settings)
{
    if (m_hostSettings == settings)
        return;
    m_hostSettings = std::move(settings);
    emit hostSettingsChanged();
}

void RemoteConnection::setDevices(QList<PairedDevice> devices)
{
    if (m_devices == devices)
        return;
    m_devices = std::move(devices);
    emit devicesChanged();
}

QString RemoteConnection::health() const
{
    if (m_readyForPhone)
        return L("远程在线");
    if (!m_localPair)
        return L("本机未连接");
    return L("本机已连接");
}

QString RemoteConnection::relayTitle() const
{
    std::optional<QString> host;
    if (m_relay && m_relay->base) {
        const QUrl url(*m_relay->base, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            host = url.host();
    }
    return hostaddress::relayTitle(host);
}

bool RemoteConnection::relayReady() const
{
    return m_relay && m_relay->online.value_or(false) && m_cliReady;
}

QString RemoteConnection::computerName() const
{
    return QSysInfo::machineHostName();
}

// ---- User actions ----------------------------------------------------------

bool RemoteConnection::run(Action action)
{
    if (m_busy) {
        // Refused, not dropped silently: the user learns why nothing happened.
        setMessage(L("另一个操作正在进行，请稍候再试。"));
        return false;
    }
    setMessage(std::nullopt);
    setNeedsApproval(false);
    setBusy(true);
    runAction(std::move(action));
    return true;
}

QCoro::Task<> RemoteConnection::runAction(Action action)
{
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        setMessage(errorDescription(failure));
    setBusy(false);
}

QCoro::Task<> RemoteConnection::command(LaunchAgent::Command command, QString label)
{
    try {
        co_await LaunchAgent::ServiceManager::shared().perform(command, label);
    } catch (const LaunchAgent::LaunchAgentError &e) {
        if (e.kind() == LaunchAgent::LaunchAgentError::Kind::launchFailed)
            throw;
        throw HostError(L("操作未完成，请检查安装或系统后台服务权限。"));
    }
}

// ---- Finding the local host ------------------------------------------------

QCoro::Task<QByteArray> RemoteConnection::get(QUrl url, double timeout)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout * 1000));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_http->get(request),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        // Nothing here cancels the request but its transfer time-out, which
        // Qt reports as a cancellation; every other error reads as anywhere.
        const QNetworkReply::NetworkError error = reply->error();
        throw NetworkError(error == QNetworkReply::OperationCanceledError ? NetworkError::Code::timedOut
                           : NetworkErrors::isConnectionLevel(error)   ? NetworkErrors::code(error)
                                                                       : NetworkError::Code::cannotConnectToHost,
                           reply->errorString());
    }
    if (status != 200)
        throw HostError(L("服务暂不可用"));
    co_return reply->readAll();
}

QCoro::Task<bool> RemoteConnection::identityConfirmed()
{
    QByteArray page;
    try {
        page = co_await get(identityPage(), 3);
    } catch (...) {
        co_return false;
    }
    co_return QString::fromUtf8(page.left(64)).contains(QLatin1String("Razedu CLI"));
}

QCoro::Task<std::optional<RemoteConnection::Found>> RemoteConnection::accept(Pairing pairing)
{
    std::optional<LocalHostFacts> facts;
    try {
        facts = co_await fetchLocalHostFacts(pairing);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!facts->accountName)
        co_return std::nullopt;
    m_legacyHostBlocking = false;
    m_cliReady = facts->cliReady;
    co_return Found{std::move(pairing), *facts->accountName};
}

QCoro::Task<std::optional<RemoteConnection::Found>> RemoteConnection::findHost()
{
    const QStringList candidates = HostRuntime::tokenCandidates();
    if (candidates.isEmpty())
        co_return std::nullopt;
    // No token, not even the legacy one, goes to a server that does not
    // show our identity page.
    if (!co_await identityConfirmed())
        co_return std::nullopt;
    for (const QString &token : candidates) {
        const Pairing pairing(HostRuntime::local(), token);
        std::optional<LocalHostFacts> facts;
        try {
            facts = co_await fetchLocalHostFacts(pairing);
        } catch (...) {
            continue;
        }
        if (!facts->accountName)
            continue;
        const auto own = HostRuntime::ownToken();
        const bool isOwn = own && *own == token;
        if (!isOwn && HostRuntime::bundledHostInstalled()) {
            if (co_await retireLegacyHost(pairing))
                co_return co_await findOwnHost();
            m_legacyHostBlocking = true;
            co_return std::nullopt;
        }
        m_legacyHostBlocking = false;
        m_cliReady = facts->cliReady;
        co_return Found{pairing, *facts->accountName};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<RemoteConnection::Found>> RemoteConnection::findOwnHost()
{
    const auto own = HostRuntime::ownToken();
    if (!own)
        co_return std::nullopt;
    const Pairing pairing(HostRuntime::local(), *own);
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The port may be taken by anything while the services change hands:
        // the own token goes only to a server that shows our identity page.
        if (co_await identityConfirmed())
            if (auto found = co_await accept(pairing))
                co_return found;
        co_await Clock::shared().sleep(0.5);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> RemoteConnection::retireLegacyHost(Pairing legacy)
{
    if (m_retiringLegacy)
        co_return false;
    if (!HostRuntime::legacy(QString::fromLatin1(HostRuntime::legacyHost)))
        co_return false;
    m_retiringLegacy = true;
    const auto reset = qScopeGuard([this] { m_retiringLegacy = false; });
    std::optional<bool> running;
    try {
        running = co_await fetchAnyJobRunning(legacy);
    } catch (...) {
        co_return false;
    }
    // A null reply says nothing about running jobs: leave the host alone.
    if (!running || *running)
        co_return false;
    try {
        co_await command(LaunchAgent::Command::bootout, QString::fromLatin1(HostRuntime::legacyHost));
        co_await command(LaunchAgent::Command::disable, QString::fromLatin1(HostRuntime::legacyHost));
    } catch (...) {
        co_return false;
    }
    co_await Clock::shared().sleep(1);
    try {
        co_await command(LaunchAgent::Command::restart, QString::fromLatin1(HostRuntime::hostLabel));
    } catch (...) {
        // The own service may still come up on its own; it is waited for.
    }
    co_return true;
}

// ---- Relay status, host settings, network watch ------------------------------

QCoro::Task<> RemoteConnection::loadRelay()
{
    if (!m_localPair) {
        // Newer than every reply still on its way.
        m_relayShown = ++m_relayLoads;
        setRelay(std::nullopt);
        m_settingsShown = ++m_settingsRequests;
        setHostSettings(std::nullopt);
        co_return;
    }
    const HostClient client(*m_localPair);
    QPointer<RemoteConnection> self(this);
    // Loads overlap (the monitor's pass, an invite, the user's setup): the
    // reply of an older one may come last and must not replace what a newer
    // one showed.
    const quint64 load = ++m_relayLoads;
    std::optional<RelayInfo> relay;
    try {
        const HostReply reply = co_await client.request(apiPath("relay"));
        relay = decodeOptional<RelayInfo>(reply.body);
    } catch (...) {
        relay.reset();
    }
    if (!self)
        co_return;
    if (load >= m_relayShown) {
        m_relayShown = load;
        setRelay(std::move(relay));
    }
    const quint64 request = ++m_settingsRequests;
    std::optional<HostSettings> settings;
    try {
        const HostReply reply = co_await client.request(apiPath("host-settings"));
        settings = decodeOptional<HostSettings>(reply.body);
    } catch (...) {
        // A host that did not answer this once still has its settings: the
        // controls keep showing them instead of vanishing until the next pass.
        co_return;
    }
    if (!self)
        co_return;
    self->showSettingsReply(request, std::move(settings));
}

void RemoteConnection::showSettingsReply(quint64 request, std::optional<HostSettings> settings)
{
    if (request < m_settingsShown)
        return;
    m_settingsShown = request;
    setHostSettings(std::move(settings));
}

void RemoteConnection::updateHostSettings(const std::function<void(HostSettings &)> &edit)
{
    if (!m_hostSettings || !m_localPair)
        return;
    HostSettings edited = *m_hostSettings;
    edit(edited);
    // The edit is newer than every reply on its way; the reply to its own
    // send may replace it.
    const quint64 request = ++m_settingsRequests;
    m_settingsShown = request;
    setHostSettings(edited);
    sendHostSettings(*m_localPair, edited.toJson(), request);
}

void RemoteConnection::setPhoneCeiling(const QString &project, const std::optional<QString> &mode)
{
    if (!m_localPair)
        return;
    const QJsonObject ceiling{
        {QStringLiteral("project"), project},
        {QStringLiteral("mode"), mode ? QJsonValue(*mode) : QJsonValue(QJsonValue::Null)}};
    sendHostSettings(*m_localPair, QJsonObject{{QStringLiteral("phoneCeiling"), ceiling}},
                     ++m_settingsRequests);
}

QCoro::Task<> RemoteConnection::sendHostSettings(Pairing pairing, QJsonObject body, quint64 request)
{
    QPointer<RemoteConnection> self(this);
    // Two edits in quick succession travel side by side, and loads run
    // beside them; the reply to an earlier request may arrive last and
    // would put back what a later one changed.
    std::optional<HostSettings> settings;
    std::exception_ptr failure;
    try {
        const HostReply reply = co_await HostClient(std::move(pairing))
                                    .request(apiPath("host-settings"), jsonOptions("POST", body));
        settings = decodeOptional<HostSettings>(reply.body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setMessage(errorDescription(failure));
    else
        self->showSettingsReply(request, std::move(settings));
}

void RemoteConnection::relayPathChanged()
{
    if (!m_localPair)
        return;
    m_knownProxy = HostRuntime::systemProxy();
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("network-changed")},
                           {QStringLiteral("proxy"), m_knownProxy ? QJsonValue(*m_knownProxy) : QJsonValue()}};
    reportNetworkChange(*m_localPair, body);
}

QCoro::Task<> RemoteConnection::reportNetworkChange(Pairing pairing, QJsonObject body)
{
    try {
        co_await HostClient(std::move(pairing)).request(apiPath("relay"), jsonOptions("POST", body));
    } catch (...) {
        // The next change, wake-up or proxy change reports again.
    }
}

QString RemoteConnection::pathSignature(bool satisfied, const QStringList &interfaces)
{
    return satisfied ? interfaces.join(u',') : QString();
}

bool RemoteConnection::pathChangeReported(const std::optional<QString> &last, const QString &signature)
{
    return !signature.isEmpty() && last && *last != signature;
}

void RemoteConnection::watchNetwork()
{
    if (m_watching)
        return;
    m_watching = true;
    // Interface changes: from the system's reachability backend where one
    // exists, and a light poll of the interfaces otherwise.
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance())
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                &RemoteConnection::networkMaybeChanged);
    auto *poll = new QTimer(this);
    poll->setInterval(5000);
    connect(poll, &QTimer::timeout, this, &RemoteConnection::networkMaybeChanged);
    poll->start();
    networkMaybeChanged();
    // Waking from sleep always reports: the relay connection is likely gone.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void RemoteConnection::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        relayPathChanged();
}

void RemoteConnection::networkMaybeChanged()
{
    QStringList names;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            names.append(interface.name());
    }
    bool satisfied = !names.isEmpty();
    if (auto *info = QNetworkInformation::instance())
        satisfied = satisfied && info->reachability() != QNetworkInformation::Reachability::Disconnected;
    const QString signature = pathSignature(satisfied, names);
    const bool report = pathChangeReported(m_lastSignature, signature);
    m_lastSignature = signature;
    if (report)
        relayPathChanged();
}

// ---- Refresh, paired devices, pairing heal -----------------------------------

QCoro::Task<> RemoteConnection::refresh()
{
    if (m_refreshing || m_busy)
        co_return;
    m_refreshing = true;
    const auto reset = qScopeGuard([this] { m_refreshing = false; });
    const auto found = co_await findHost();
    if (m_busy)
        co_return;
    setLocalPair(found ? std::optional<Pairing>(found->pairing) : std::nullopt);
    setAccountName(found ? std::optional<QString>(found->accountName) : std::nullopt);
    co_await loadRelay();
    if (m_busy)
        co_return;
    setReadyForPhone(relayReady());
    if (!m_readyForPhone)
        setInvite(std::nullopt, std::nullopt);
    if (m_expiresAt && *m_expiresAt <= Clock::shared().now())
        setInvite(std::nullopt, std::nullopt);
    if (m_step == Step::host)
        setStep(Step::connect);
    co_await loadDevices();
}

QCoro::Task<> RemoteConnection::loadDevices()
{
    if (!m_localPair) {
        setDevices({});
        co_return;
    }
    QPointer<RemoteConnection> self(this);
    try {
        const HostReply reply = co_await HostClient(*m_localPair).request(apiPath("pair"));
        const auto listed = decodeOptional<remote::Listed>(reply.body);
        if (self && listed)
            setDevices(listed->devices);
    } catch (...) {
        // The last list stays.
    }
}

QCoro::Task<> RemoteConnection::healLocalPairing(LocalHostWorkspace *workspace)
{
    if (m_busy || !m_localPair)
        co_return;
    const auto selected = workspace->selected();
    if (!selected)
        co_return;
    if (selected->id() != addressText(m_localPair->address))
        co_return;
    if (selected->pairing.token == m_localPair->token)
        co_return;
    try {
        co_await workspace->pair(*m_localPair, selected->alias, *selected);
    } catch (...) {
        // Tried again at the next pass.
    }
}

// ---- Monitor loop ---------------------------------------------------------------

void RemoteConnection::monitor(LocalHostWorkspace *workspace)
{
    if (m_monitorStarted)
        return;
    m_monitorStarted = true;
    watchNetwork();
    // The service manager supervises its agents from the first use on.
    LaunchAgent::ServiceManager::shared();
    monitorLoop(QPointer<RemoteConnection>(this), workspace);
}

QCoro::Task<> RemoteConnection::monitorLoop(QPointer<RemoteConnection> self, LocalHostWorkspace *workspace)
{
    for (;;) {
        if (!self)
            co_return;
        if (!workspace->ready()) {
            co_await Clock::shared().sleep(1);
            continue;
        }
        co_await self->monitorPass(workspace);
        if (!self)
            co_return;
        co_await Clock::shared().sleep(4);
    }
}

QCoro::Task<> RemoteConnection::monitorPass(LocalHostWorkspace *workspace)
{
    co_await refresh();
    co_await healLocalPairing(workspace);
    co_await applyRequestedUpdate();
    if (HostRuntime::systemProxy() != m_knownProxy)
        relayPathChanged();
    const bool inviteMissing = m_wantsInvite && !m_inviteURL;
    const bool incomplete = !m_localPair || !m_readyForPhone || inviteMissing;
    const QDateTime now = Clock::shared().now();
    if (incomplete && !m_busy && (!m_nextAttempt.isValid() || now >= m_nextAttempt)) {
        co_await autoSetup(workspace, m_wantsInvite);
        const bool done = m_readyForPhone && !(m_wantsInvite && !m_inviteURL);
        m_nextAttempt = Clock::shared().now().addSecs(done ? 0 : 30);
    }
}

// ---- Connecting this computer ---------------------------------------------------

QCoro::Task<> RemoteConnection::connectLocal(LocalHostWorkspace *workspace, bool select)
{
    auto found = co_await findHost();
    if (!found && m_legacyHostBlocking)
        throw HostError(L("旧版本机服务（app.dravelin.host）占用了 43117 端口，还有任务在运行。任务结束后再试，Razedu CLI 会自动换回本机服务。"));
    if (!found) {
        bool legacyStarted = false;
        if (!HostRuntime::bundledHostInstalled() && HostRuntime::legacy(QString::fromLatin1(HostRuntime::legacyHost))) {
            try {
                co_await command(LaunchAgent::Command::start, QString::fromLatin1(HostRuntime::legacyHost));
                legacyStarted = true;
            } catch (...) {
                legacyStarted = false;
            }
        }
        if (!legacyStarted) {
            bool answered = false;
            try {
                co_await get(identityPage(), 3);
                answered = true;
            } catch (...) {
                answered = false;
            }
            if (answered)
                throw HostError(L("43117 端口已在使用，但无法验证其配对凭据。"));
            co_await enable(QString::fromLatin1(HostRuntime::hostLabel));
        }
        for (int round = 0; round < 12 && !found; ++round) {
            co_await Clock::shared().sleep(0.5);
            found = co_await findHost();
        }
        if (!found)
            throw HostError(L("本机服务尚未就绪，请检查后台服务后重试。"));
    }
    setLocalPair(found->pairing);
    setAccountName(found->accountName);
    if (!select && workspace->selected())
        co_return;
    const QString address = addressText(found->pairing.address);
    std::optional<SavedHost> entry;
    const QList<SavedHost> hosts = workspace->savedHosts();
    for (const SavedHost &host : hosts)
        if (host.id() == address) {
            entry = host;
            break;
        }
    if (entry && entry->pairing == found->pairing) {
        co_await workspace->select(*entry);
    } else {
        const QString alias = entry ? entry->alias : L("这台电脑");
        co_await workspace->pair(found->pairing, alias, entry);
    }
    co_await workspace->sync(false);
}

QCoro::Task<> RemoteConnection::enable(QString label)
{
    auto &manager = LaunchAgent::ServiceManager::shared();
    if (manager.registration(label) == LaunchAgent::Registration::notRegistered)
        manager.registerAgent(label);
    const auto status = manager.registration(label);
    if (status == LaunchAgent::Registration::requiresApproval) {
        setNeedsApproval(true);
        throw HostError(L("请在系统设置中允许 Razedu CLI 在后台运行，然后重试。"));
    }
    if (status == LaunchAgent::Registration::enabled)
        co_return;
    HostRuntime::installUserAgent(label);
    try {
        co_await command(LaunchAgent::Command::bootout, label);
    } catch (...) {
        // Nothing was loaded yet.
    }
    try {
        co_await command(LaunchAgent::Command::bootstrap, label);
    } catch (...) {
        throw HostError(L("无法注册后台服务，请完整安装 Razedu CLI 后重试。") + QLatin1String(" (") + label +
                        QLatin1String(": ") + QString::number(int(manager.registration(label))) + u')');
    }
}

QCoro::Task<> RemoteConnection::advanceHost(LocalHostWorkspace *workspace)
{
    co_await connectLocal(workspace, false);
    co_await loadRelay();
    setReadyForPhone(relayReady());
    setStep(Step::connect);
}

// ---- Phone invites and device revocation ----------------------------------------

QCoro::Task<> RemoteConnection::autoSetup(LocalHostWorkspace *workspace, bool invite)
{
    if (m_busy)
        co_return;
    if (m_readyForPhone && m_localPair && !(invite && !m_inviteURL))
        co_return;
    setBusy(true);
    setMessage(std::nullopt);
    setNeedsApproval(false);
    std::exception_ptr failure;
    try {
        co_await connectLocal(workspace, !workspace->selected().has_value());
        co_await loadRelay();
        setReadyForPhone(relayReady());
        setStep(Step::connect);
        if (invite && m_readyForPhone && !m_inviteURL)
            co_await generateInvite();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        setMessage(errorDescription(failure));
    setBusy(false);
}

std::optional<QUrl> RemoteConnection::inviteLink(const QString &relay, const QString &hostId, const QString &key,
                                                 const QString &invite)
{
    if (invite.isEmpty())
        return std::nullopt;
    // Query values keep the characters a URL query allows; "+" is always
    // escaped so that no reader takes it for a space.
    const QByteArray safe = "-._~!$'()*,;:@/?=";
    auto value = [&safe](const QString &text) { return QUrl::toPercentEncoding(text, safe); };
    const QByteArray query = "relay=" + value(relay) + "&id=" + value(hostId) + "&key=" + value(key);
    const QByteArray fragment = QUrl::toPercentEncoding(invite, "-._~!$&'()*+,;=:@/?");
    const QUrl url = QUrl::fromEncoded("virurevor://pair?" + query + '#' + fragment, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QCoro::Task<> RemoteConnection::generateInvite()
{
    co_await loadRelay();
    if (!relayReady() || !m_localPair || !m_relay || !m_relay->base || !m_relay->hostId || !m_relay->publicKey)
        throw HostError(L("正在等待{0}连接", relayTitle()));
    const RelayInfo relay = *m_relay;
    const Query query = singleQuery("action", QStringLiteral("create"));
    const remote::Issued issued =
        co_await HostClient(*m_localPair).fetch<remote::Issued>(apiPath("pair"), QLatin1String("POST"), query);
    const auto link = inviteLink(*relay.base, *relay.hostId, *relay.publicKey, issued.invite);
    // An invite without a usable link would show an empty QR code as if
    // phones could pair: report it instead.
    if (!link)
        throw HostError(L("主机没有返回可用的配对链接，请重试。"));
    setInvite(link, QDateTime::fromMSecsSinceEpoch(qint64(issued.expiresAt), Qt::UTC));
    setReadyForPhone(true);
}

QCoro::Task<> RemoteConnection::revoke(PairedDevice device)
{
    if (!m_localPair)
        throw HostError(L("本机未连接"));
    HostRequestOptions options;
    options.method = QStringLiteral("DELETE");
    options.query = singleQuery("device", device.id);
    const HostReply reply = co_await HostClient(*m_localPair).request(apiPath("pair"), options);
    // The host answers with Booleans; any false one means the device is still
    // paired, which must not look like a removal.
    const auto answer = decodeOptional<QJsonObject>(reply.body);
    if (answer)
        for (auto it = answer->constBegin(); it != answer->constEnd(); ++it)
            if (it.value().isBool() && !it.value().toBool())
                throw HostError(L("主机没有移除这台设备，请稍后重试。"));
    QList<PairedDevice> remaining = m_devices;
    remaining.removeIf([&device](const PairedDevice &d) { return d.id == device.id; });
    setDevices(std::move(remaining));
}

// ---- Requested update -------------------------------------------------------------

std::optional<qint64> RemoteConnection::decimalInteger(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-'))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text.at(j) < u'0' || text.at(j) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void RemoteConnection::setApplicationBuildForTesting(std::optional<qint64> build)
{
    g_buildForTesting = build;
}

void RemoteConnection::setInstalledForTesting(std::optional<bool> installed)
{
    g_installedForTesting = installed;
}

QCoro::Task<> RemoteConnection::applyRequestedUpdate()
{
    Defaults &defaults = Defaults::shared();
    const QString key = QString::fromLatin1(kUpdateRequested);
    if (defaults.boolean(key) != true)
        co_return;
    if (m_busy || !runsInstalled() || !m_localPair)
        co_return;
    const Pairing pairing = *m_localPair;
    std::optional<LocalHostFacts> facts;
    try {
        facts = co_await fetchLocalHostFacts(pairing);
    } catch (...) {
        co_return;
    }
    if (facts->build) {
        const auto build = decimalInteger(*facts->build);
        if (!build || *build >= applicationBuild()) {
            defaults.remove(key);
            co_return;
        }
    }
    std::optional<bool> running;
    try {
        running = co_await fetchAnyJobRunning(pairing);
    } catch (...) {
        co_return;
    }
    if (!running || *running)
        co_return;
    if (facts->protocol == 2) {
        try {
            const QJsonObject body = actionBody("prepare-update");
            const remote::Ready ready = co_await HostClient(pairing).fetch<remote::Ready>(
                apiPath("diagnostics"), QLatin1String("POST"), Query(), body);
            if (!ready.ready)
                co_return;
        } catch (...) {
            co_return;
        }
    }
    const QString label = QString::fromLatin1(HostRuntime::hostLabel);
    if (!HostRuntime::userAgentInstalled(label) && HostRuntime::agentStatus(label) != LaunchAgent::Registration::enabled)
        co_return;
    try {
        co_await command(LaunchAgent::Command::restart, label);
    } catch (...) {
        co_return;
    }
    defaults.remove(key);
}
