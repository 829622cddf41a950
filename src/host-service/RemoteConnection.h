#pragma once

#include "host-service/HostRuntime.h"
#include "host-service/RemoteRecords.h"
#include "host-service/ReplyOrder.h"
#include "model/Pairing.h"
#include "model/RelayRouteView.h"
#include "platform/UserServices.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HostMonitor;
class HostSettingsStore;
class LocalHostFinder;
class LocalHostWorkspace;
namespace testremoteconnection {
class TestRemoteConnection;
}

// The application's model of this computer as a host: whether its host
// server has been found and paired, which account it runs, its relay state,
// its phone settings, the devices paired with it and the current phone
// invite. One per process, on the main thread; views observe its signals.
// It keeps this state and the user's actions; finding the host, watching it,
// its settings, invites and updates are done by the objects it composes.
class RemoteConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteConnection)
public:
    enum class Step
    {
        host = 0,
        connect = 1
    };
    using RelayInfo = remote::RelayInfo;
    using Action = std::function<QCoro::Task<>()>;

    // `application` is what the local host service runs and what a requested
    // host update restarts it into. `routes` names the built-in relays the
    // relay title tells apart; without it, the built-in relays only.
    explicit RemoteConnection(
        HostRuntime::ServiceApplication application = HostRuntime::ServiceApplication::running(),
        QObject *parent = nullptr);
    RemoteConnection(HostRuntime::ServiceApplication application, RelayRouteView routes,
                     QObject *parent = nullptr);
    ~RemoteConnection() override;

    Step step() const { return m_step; }
    void setStep(Step step);
    bool busy() const { return m_busy; }
    const std::optional<QString> &message() const { return m_message; }
    void setMessage(std::optional<QString> message);
    const std::optional<QString> &accountName() const { return m_accountName; }
    const std::optional<QUrl> &inviteURL() const { return m_inviteURL; }
    const std::optional<QDateTime> &expiresAt() const { return m_expiresAt; }
    bool readyForPhone() const { return m_readyForPhone; }
    bool needsApproval() const { return m_needsApproval; }
    const std::optional<Pairing> &localPair() const { return m_localPair; }
    bool wantsInvite() const { return m_wantsInvite; }
    void setWantsInvite(bool wants);
    const std::optional<RelayInfo> &relay() const { return m_relay; }
    const std::optional<HostSettings> &hostSettings() const;
    const QList<PairedDevice> &devices() const { return m_devices; }

    // "远程在线", "本机未连接" or "本机已连接".
    QString health() const;
    // The short title of the relay the host server uses.
    QString relayTitle() const;
    // The relay is online and the host's CLIs are ready.
    bool relayReady() const;
    QString computerName() const;

    // Starts a user action: one at a time, its error text going to
    // `message`. While another action runs the new one does not run; it is
    // refused with a message saying so, and run() returns false.
    bool run(Action action);

    // One operation of the per-user service manager on a label, ended after
    // the manager's time-out.
    static QCoro::Task<> command(UserServices::Command command, QString label);

    // Finds the local host again and reloads relay state, settings and
    // paired devices. Never throws.
    QCoro::Task<> refresh();
    QCoro::Task<> loadDevices();

    // Edits the host settings through `edit`, shows the result at once and
    // sends the whole record.
    void updateHostSettings(const std::function<void(HostSettings &)> &edit);
    // Sets, or with none clears, the phone permission ceiling of one project.
    void setPhoneCeiling(const QString &project, const std::optional<QString> &mode);

    // Starts the monitor loop once; later calls change nothing. The
    // workspace must outlive this object.
    void monitor(LocalHostWorkspace *workspace);

    // Makes this computer's host server run and be paired, registering the
    // per-user service when nothing answers; unless told not to select it,
    // adds or selects it in the workspace.
    QCoro::Task<> connectLocal(LocalHostWorkspace *workspace, bool select);
    QCoro::Task<> advanceHost(LocalHostWorkspace *workspace);

    // Silent setup for phones, optionally with an invite. Never throws.
    QCoro::Task<> autoSetup(LocalHostWorkspace *workspace, bool invite);
    // Asks the host server for a one-time invite and builds `inviteURL`.
    QCoro::Task<> generateInvite();
    // Removes one paired device on the host, then from `devices`.
    QCoro::Task<> revoke(PairedDevice device);

    // A network change or wake-up: tells the host server with the current
    // proxy.
    void relayPathChanged();

    // The network path signature: the available interfaces joined with ","
    // while the path is usable, empty otherwise.
    static QString pathSignature(bool satisfied, const QStringList &interfaces);
    // Whether a new signature is a change worth reporting after `last`.
    static bool pathChangeReported(const std::optional<QString> &last, const QString &signature);
    // The pairing link of an invite.
    static std::optional<QUrl> inviteLink(const QString &relay, const QString &hostId, const QString &key,
                                          const QString &invite);
    // A decimal integer: optional sign, digits, within 64 bits.
    static std::optional<qint64> decimalInteger(const QString &text);

