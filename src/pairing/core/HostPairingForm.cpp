/*
 * Drives the form that pairs this device with a host or edits a saved one, either by a direct
 * address and token or by a relay pairing link. HostPairingForm holds the typed fields and the
 * busy and error state, emits changed after each real change and finished when a save or removal
 * succeeds; hostpairing::layout turns that state into what the view shows. Work on the workspace
 * and the network goes through a shared HostPairingOperations, which WorkspaceHostPairing
 * implements by forwarding to the Workspace and HostClient. A save runs as a coroutine that can
 * stop at a proposed switch of connection, answered through answerSwitch, and it rechecks the form
 * and the selected host's context after its waits.
 */
#include "pairing/core/HostPairingForm.h"

#include "host-client/HostClient.h"
#include "model/ErrorDescription.h"
#include "model/HostAddress.h"
#include "model/HostError.h"
#include "outbox/HapticOperation.h"
#include "platform/CancellationError.h"
#include "relay/NetworkError.h"
#include "text/Localization.h"
#include "workspace/LiveWorkspace.h"
#include "workspace/Workspace.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {
// Matches the saved host whose id equals the address's string form; none when no host has that id.
std::optional<SavedHost> hostPairingHostAt(const QList<SavedHost> &hosts, const QUrl &address)
{
    const QString id = address.toString();
    for (const SavedHost &host : hosts)
        if (host.id() == id)
            return host;
    return std::nullopt;
}

// Thrown when the exchange reply cannot be read as a token.
HostError hostPairingUnreadable()
{
    return HostError(L("数据正在同步，请稍候再试"), true);
}

QStringList hostPairingPath()
{
    return {QStringLiteral("pair")};
}

// The exchange is a POST to the pair path, with action=exchange and the device's name carried in
// the query rather than in a body.
HostRequestOptions hostPairingExchange(const QString &name)
{
    HostRequestOptions options;
    options.method = QStringLiteral("POST");
    options.query = {{QStringLiteral("action"), QStringLiteral("exchange")}, {QStringLiteral("name"), name}};
    return options;
}

// The exchange's reply: {"token": "…"}, or null when the host hands out no
// device token.
std::optional<QString> hostPairingIssued(const QByteArray &body)
{
    // A bare null, surrounding whitespace ignored, means no token. Anything else must be a JSON
    // object with a string token or it is unreadable; text that is not JSON parses to an empty
    // document and fails the object check.
    if (body.trimmed() == QByteArrayLiteral("null"))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue token = document.object().value(QStringLiteral("token"));
    if (!document.isObject() || !token.isString())
        throw hostPairingUnreadable();
    return token.toString();
}

// A typed alias wins; a blank one takes the target host's saved alias, or stays empty for a host
// not yet saved.
QString hostPairingAlias(const QString &typed, const std::optional<SavedHost> &target)
{
    if (!typed.isEmpty())
        return typed;
    return target ? target->alias : QString();
}
} // namespace

// ---- Operations on the workspace -----------------------------------------

WorkspaceHostPairing::WorkspaceHostPairing(Workspace &workspace)
    : m_workspace(&workspace), m_relay(workspace.relay())
{}

WorkspaceHostPairing::~WorkspaceHostPairing() = default;

// m_workspace is checked before each use here; without it the selection, hosts and titles come
// back empty or built from a default RelayRouteView.
std::optional<SavedHost> WorkspaceHostPairing::selected() const
{
    return m_workspace ? m_workspace->selected() : std::nullopt;
}

QList<SavedHost> WorkspaceHostPairing::hosts() const
{
    return m_workspace ? m_workspace->book().hosts : QList<SavedHost>();
}

QString WorkspaceHostPairing::transportTitle(const Pairing &pairing) const
{
    return hostaddress::transportTitle(pairing, m_workspace ? m_workspace->routes() : RelayRouteView());
}

QString WorkspaceHostPairing::relayTitle(const std::optional<QString> &host) const
{
    return hostaddress::relayTitle(host, m_workspace ? m_workspace->routes() : RelayRouteView());
}

