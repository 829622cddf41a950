#pragma once

#include "host-service/RemoteRecords.h"
#include "model/SavedHost.h"
#include "pairing/core/ConnectionDiagnostics.h"
#include "ui-kit/KitSheet.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class QLabel;
class QVBoxLayout;
class RelayTransport;
class Workspace;

// The diagnostics sheet of a saved host: how it is reached and how that went
// lately (the route, the local network, the relays' last measures, failed
// requests and hangs), the devices paired with it and, for this computer's
// host, the request to update its host server, which the local host
// monitor carries out once no task runs.
class DiagnosticsView final : public KitSheet
{
    Q_OBJECT
public:
    // The facts come from the workspace, which outlives the sheet; a host
    // paired through a relay is asked for its devices through the
    // workspace's relay transport.
    DiagnosticsView(Workspace &workspace, SavedHost host, QWidget *parent = nullptr);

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

    Workspace &m_workspace;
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