signals:
    void stepChanged();
    void busyChanged();
    void messageChanged();
    void accountNameChanged();
    void inviteChanged();
    void readyForPhoneChanged();
    void needsApprovalChanged();
    void localPairChanged();
    void wantsInviteChanged();
    void relayChanged();
    void hostSettingsChanged();
    void devicesChanged();

private:
    struct Found
    {
        Pairing pairing;
        QString accountName;
    };

    void setBusy(bool busy);
    void setAccountName(std::optional<QString> name);
    void setInvite(std::optional<QUrl> url, std::optional<QDateTime> expires);
    void setReadyForPhone(bool ready);
    void setNeedsApproval(bool needs);
    void setLocalPair(std::optional<Pairing> pairing);
    void setRelay(std::optional<RelayInfo> relay);
    void setDevices(QList<PairedDevice> devices);

    QCoro::Task<> runAction(Action action);
    QCoro::Task<QByteArray> get(QUrl url, double timeout);
    QCoro::Task<std::optional<Found>> findHost();
    QCoro::Task<bool> retireLegacyHost(Pairing legacy);
    QCoro::Task<> loadRelay();
    QCoro::Task<> healLocalPairing(LocalHostWorkspace *workspace);
    QCoro::Task<> enable(QString label);
    QCoro::Task<> applyRequestedUpdate();
    QCoro::Task<> monitorPass(LocalHostWorkspace *workspace);

    const HostRuntime::ServiceApplication m_application;
    Step m_step = Step::host;
    bool m_busy = false;
    std::optional<QString> m_message;
    std::optional<QString> m_accountName;
    std::optional<QUrl> m_inviteURL;
    std::optional<QDateTime> m_expiresAt;
    bool m_readyForPhone = false;
    bool m_needsApproval = false;
    std::optional<Pairing> m_localPair;
    bool m_wantsInvite = false;
    std::optional<RelayInfo> m_relay;
    RelayRouteView m_routes;
    // Relay loads overlap (the monitor's pass, an invite, the user's setup).
    ReplyOrder m_relayOrder;
    QList<PairedDevice> m_devices;
    bool m_refreshing = false;
    // What the last look at the local host found: its CLIs are ready; the
    // legacy host holds the port with jobs running (until a host is
    // accepted); the legacy host is being retired right now.
    bool m_cliReady = false;
    bool m_legacyHostBlocking = false;
    bool m_retiringLegacy = false;
    // The monitor's next automatic setup, no earlier than this after a
    // setup that left something missing.
    QDateTime m_nextAttempt;
    std::unique_ptr<LocalHostFinder> m_finder;
    std::unique_ptr<HostSettingsStore> m_settings;
    std::unique_ptr<HostMonitor> m_monitor;

    friend class testremoteconnection::TestRemoteConnection;
};