// The relay is named host[:port], with the port only when the base sets one. Cancellation is
// rethrown untouched; any other network error becomes a HostError naming that relay and carrying
// the transport's message.
QCoro::Task<RelayRedemption> WorkspaceHostPairing::redeem(RelayPairingOffer offer, QString name)
{
    // The transport's own words alone ("Connection refused") do not say
    // that it is the link's relay that did not answer, nor which one.
    const QString relay = offer.base.port() < 0
                              ? offer.base.host()
                              : offer.base.host() + u':' + QString::number(offer.base.port());
    std::optional<NetworkError> unreached;
    try {
        co_return co_await redeemRelayInvite(std::move(offer), std::move(name), HostClient::transport());
    } catch (const NetworkError &error) {
        if (error.code() == NetworkError::Code::cancelled)
            throw;
        unreached = error;
    }
    throw HostError(L("连不上配对链接中的中继 {0}：{1}", relay, unreached->message()), true);
}

// Sends the typed pairing's token to the host's pair path and returns the device token it issues;
// none when it issues none.
QCoro::Task<std::optional<QString>> WorkspaceHostPairing::exchange(Pairing pairing, QString name)
{
    const QStringList path = hostPairingPath();
    const HostRequestOptions options = hostPairingExchange(name);
    const HostReply reply = co_await HostClient(std::move(pairing), m_relay).request(path, options);
    co_return hostPairingIssued(reply.body);
}

// The lambda captures copies of the pairing, alias and edited host and is handed to
// callLiveWorkspace together with m_workspace.
QCoro::Task<> WorkspaceHostPairing::pair(Pairing pairing, QString alias, std::optional<SavedHost> editing)
{
    return callLiveWorkspace<void>(m_workspace, [pairing, alias, editing](Workspace &workspace) {
        return workspace.pair(pairing, alias, editing);
    });
}

// With no workspace the removal ends in a CancellationError, which removeHost turns into the
// form's error.
void WorkspaceHostPairing::removeCurrent()
{
    if (!m_workspace)
        throw CancellationError();
    m_workspace->removeCurrent();
}

QString WorkspaceHostPairing::deviceName() const
{
    return pairedDeviceName();
}

// ---- Rules ----------------------------------------------------------------

QString hostpairing::deviceTokenPrefix()
{
    return Workspace::deviceTokenPrefix;
}

// localhost matches in any letter case; any other text must parse as an IPv4 or IPv6 literal in
// the loopback range. A host name other than localhost is never loopback.
bool hostpairing::loopbackHost(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Plain http is refused unless the host is loopback, so a token meant for another computer is
// never sent as clear text; https and loopback http both pass.
Pairing hostpairing::directPairing(const QString &address, const QString &token)
{
    Pairing pairing = hostaddress::pairing(address, token);
    if (pairing.address.scheme() == u"http" && !loopbackHost(pairing.address.host()))
        throw HostError(L("直连其他电脑需要 https:// 地址，配对口令不会以明文发送。"));
    return pairing;
}

// Editing shows the saved host's alias, account and remove controls, and its address field only
// when it is not reached through a relay; a new pairing shows the paste section and, while busy, a
// busy row.
hostpairing::Layout hostpairing::layout(bool editing, bool editingRelay, bool hostSelected, bool inviteHeld,
                                        bool busy, const QString &address)
{
    Layout layout;
    layout.title = editing ? L("主机设置") : L("连接主机");
    layout.pasteSection = !editing;
    layout.busyRow = !editing && busy;
    layout.aliasField = editing;
    layout.addressField = editing && !editingRelay;
    layout.accountSection = editing;
    layout.removeButton = editing;
    // With no host at all the only way forward is a pairing link.
    layout.appearanceMenus = !hostSelected && !inviteHeld;
    // The cancel button appears exactly when the appearance menus do not.
    layout.cancel = !layout.appearanceMenus;
    layout.cancelEnabled = !busy;
    layout.save = editing;
    layout.saveTitle = busy ? L("连接中") : L("保存");
    // Saving needs a non-empty address and no save already in flight.
    layout.saveEnabled = !busy && !address.isEmpty();
    return layout;
}

// ---- The form ---------------------------------------------------------------

HostPairingForm::HostPairingForm(std::shared_ptr<HostPairingOperations> operations,
                                 std::optional<SavedHost> editing, std::optional<RelayInvite> invite,
                                 QObject *parent)
    : QObject(parent), m_operations(std::move(operations)), m_editing(std::move(editing)),
      m_invite(std::move(invite))
{
    // An edited host starts with its alias and its id as the address; an invite fills the address
    // from its host; otherwise both start empty.
    if (m_editing) {
        m_alias = m_editing->alias;
        m_address = m_editing->id();
    } else if (m_invite) {
        m_address = m_invite->host().toString();
    }
}

HostPairingForm::~HostPairingForm() = default;

hostpairing::Layout HostPairingForm::layout() const
{
    return hostpairing::layout(m_editing.has_value(), editingRelay(), m_operations->selected().has_value(),
                               m_invite.has_value(), m_busy, m_address);
}

void HostPairingForm::setAlias(const QString &alias)
{
    if (alias == m_alias)
        return;
    m_alias = alias;
    emit changed();
}

void HostPairingForm::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    // An address that differs from the invite's host drops the invite, so the next save pairs
    // directly.
    if (m_invite && m_invite->host().toString() != address)
        m_invite.reset();
    emit changed();
}

