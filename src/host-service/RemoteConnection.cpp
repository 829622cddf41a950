/*
 * Connects this computer's host server to the phone relay and shows the result as observable
 * state. monitorPass(), run by HostMonitor, chains refresh() (find the host, load the relay and
 * settings, then the devices), healLocalPairing(), applyRequestedUpdate() and, when setup is
 * incomplete, autoSetup(), which connects, loads the relay and may issue an invite. User actions
 * go through run(), and m_busy lets only one run at a time. refresh() and autoSetup() also stand
 * aside while an action runs. Each coroutine keeps a QPointer to this object and stops after any
 * await once it is gone.
 */
#include "host-service/RemoteConnection.h"

#include "host-client/HostClient.h"
#include "host-service/HostInvites.h"
#include "host-service/HostMonitor.h"
#include "host-service/HostRuntime.h"
#include "host-service/HostSettingsStore.h"
#include "host-service/HostUpdates.h"
#include "host-service/LocalHostFinder.h"
#include "host-service/LocalHostWorkspace.h"
#include "host-service/ServiceCommand.h"
#include "host-service/detail/HostRequests.h"
#include "host-service/detail/LocalHostFacts.h"
#include "model/ErrorDescription.h"
#include "model/HostAddress.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "relay/RelayTransport.h"
#include "text/Localization.h"

#include <QScopeGuard>
#include <QSysInfo>

