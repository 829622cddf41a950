#pragma once

#include "model/SavedHost.h"
#include "pairing/core/RelayInvite.h"
#include "relay/RelayPairingOffer.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class RelayTransport;
class Workspace;

// A proposed switch of the active connection, asked about before a save
// changes where the application talks to: from the selected host's context
// to a new address, with the line the question shows.
struct HostPairingChange
{
    QString from;
    QUrl to;
    QString title;

    bool operator==(const HostPairingChange &) const = default;
};

// What the form needs of the application: the host book, route titles and
// the calls that redeem, exchange, store and remove. The window's is the
// workspace's (WorkspaceHostPairing); tests give their own. A save holds it
// until it ends, past the form: a redeemed invite is stored all the same.
class HostPairingOperations
{
public:
    virtual ~HostPairingOperations() = default;
    virtual std::optional<SavedHost> selected() const = 0;
    virtual QList<SavedHost> hosts() const = 0;
    virtual QString transportTitle(const Pairing &pairing) const = 0;
    // The title of a relay server by its host name.
    virtual QString relayTitle(const std::optional<QString> &host) const = 0;
    virtual QCoro::Task<RelayRedemption> redeem(RelayPairingOffer offer, QString name) = 0;
    // Trades a typed token for a device token; none when the host hands out
    // none.
    virtual QCoro::Task<std::optional<QString>> exchange(Pairing pairing, QString name) = 0;
    virtual QCoro::Task<> pair(Pairing pairing, QString alias, std::optional<SavedHost> editing) = 0;
    virtual void removeCurrent() = 0;
    virtual QString deviceName() const = 0;
};

// The form's operations on a workspace, held weakly: once it is gone, the
// reads answer nothing and the calls fail as cancelled.
class WorkspaceHostPairing final : public HostPairingOperations
{
public:
    explicit WorkspaceHostPairing(Workspace &workspace);
    ~WorkspaceHostPairing() override;

    std::optional<SavedHost> selected() const override;
    QList<SavedHost> hosts() const override;
    QString transportTitle(const Pairing &pairing) const override;
    QString relayTitle(const std::optional<QString> &host) const override;
    QCoro::Task<RelayRedemption> redeem(RelayPairingOffer offer, QString name) override;
    QCoro::Task<std::optional<QString>> exchange(Pairing pairing, QString name) override;
    QCoro::Task<> pair(Pairing pairing, QString alias, std::optional<SavedHost> editing) override;
    void removeCurrent() override;
    QString deviceName() const override;

private:
    QPointer<Workspace> m_workspace;
    // The workspace's relay transport, which an exchange goes through.
    std::shared_ptr<RelayTransport> m_relay;
};

namespace hostpairing {
// What the device tokens of host servers begin with; such a token is never
// exchanged again.
QString deviceTokenPrefix();

// A direct pairing from typed text. A token never travels in clear to another
// computer: plain http is allowed only for a loopback address. Throws
// HostError with the user text.
Pairing directPairing(const QString &address, const QString &token);
bool loopbackHost(const QString &host);

// The toolbar and rows of the form in a given state.
struct Layout
{
    QString title;
    bool pasteSection = false; // add mode: the paste button and its section
    bool busyRow = false;      // add mode, while a save runs
    bool aliasField = false;
    bool addressField = false; // with the token field
    bool accountSection = false;
    bool removeButton = false;
    bool appearanceMenus = false;
    bool cancel = false;
    bool cancelEnabled = false;
    bool save = false;
    QString saveTitle;
    bool saveEnabled = false;
};
Layout layout(bool editing, bool editingRelay, bool hostSelected, bool inviteHeld, bool busy,
              const QString &address);
} // namespace hostpairing

// The state of the host pairing form and its save: adding a host from a
// pasted link, editing a host's alias, address and token, removing it. Draws
// nothing; the form's widget shows this state and forwards the user's input.
class HostPairingForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostPairingForm)
public:
    HostPairingForm(std::shared_ptr<HostPairingOperations> operations, std::optional<SavedHost> editing,
                    std::optional<RelayInvite> invite = std::nullopt, QObject *parent = nullptr);
    ~HostPairingForm() override;

    const std::optional<SavedHost> &editing() const { return m_editing; }
    bool editingRelay() const { return m_editing && m_editing->pairing.relay.has_value(); }
    const QString &alias() const { return m_alias; }
    void setAlias(const QString &alias);
    const QString &address() const { return m_address; }
    // Drops a held invite whose relay address is no longer the address.
    void setAddress(const QString &address);
    const QString &token() const { return m_token; }
    void setToken(const QString &token);
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<RelayInvite> &invite() const { return m_invite; }
    const std::optional<HostPairingChange> &proposedChange() const { return m_proposedChange; }
    hostpairing::Layout layout() const;

    // A pasted text as a pairing link: a valid one is held and saved at
    // once; anything else shows the invalid-link message and changes
    // nothing else.
    void acceptLink(const QString &text);
    // The answer to "切换连接？": switching saves with the change, cancelling
    // drops the held invite. Either way the question closes.
    void answerSwitch(bool switchConnection);
    // Removes the workspace's current host; false with the error shown when
    // that fails.
    bool removeHost();
    // Runs when the form is shown: a form given an invite saves it at once.
    void appeared();

    // The save; every outcome is reported through the state and signals.
    QCoro::Task<> save(std::optional<HostPairingChange> confirmed = std::nullopt);
    // Starts a save that the form holds and lets go of when it ends.
    void startSave(std::optional<HostPairingChange> confirmed = std::nullopt);

signals:
    void changed();
    // The save stored the host, or the host was removed: the form closes.
    void finished();

private:
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    QCoro::Task<> storeRedeemed(RelayPairingOffer offer);

    const std::shared_ptr<HostPairingOperations> m_operations;
    const std::optional<SavedHost> m_editing;
    QString m_alias;
    QString m_address;
    QString m_token;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<RelayInvite> m_invite;
    std::optional<HostPairingChange> m_proposedChange;
};