void HostPairingForm::setToken(const QString &token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit changed();
}

void HostPairingForm::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit changed();
}

void HostPairingForm::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit changed();
}

// A valid link replaces the invite and the address, clears the token and the error, then starts
// saving at once; an invalid one only sets the error.
void HostPairingForm::acceptLink(const QString &text)
{
    const auto parsed = RelayInvite::parse(text.trimmed());
    if (!parsed) {
        setError(L("这不是有效的 Razedu CLI 配对链接"));
        return;
    }
    m_invite = parsed;
    m_address = parsed->host().toString();
    m_token.clear();
    m_error.reset();
    emit changed();
    startSave();
}

// The proposed change is taken and cleared first. Declining also drops the invite; accepting saves
// again with the change as confirmed, and save compares it with the change it computes anew.
void HostPairingForm::answerSwitch(bool switchConnection)
{
    const auto change = m_proposedChange;
    m_proposedChange.reset();
    if (!switchConnection)
        m_invite.reset();
    emit changed();
    if (switchConnection && change)
        startSave(change);
}

// Any failure of the removal becomes the form's error and false; finished is emitted only on
// success.
bool HostPairingForm::removeHost()
{
    try {
        m_operations->removeCurrent();
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        return false;
    }
    emit finished();
    return true;
}

// A new form opened with an invite saves at once; a form editing a saved host never does.
void HostPairingForm::appeared()
{
    if (!m_editing && m_invite)
        startSave();
}

void HostPairingForm::startSave(std::optional<HostPairingChange> confirmed)
{
    // The coroutine checks that the form is alive after every wait.
    save(std::move(confirmed));
}

