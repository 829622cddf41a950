#pragma once

#include "model/Pairing.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class LocalHostWorkspace;

// Keeps looking at the local host while the application runs: a pass every
// few seconds once the workspace is restored, and a report to the host
// server whenever this computer's network changes under it (interfaces,
// wake from sleep, the session's proxy), since its relay connection is then
// likely gone.
class HostMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostMonitor)
public:
    using Pass = std::function<QCoro::Task<>()>;

    explicit HostMonitor(QObject *parent = nullptr);
    ~HostMonitor() override;

    // Starts watching the network and the loop: until the workspace is
    // ready it looks again every second; then it runs `pass` and sleeps 4 s
    // after the end of each pass. Only the first call starts anything;
    // later ones return false. The workspace must outlive this object; the
    // loop ends when this object goes.
    bool start(LocalHostWorkspace *workspace, Pass pass);
    bool started() const { return m_started; }

    // Takes one reading of the network path (its signature): a change worth
    // reporting emits pathChanged.
    void observePath(const QString &signature);

    // The session's proxy is not the one last reported to the host.
    bool proxyChanged() const;
    // Tells the host server that the network path changed, with the current
    // proxy, which counts as reported from now on. A failed report waits
    // for the next change, wake-up or proxy change.
    void reportNetworkChange(Pairing pairing);

    // The network path signature: the available interfaces joined with ","
    // while the path is usable, empty otherwise.
    static QString pathSignature(bool satisfied, const QStringList &interfaces);
    // Whether a new signature is a change worth reporting after `last`.
    static bool pathChangeReported(const std::optional<QString> &last, const QString &signature);

signals:
    // The network path changed or the computer woke up.
    void pathChanged();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void watchNetwork();
    void readPath();
    static QCoro::Task<> loop(QPointer<HostMonitor> self, LocalHostWorkspace *workspace);
    static QCoro::Task<> sendReport(Pairing pairing, QJsonObject body);

    Pass m_pass;
    bool m_started = false;
    std::optional<QString> m_lastSignature;
    std::optional<QString> m_knownProxy;
};
