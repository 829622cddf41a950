#pragma once

#include "host-service/RemoteRecords.h"
#include "model/SavedHost.h"
#include "pairing/core/ConnectionDiagnostics.h"
#include "ui-kit/KitSheet.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class QLabel;
class QVBoxLayout;
class RelayTransport;

// The diagnostics sheet of a saved host: how it is reached and how that went
// lately (the route, the local network, the relays' last measures, failed
// requests and hangs), the devices paired with it and, for this computer's
// host, the request to update its host server, which the local host
// monitor carries out once no task runs.
class DiagnosticsView final : public KitSheet
{
    Q_OBJECT
public:
    struct Operations
    {
        // The facts of a host as the application knows them now.
        std::function<connectiondiagnostics::Facts(const SavedHost &)> facts;
        // Calls `changed` while `receiver` lives whenever the selected
        // host's information or its last answer changes.
        std::function<void(QObject *receiver, std::function<void()> changed)> watch;
        // The application's relay transport, through which a host paired
        // through a relay is asked for its devices.
        std::function<std::shared_ptr<RelayTransport>()> relay;
    };

    DiagnosticsView(Operations operations, SavedHost host, QWidget *parent = nullptr);

    // Gathers the facts again and reloads the paired devices.
    void reload();
    // Asks for the update of this computer's host server.
    void requestUpdate();

    // The paired devices as last loaded; none while loading or after a failure.
    const std::optional<QList<PairedDevice>> &devices() const { return m_devices; }
    const std::optional<QString> &devicesError() const { return m_devicesError; }

signals:
    void devicesLoaded();

protected:
    void refresh() override;

private:
    static QCoro::Task<> loadDevices(QPointer<DiagnosticsView> view, Pairing pairing,
                                     std::shared_ptr<RelayTransport> relay, int generation);
    void rebuild();

    Operations m_operations;
    SavedHost m_host;
    std::optional<QList<PairedDevice>> m_devices;
    std::optional<QString> m_devicesError;
    bool m_loadingDevices = false;
    int m_generation = 0;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_sections = nullptr;
    KitButton *m_update = nullptr;
    KitButton *m_reload = nullptr;
    KitButton *m_done = nullptr;
};