QCoro::Task<> HostPairingForm::save(std::optional<HostPairingChange> confirmed)
{
    // A save started while another is running is ignored.
    if (m_busy)
        co_return;
    QPointer<HostPairingForm> self(this);
    // operations is copied so that it outlives the form if the form is destroyed during a wait.
    const std::shared_ptr<HostPairingOperations> operations = m_operations;
    // Feedback of the result only: a save that stops at the question or
    // silently plays nothing.
    const HapticOperation feedback;
    setBusy(true);
    setError(std::nullopt);
    const std::optional<SavedHost> selected = operations->selected();
    const std::optional<QString> startContext =
        selected ? std::optional(selected->contextID()) : std::nullopt;
    // The selection and the form itself must be as they were before anything
    // is stored or spent.
    auto stillCurrent = [&]() {
        const auto now = operations->selected();
        const std::optional<QString> context = now ? std::optional(now->contextID()) : std::nullopt;
        return self && context == startContext;
    };
    try {
        // Only when a host is already selected: the new address and transport title come from the
        // invite, the typed direct address or the edited relay host's own pairing. If either
        // differs from the selected host's, the save stops and proposes a switch.
        if (selected) {
            QUrl address;
            QString title;
            if (m_invite) {
                address = m_invite->host();
                title = operations->relayTitle(address.host());
            } else if (!editingRelay()) {
                const Pairing typed = hostpairing::directPairing(m_address, QString());
                address = typed.address;
                title = operations->transportTitle(typed);
            } else {
                address = m_editing->pairing.address;
                title = operations->transportTitle(m_editing->pairing);
            }
            if (address != selected->pairing.address ||
                title != operations->transportTitle(selected->pairing)) {
                const QString name = m_alias.isEmpty() ? address.host() : m_alias;
                const HostPairingChange change{selected->contextID(), address,
                                               name + QStringLiteral(" · ") + title};
                // The proposed change must equal the confirmed one in context, address and label,
                // so a confirmation given for an earlier selection or earlier typing asks again.
                if (confirmed != change) {
                    m_proposedChange = change;
                    emit changed();
                    setBusy(false);
                    co_return;
                }
            }
        }
        // The invite path is checked with stillCurrent just before redeeming, since redeeming
        // spends the invite.
        if (m_invite) {
            if (!stillCurrent()) {
                setBusy(false);
                co_return;
            }
            co_await storeRedeemed(m_invite->relay);
        } else {
            // A typed token that lacks the device-token prefix is traded for a device token first.
            // Any failure of that exchange is swallowed, and a token the host issues replaces the
            // typed one through setToken before the pairing is built.
            if (!m_token.isEmpty() && !m_token.startsWith(hostpairing::deviceTokenPrefix())) {
                const Pairing typed = hostpairing::directPairing(m_address, m_token);
                std::optional<QString> issued;
                try {
                    issued = co_await operations->exchange(typed, operations->deviceName());
                } catch (...) {
                    // A host that cannot exchange keeps the typed token.
                }
                if (!self)
                    co_return;
                if (issued)
                    setToken(*issued);
            }
            // A host reached through a relay keeps its saved pairing; any other address passes
            // directPairing's http check again.
            Pairing chosen =
                editingRelay() ? m_editing->pairing : hostpairing::directPairing(m_address, m_token);
            // A blank token keeps the saved one, at the saved address or at
            // the new one the host moved to.
            if (m_token.isEmpty() && m_editing)
                chosen = chosen.address == m_editing->pairing.address
                             ? m_editing->pairing
                             : Pairing(chosen.address, m_editing->pairing.token);
            if (!stillCurrent()) {
                if (self)
                    setBusy(false);
                co_return;
            }
            // A new pairing at an address already saved updates that host, so its alias is kept
            // when none was typed.
            const std::optional<SavedHost> target =
                m_editing ? m_editing : hostPairingHostAt(operations->hosts(), chosen.address);
            co_await operations->pair(chosen, hostPairingAlias(m_alias, target), target);
        }
        // After the last wait the form may be gone; then no feedback, busy change or finished
        // signal is sent.
        if (!self)
            co_return;
        feedback.finish(HapticKind::success);
        setBusy(false);
        emit finished();
    } catch (...) {
        if (!self)
            co_return;
        feedback.fail(std::current_exception());
        setError(errorDescription(std::current_exception()));
        setBusy(false);
    }
}

// operations and the alias are copied before the first wait, so nothing after it touches the form.
// The pairing is relayed at the offer's address with the redeemed token and channel, and it is
// matched to any saved host at that address.
QCoro::Task<> HostPairingForm::storeRedeemed(RelayPairingOffer offer)
{
    // Once redeemed, the one-time invite is spent on the host: whatever
    // happens to the form or the selection meanwhile, the pairing it bought
    // is stored rather than lost.
    const std::shared_ptr<HostPairingOperations> operations = m_operations;
    const QString alias = m_alias;
    const RelayRedemption redeemed = co_await operations->redeem(offer, operations->deviceName());
    const Pairing pairing = Pairing::relayed(offer.address(), redeemed.token, redeemed.channel);
    const std::optional<SavedHost> target = hostPairingHostAt(operations->hosts(), pairing.address);
    co_await operations->pair(pairing, hostPairingAlias(alias, target), target);
}
