/*
 * Keeps the host's phone settings in m_settings and passes every read and write through m_order,
 * so that an older reply cannot overwrite a newer view. load() and send() each take a number from
 * m_order before they await the host, then hand the decoded reply to showReply(), which applies it
 * only while m_order still lets that number show. edit() and clear() take their number with
 * showNow(), so replies started before them lose. setSettings() is the only writer of m_settings
 * and signals only a real change.
 */
#include "host-service/HostSettingsStore.h"

#include "host-client/HostClient.h"
#include "host-service/detail/HostRequests.h"
#include "model/ErrorDescription.h"

#include <QPointer>

namespace {

// An absent mode still sends the "mode" key, as JSON null, inside the "phoneCeiling" object.
QJsonObject ceilingBody(const QString &project, const std::optional<QString> &mode)
{
    const QJsonObject ceiling{
        {QStringLiteral("project"), project},
        {QStringLiteral("mode"), mode ? QJsonValue(*mode) : QJsonValue(QJsonValue::Null)}};
    return QJsonObject{{QStringLiteral("phoneCeiling"), ceiling}};
}

} // namespace

HostSettingsStore::HostSettingsStore(QObject *parent) : QObject(parent) {}

HostSettingsStore::~HostSettingsStore() = default;

void HostSettingsStore::setSettings(std::optional<HostSettings> settings)
{
    // Equal values, including two empty ones, emit nothing, so a periodic load that returns the
    // same record does not redraw the controls.
    if (m_settings == settings)
        return;
    m_settings = std::move(settings);
    emit settingsChanged();
}

void HostSettingsStore::showReply(quint64 request, std::optional<HostSettings> settings)
{
    if (m_order.show(request))
        setSettings(std::move(settings));
}

QCoro::Task<> HostSettingsStore::load(Pairing pairing)
{
    QPointer<HostSettingsStore> self(this);
    // The number is taken before the request goes out, so a load that answers after a later edit
    // or clear is discarded.
    const quint64 request = m_order.start();
    std::optional<HostSettings> settings;
    try {
        const HostReply reply = co_await HostClient(std::move(pairing)).request(apiPath("host-settings"));
        settings = decodeOptional<HostSettings>(reply.body);
    } catch (...) {
        // The controls keep showing the last settings instead of vanishing
        // until the next load.
        co_return;
    }
    // The store may be destroyed while the request is awaited; nothing is touched once the guarded
    // pointer is null.
    if (!self)
        co_return;
    showReply(request, std::move(settings));
}

void HostSettingsStore::clear()
{
    // Makes every load and send still on its way older, so none of them can bring settings back
    // after the clear.
    m_order.showNow();
    setSettings(std::nullopt);
}

void HostSettingsStore::edit(Pairing pairing, const std::function<void(HostSettings &)> &edit)
{
    if (!m_settings)
        return;
    // Kept so that send() can show it again if the host refuses the edit.
    const HostSettings previous = *m_settings;
    HostSettings edited = previous;
    edit(edited);
    // The edit counts as shown now, so earlier loads are ignored, while the send's own reply under
    // this number may still replace it.
    const quint64 request = m_order.showNow();
    setSettings(edited);
    send(std::move(pairing), edited.toJson(), request, previous);
}

void HostSettingsStore::setPhoneCeiling(Pairing pairing, const QString &project,
                                        const std::optional<QString> &mode)
{
    // Nothing is shown in advance and there is nothing to restore: the ceiling appears only
    // through the host's reply, if no newer reply has been shown.
    send(std::move(pairing), ceilingBody(project, mode), m_order.start(), std::nullopt);
}

QCoro::Task<> HostSettingsStore::send(Pairing pairing, QJsonObject body, quint64 request,
                                      std::optional<HostSettings> previous)
{
    QPointer<HostSettingsStore> self(this);
    std::optional<HostSettings> settings;
    std::exception_ptr failure;
    try {
        const HostReply reply = co_await HostClient(std::move(pairing))
                                    .request(apiPath("host-settings"), jsonOptions("POST", body));
        settings = decodeOptional<HostSettings>(reply.body);
    } catch (...) {
        // The failure is captured so that the guarded pointer can be checked before any member or
        // signal is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A refused edit puts back what the host still has, unless something
        // newer has been shown since: a switch never reads on while it is off.
        if (previous && m_order.show(request))
            setSettings(std::move(previous));
        // Emitted on every failure, including when the restore was skipped because something newer
        // was shown.
        emit sendFailed(errorDescription(failure));
    } else
        showReply(request, std::move(settings));
}
