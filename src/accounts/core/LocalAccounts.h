#pragma once

#include "accounts/core/AuthorizationBrowser.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/Pairing.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class HostClient;
class RemoteConnection;
class Workspace;

// The state and operations of the sheet of this computer's CLI accounts.
// It always works on the host server of this computer (the remote
// connection's local pairing, connected without selecting it), never on
// another selected host: loads its accounts with the switched-off ones and
// keeps its login jobs current every 2 seconds on the shared clock while
// the sheet is open; adds an account and starts its sign-in, signs one in
// again, switches one off or on, one operation at a time, reading the host
// again after each.
class LocalAccounts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalAccounts)
public:
    using Work = std::function<QCoro::Task<>(HostClient client, LocalAccounts &self)>;

    LocalAccounts(RemoteConnection &remote, Workspace &workspace, QObject *parent = nullptr);
    ~LocalAccounts() override;

    // The local pairing once the load has reached a host that manages
    // several accounts; none before.
    const std::optional<Pairing> &client() const { return m_client; }
    const std::optional<HostInfo> &info() const { return m_info; }
    const QList<Job> &logins() const { return m_logins; }
    const QString &label() const { return m_label; }
    const QString &engine() const { return m_engine; }
    AuthorizationBrowser newAccountBrowser() const { return m_newAccountBrowser; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    // The pairing of this computer's host as the connection knows it.
    std::optional<Pairing> localPair() const;

    void setLabel(const QString &label);
    void setEngine(const QString &engine);
    // Kept in the defaults for every later opening of the sheet.
    void setNewAccountBrowser(AuthorizationBrowser browser);
    // Shows a failure of the sheet's own actions (opening a sign-in page),
    // or clears it.
    void setError(std::optional<QString> error);

    // Starts the load (again): cancels the running one. "刷新".
    void load();
    // Ends the load loop (the sheet went away); operations finish.
    void stop();
    // The sheet closed: the rest of the application reads the host again.
    void closed();

    // Runs one operation with the client: refused while another runs or
    // before the load reached the host; reads the host again afterwards.
    void act(Work work);
    // "添加并登录" with the trimmed label and the add form's browser.
    void add();
    // "登录" / "重新授权" with the browser chosen.
    void login(const QString &accountId, AuthorizationBrowser browser);
    // "取消": stops the account's login job.
    void cancelLogin(const QString &accountId);
    // The enable switch turned on or off.
    void setEnabled(const QString &accountId, bool enabled);

signals:
    void changed();

private:
    static QCoro::Task<> runLoad(QPointer<LocalAccounts> self, quint64 generation);
    static QCoro::Task<> runAct(QPointer<LocalAccounts> self, Pairing pairing, Work work);
    // login(_:browser:with:): checks the browser against `info`, starts the
    // job, remembers the browser and puts the job first while the sheet's
    // state is still there (the job starts also when it is not).
    static QCoro::Task<> startLogin(QPointer<LocalAccounts> self, HostClient client, QString accountId,
                                    AuthorizationBrowser browser, std::optional<HostInfo> info);
    bool loading(quint64 generation) const { return m_generation == generation; }
    void refreshHostInfo(const Pairing &pairing);

    QPointer<RemoteConnection> m_remote;
    Workspace &m_workspace;
    std::optional<Pairing> m_client;
    std::optional<HostInfo> m_info;
    QList<Job> m_logins;
    QString m_label;
    QString m_engine = QStringLiteral("claude");
    AuthorizationBrowser m_newAccountBrowser = AuthorizationBrowser::system;
    bool m_busy = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
};