namespace {

// Saved hosts are matched by comparing this fully encoded address with SavedHost::id().
QString addressText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

RemoteConnection::RemoteConnection(HostRuntime::ServiceApplication application, QObject *parent)
    : RemoteConnection(std::move(application), RelayTransport::builtInView(), parent)
{
}

// The finder, settings store and monitor are owned here and live exactly as long as this object.
RemoteConnection::RemoteConnection(HostRuntime::ServiceApplication application, RelayRouteView routes,
                                   QObject *parent)
    : QObject(parent), m_application(std::move(application)), m_routes(std::move(routes)),
      m_finder(std::make_unique<LocalHostFinder>()),
      m_settings(std::make_unique<HostSettingsStore>()), m_monitor(std::make_unique<HostMonitor>())
{
    connect(m_settings.get(), &HostSettingsStore::settingsChanged, this,
            &RemoteConnection::hostSettingsChanged);
    // A refused or lost settings change reaches the user through the shared message.
    connect(m_settings.get(), &HostSettingsStore::sendFailed, this,
            [this](const QString &message) { setMessage(message); });
    // A change of network path is reported to the host, but only while a local pairing exists.
    connect(m_monitor.get(), &HostMonitor::pathChanged, this, &RemoteConnection::relayPathChanged);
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

const std::optional<HostSettings> &RemoteConnection::hostSettings() const
{
    return m_settings->settings();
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
    // Ready for the phone takes precedence; without a local pair the host shows as not connected,
    // otherwise as connected.
    if (m_readyForPhone)
        return L("远程在线");
    if (!m_localPair)
        return L("本机未连接");
    return L("本机已连接");
}

QString RemoteConnection::relayTitle() const
{
    std::optional<QString> host;
    // A base that fails strict parsing or has no host is passed on as no host.
    if (m_relay && m_relay->base) {
        const QUrl url(*m_relay->base, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            host = url.host();
    }
    return hostaddress::relayTitle(host, m_routes);
}

bool RemoteConnection::relayReady() const
{
    // The relay's online flag counts as false when absent, and the CLIs' readiness comes from the
    // last host that was accepted.
    return m_relay && m_relay->online.value_or(false) && m_cliReady;
}

QString RemoteConnection::computerName() const
{
    return QSysInfo::machineHostName();
}

// ---- User actions ----------------------------------------------------------

bool RemoteConnection::run(Action action)
{
    // While busy, the action is refused with a message rather than queued.
    if (m_busy) {
        // Refused, not dropped silently: the user learns why nothing happened.
        setMessage(L("另一个操作正在进行，请稍候再试。"));
        return false;
    }
    // The previous message and approval prompt are cleared before the new action starts.
    setMessage(std::nullopt);
    setNeedsApproval(false);
    setBusy(true);
    // Not awaited: run() returns at once, and runAction() clears busy when the action ends or
    // throws.
    runAction(std::move(action));
    return true;
}

QCoro::Task<> RemoteConnection::runAction(Action action)
{
    QPointer<RemoteConnection> self(this);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Any exception becomes the message; busy is cleared either way.
    if (failure)
        setMessage(errorDescription(failure));
    setBusy(false);
}

QCoro::Task<> RemoteConnection::command(UserServices::Command command, QString label)
{
    return serviceCommand(command, std::move(label));
}

// ---- Finding the local host ------------------------------------------------

QCoro::Task<QByteArray> RemoteConnection::get(QUrl url, double timeout)
{
    return m_finder->get(std::move(url), timeout);
}

QCoro::Task<std::optional<RemoteConnection::Found>> RemoteConnection::findHost()
{
    QPointer<RemoteConnection> self(this);
    // Only an accepted host clears the legacy-blocking flag and updates m_cliReady; a look that
    // finds nothing leaves both as they were.
    const auto accepted = [this](std::optional<LocalHostFinder::Found> found) -> std::optional<Found> {
        if (!found)
            return std::nullopt;
        m_legacyHostBlocking = false;
        m_cliReady = found->cliReady;
        return Found{std::move(found->pairing), std::move(found->accountName)};
    };
    LocalHostFinder::Look look = co_await m_finder->look();
    if (!self)
        co_return std::nullopt;
    if (!look.legacy)
        co_return accepted(std::move(look.found));
    // The legacy host answers while the own service is installed: it gives
    // way when no job runs on it, and otherwise keeps the port.
    const bool retired = co_await retireLegacyHost(*look.legacy);
    if (!self)
        co_return std::nullopt;
    // connectLocal() reads this flag to tell the user that the legacy host holds the port.
    if (!retired) {
        m_legacyHostBlocking = true;
        co_return std::nullopt;
    }
    // After the retirement, the own service is given about ten seconds to take over the port.
    auto own = co_await m_finder->waitForOwnHost();
    if (!self)
        co_return std::nullopt;
    co_return accepted(std::move(own));
}

QCoro::Task<bool> RemoteConnection::retireLegacyHost(Pairing legacy)
{
    // A second retirement started while one is running returns false, which findHost() treats as a
    // blocking legacy host.
    if (m_retiringLegacy)
        co_return false;
    // Without a legacy agent file there is nothing to boot out, and the host stays counted as not
    // retired.
    if (!HostRuntime::legacy(QString::fromLatin1(HostRuntime::legacyHost)))
        co_return false;
    m_retiringLegacy = true;
    QPointer<RemoteConnection> self(this);
    // The flag is reset on every return path; the self check avoids writing into a destroyed
    // object.
    const auto reset = qScopeGuard([this, self] {
        if (self)
            m_retiringLegacy = false;
    });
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
        // The legacy service is booted out and then disabled; if either command fails, the host
        // counts as not retired.
        co_await command(UserServices::Command::bootout, QString::fromLatin1(HostRuntime::legacyHost));
        co_await command(UserServices::Command::disable, QString::fromLatin1(HostRuntime::legacyHost));
    } catch (...) {
        co_return false;
    }
    // A one-second pause separates releasing the legacy service from restarting the own one.
    co_await Clock::shared().sleep(1);
    try {
        co_await command(UserServices::Command::restart, QString::fromLatin1(HostRuntime::hostLabel));
    } catch (...) {
        // The own service may still come up on its own; it is waited for.
    }
    co_return true;
}

// ---- Relay status, host settings, network reports ----------------------------

QCoro::Task<> RemoteConnection::loadRelay()
{
    // Without a pair, the relay and settings are emptied, and every reply still on its way is made
    // older.
    if (!m_localPair) {
        m_relayOrder.showNow();
        setRelay(std::nullopt);
        m_settings->clear();
        co_return;
    }
    const Pairing pairing = *m_localPair;
    QPointer<RemoteConnection> self(this);
    // Numbered like the settings loads, so a slower relay reply cannot override a newer one.
    const quint64 load = m_relayOrder.start();
    std::optional<RelayInfo> relay;
    try {
        const HostReply reply = co_await HostClient(pairing).request(apiPath("relay"));
        relay = decodeOptional<RelayInfo>(reply.body);
    } catch (...) {
        // A failed relay request shows as no relay, unlike a failed settings load, which keeps the
        // last settings.
        relay.reset();
    }
    if (!self)
        co_return;
    if (m_relayOrder.show(load))
        setRelay(std::move(relay));
    // Settings are loaded with the same pairing copy, even if m_localPair has changed during the
    // relay request.
    co_await m_settings->load(pairing);
}

void RemoteConnection::updateHostSettings(const std::function<void(HostSettings &)> &edit)
{
    if (!m_localPair)
        return;
    m_settings->edit(*m_localPair, edit);
}

void RemoteConnection::setPhoneCeiling(const QString &project, const std::optional<QString> &mode)
{
    if (!m_localPair)
        return;
    m_settings->setPhoneCeiling(*m_localPair, project, mode);
}

void RemoteConnection::relayPathChanged()
{
    if (!m_localPair)
        return;
    m_monitor->reportNetworkChange(*m_localPair);
}

QString RemoteConnection::pathSignature(bool satisfied, const QStringList &interfaces)
{
    return HostMonitor::pathSignature(satisfied, interfaces);
}

bool RemoteConnection::pathChangeReported(const std::optional<QString> &last, const QString &signature)
{
    return HostMonitor::pathChangeReported(last, signature);
}

// ---- Refresh, paired devices, pairing heal -----------------------------------

QCoro::Task<> RemoteConnection::refresh()
{
    // A refresh that overlaps another refresh or a user action is skipped, not queued.
    if (m_refreshing || m_busy)
        co_return;
    m_refreshing = true;
    QPointer<RemoteConnection> self(this);
    const auto reset = qScopeGuard([this, self] {
        if (self)
            m_refreshing = false;
    });
    const auto found = co_await findHost();
    // A user action that started during the look takes precedence, and its state is not
    // overwritten.
    if (!self || m_busy)
        co_return;
    // A host that is not found clears the pair and account name, so loadRelay() then empties the
    // relay and settings.
    setLocalPair(found ? std::optional<Pairing>(found->pairing) : std::nullopt);
    setAccountName(found ? std::optional<QString>(found->accountName) : std::nullopt);
    co_await loadRelay();
    if (!self || m_busy)
        co_return;
    setReadyForPhone(relayReady());
    // An invite is kept only while the phone path is ready and until it expires.
    if (!m_readyForPhone)
        setInvite(std::nullopt, std::nullopt);
    if (m_expiresAt && *m_expiresAt <= Clock::shared().now())
        setInvite(std::nullopt, std::nullopt);
    // Any refresh that gets this far moves the host step on to connect, whether or not a host was
    // found.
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
        const auto devices = co_await HostInvites::pairedDevices(*m_localPair);
        // A null device list, like a failed request, leaves the last list in place.
        if (self && devices)
            setDevices(*devices);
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
    // Heals only when the selected entry is this computer's address and its stored token differs
    // from the working one.
    if (selected->id() != addressText(m_localPair->address))
        co_return;
    if (selected->pairing.token == m_localPair->token)
        co_return;
    try {
        // The entry is paired again in place with the current token and keeps its alias.
        co_await workspace->pair(*m_localPair, selected->alias, *selected);
    } catch (...) {
        // Tried again at the next pass.
    }
}

// ---- Monitor -------------------------------------------------------------------

void RemoteConnection::monitor(LocalHostWorkspace *workspace)
{
    // Starting is done once; later calls return without effect.
    if (m_monitor->started())
        return;
    // The service manager supervises its agents from the first use on.
    UserServices::ServiceManager::shared();
    m_monitor->start(workspace, [this, workspace] { return monitorPass(workspace); });
}

QCoro::Task<> RemoteConnection::monitorPass(LocalHostWorkspace *workspace)
{
    QPointer<RemoteConnection> self(this);
    co_await refresh();
    if (!self)
        co_return;
    co_await healLocalPairing(workspace);
    if (!self)
        co_return;
    co_await applyRequestedUpdate();
    if (!self)
        co_return;
    // A proxy change is reported to the host the same way as a change of network path.
    if (m_monitor->proxyChanged())
        relayPathChanged();
    const bool inviteMissing = m_wantsInvite && !m_inviteURL;
    // Setup counts as incomplete without a pair, without phone readiness, or while a wanted invite
    // is missing.
    const bool incomplete = !m_localPair || !m_readyForPhone || inviteMissing;
    const QDateTime now = Clock::shared().now();
    if (incomplete && !m_busy && (!m_nextAttempt.isValid() || now >= m_nextAttempt)) {
        co_await autoSetup(workspace, m_wantsInvite);
        if (!self)
            co_return;
        const bool done = m_readyForPhone && !(m_wantsInvite && !m_inviteURL);
        // After a failed setup at t=0 s, passes before t=30 s skip autoSetup; a success leaves the
        // next pass free to try again at once.
        m_nextAttempt = Clock::shared().now().addSecs(done ? 0 : 30);
    }
}

// ---- Connecting this computer ---------------------------------------------------

QCoro::Task<> RemoteConnection::connectLocal(LocalHostWorkspace *workspace, bool select)
{
    QPointer<RemoteConnection> self(this);
    auto found = co_await findHost();
    if (!self)
        co_return;
    // The legacy host keeps the port because jobs are running on it, so nothing else is tried.
    if (!found && m_legacyHostBlocking)
        throw HostError(L("旧版本机服务（app.dravelin.host）占用了 43117 "
                          "端口，还有任务在运行。任务结束后再试，Razedu CLI 会自动换回本机服务。"));
    if (!found) {
        bool legacyStarted = false;
        // The legacy service is started instead of the own one only when the bundled service is
        // not installed and a legacy agent file exists.
        if (!HostRuntime::bundledHostInstalled() &&
            HostRuntime::legacy(QString::fromLatin1(HostRuntime::legacyHost))) {
            try {
                co_await command(UserServices::Command::start, QString::fromLatin1(HostRuntime::legacyHost));
                legacyStarted = true;
            } catch (...) {
                legacyStarted = false;
            }
        }
        if (!legacyStarted) {
            // A port that answers 200 but was not accepted belongs to something unverified, and
            // the own service is not enabled on top of it.
            if (co_await m_finder->portAnswers())
                throw HostError(L("43117 端口已在使用，但无法验证其配对凭据。"));
            if (!self)
                co_return;
            co_await enable(QString::fromLatin1(HostRuntime::hostLabel));
        }
        // Up to twelve more looks half a second apart, about six seconds plus each look's own
        // waiting.
        for (int round = 0; round < 12 && !found; ++round) {
            co_await Clock::shared().sleep(0.5);
            if (!self)
                co_return;
            found = co_await findHost();
        }
        if (!self)
            co_return;
        if (!found)
            throw HostError(L("本机服务尚未就绪，请检查后台服务后重试。"));
    }
    setLocalPair(found->pairing);
    setAccountName(found->accountName);
    // Without `select`, an existing selection is kept, and the host is recorded only as the local
    // pair.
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
    // Same address and same pairing: the entry is just selected. Otherwise it is paired again,
    // keeping a known alias, so an entry with an old token is replaced in place.
    if (entry && entry->pairing == found->pairing) {
        co_await workspace->select(*entry);
    } else {
        const QString alias = entry ? entry->alias : L("这台电脑");
        co_await workspace->pair(found->pairing, alias, entry);
    }
    // false joins a sync that is already running rather than starting another.
    co_await workspace->sync(false);
}

QCoro::Task<> RemoteConnection::enable(QString label)
{
    auto &manager = UserServices::ServiceManager::shared();
    // Registration is attempted only when not registered, and the status is read again afterwards.
    if (manager.registration(label) == UserServices::Registration::notRegistered)
        manager.registerAgent(label);
    const auto status = manager.registration(label);
    // The approval flag lets the interface point the user to the system setting.
    if (status == UserServices::Registration::requiresApproval) {
        setNeedsApproval(true);
        throw HostError(L("请在系统设置中允许 Razedu CLI 在后台运行，然后重试。"));
    }
    // An enabled agent needs nothing more; otherwise the agent file is written and loaded by hand.
    if (status == UserServices::Registration::enabled)
        co_return;
    HostRuntime::installUserAgent(label, m_application.executable);
    try {
        // A failed bootout is ignored, since nothing may have been loaded yet.
        co_await command(UserServices::Command::bootout, label);
    } catch (...) {
        // Nothing was loaded yet.
    }
    try {
        co_await command(UserServices::Command::bootstrap, label);
    } catch (...) {
        // The message carries the label and the numeric registration status after the failed
        // bootstrap.
        throw HostError(L("无法注册后台服务，请完整安装 Razedu CLI 后重试。") + QLatin1String(" (") + label +
                        QLatin1String(": ") + QString::number(int(manager.registration(label))) + u')');
    }
}

QCoro::Task<> RemoteConnection::advanceHost(LocalHostWorkspace *workspace)
{
    QPointer<RemoteConnection> self(this);
    // Passes false, so an existing selection in the workspace is kept.
    co_await connectLocal(workspace, false);
    if (!self)
        co_return;
    co_await loadRelay();
    if (!self)
        co_return;
    setReadyForPhone(relayReady());
    setStep(Step::connect);
}

// ---- Phone invites and device revocation ----------------------------------------

QCoro::Task<> RemoteConnection::autoSetup(LocalHostWorkspace *workspace, bool invite)
{
    if (m_busy)
        co_return;
    // Nothing to do when the phone path is ready and no wanted invite is missing.
    if (m_readyForPhone && m_localPair && !(invite && !m_inviteURL))
        co_return;
    setBusy(true);
    setMessage(std::nullopt);
    setNeedsApproval(false);
    QPointer<RemoteConnection> self(this);
    std::exception_ptr failure;
    try {
        // This host is selected only when the workspace has no selection yet.
        co_await connectLocal(workspace, !workspace->selected().has_value());
        if (!self)
            co_return;
        co_await loadRelay();
        if (!self)
            co_return;
        setReadyForPhone(relayReady());
        setStep(Step::connect);
        // An invite is issued only when asked for, once the phone path is ready and none exists
        // yet.
        if (invite && m_readyForPhone && !m_inviteURL)
            co_await generateInvite();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setMessage(errorDescription(failure));
    setBusy(false);
}

std::optional<QUrl> RemoteConnection::inviteLink(const QString &relay, const QString &hostId,
                                                 const QString &key, const QString &invite)
{
    return HostInvites::inviteLink(relay, hostId, key, invite);
}

QCoro::Task<> RemoteConnection::generateInvite()
{
    QPointer<RemoteConnection> self(this);
    co_await loadRelay();
    if (!self)
        co_return;
    // The relay is reloaded first; base, host id and public key must all be present to issue an
    // invite.
    if (!relayReady() || !m_localPair || !m_relay || !m_relay->base || !m_relay->hostId ||
        !m_relay->publicKey)
        throw HostError(L("正在等待{0}连接", relayTitle()));
    // Copied because m_relay may be replaced while the invite request is awaited.
    const RelayInfo relay = *m_relay;
    const HostInvites::Invite invite =
        co_await HostInvites::issue(*m_localPair, *relay.base, *relay.hostId, *relay.publicKey);
    if (!self)
        co_return;
    setInvite(invite.link, invite.expiresAt);
    setReadyForPhone(true);
}

QCoro::Task<> RemoteConnection::revoke(PairedDevice device)
{
    if (!m_localPair)
        throw HostError(L("本机未连接"));
    QPointer<RemoteConnection> self(this);
    co_await HostInvites::revoke(*m_localPair, device.id);
    if (!self)
        co_return;
    // Once the host confirms the revocation, the device is removed from the local list without
    // reloading it.
    QList<PairedDevice> remaining = m_devices;
    remaining.removeIf([&device](const PairedDevice &d) { return d.id == device.id; });
    setDevices(std::move(remaining));
}

// ---- Requested update -------------------------------------------------------------

std::optional<qint64> RemoteConnection::decimalInteger(const QString &text)
{
    return HostUpdates::decimalInteger(text);
}

QCoro::Task<> RemoteConnection::applyRequestedUpdate()
{
    if (!HostUpdates::requested())
        co_return;
    // No update is attempted during a user action or without a local pair.
    if (m_busy || !m_localPair)
        co_return;
    co_await HostUpdates::applyRequested(*m_localPair, m_application);
}
