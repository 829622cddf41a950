#pragma once

#include "model/ModelService.h"
#include "model/Pairing.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class HostClient;
class RemoteConnection;
class Workspace;

// What the API model services sheet works with: the host server of this
// computer (never another selected host), the list of vendors and services
// it answers, one change at a time, and the text of the last failure.
class ModelServices final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelServices)
public:
    using Work = std::function<QCoro::Task<>(HostClient client)>;

    ModelServices(Workspace &workspace, RemoteConnection *remote, QObject *parent = nullptr);
    ~ModelServices() override;

    // The pairing of this computer's host, known after the first load.
    const std::optional<Pairing> &client() const { return m_client; }
    const std::optional<ModelServiceListing> &listing() const { return m_listing; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }

    // Connects to this computer's host when needed and reads the list; a
    // new call ("刷新") drops the running one. A failure shows unless the
    // load was dropped; the error stays until a load succeeds.
    void load();
    // Reads the list again in the background: a failure changes nothing.
    // Afterwards the workspace reads its host again when it is this one.
    void reload();
    // Runs one change on this computer's host unless one runs; then reloads.
    void act(Work work);
    void setEnabled(const QString &serviceId, bool enabled);
    // The sheet went away: the load stops and the workspace reads its host
    // again, whichever host it shows.
    void closed();

signals:
    void changed();

private:
    QCoro::Task<> runLoad(QPointer<ModelServices> self, quint64 generation);
    static QCoro::Task<> runReload(QPointer<ModelServices> self, Pairing pairing);
    static QCoro::Task<> runAct(QPointer<ModelServices> self, Pairing pairing, Work work);

    Workspace &m_workspace;
    QPointer<RemoteConnection> m_remote;
    std::optional<Pairing> m_client;
    std::optional<ModelServiceListing> m_listing;
    bool m_busy = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
};
