#pragma once

#include "host-service/RemoteRecords.h"
#include "host-service/ReplyOrder.h"
#include "model/Pairing.h"

#include <QJsonObject>
#include <QObject>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The local host server's phone settings as the application shows them:
// read from the host, edited here and sent back. Reads and writes run side
// by side (a periodic load, two edits in quick succession), so each is
// numbered as it starts and a reply is shown only when no newer one has
// been; a local edit counts as shown at once.
class HostSettingsStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostSettingsStore)
public:
    explicit HostSettingsStore(QObject *parent = nullptr);
    ~HostSettingsStore() override;

    const std::optional<HostSettings> &settings() const { return m_settings; }

    // Reads the settings of the host. A host that does not answer this once
    // still has its settings: what is shown stays. Never throws.
    QCoro::Task<> load(Pairing pairing);
    // No host, no settings; every reply still on its way is older.
    void clear();
    // Edits the settings shown through `edit`, shows the result at once and
    // sends the whole record; the reply to the send may replace it, and a
    // refusal puts the previous settings back. Nothing happens while no
    // settings are shown.
    void edit(Pairing pairing, const std::function<void(HostSettings &)> &edit);
    // Sets, or with none clears, the phone permission ceiling of a project.
    void setPhoneCeiling(Pairing pairing, const QString &project, const std::optional<QString> &mode);

signals:
    void settingsChanged();
    // The host refused a change, or it did not arrive; the text says why.
    void sendFailed(const QString &message);

private:
    void setSettings(std::optional<HostSettings> settings);
    void showReply(quint64 request, std::optional<HostSettings> settings);
    // `previous` is what an edit replaced, shown again when the host refuses it.
    QCoro::Task<> send(Pairing pairing, QJsonObject body, quint64 request,
                       std::optional<HostSettings> previous);

    std::optional<HostSettings> m_settings;
    ReplyOrder m_order;
};
