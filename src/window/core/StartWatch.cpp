#include "window/core/StartWatch.h"

#include "workspace/ConversationStarts.h"
#include "workspace/Workspace.h"

StartWatch::StartWatch(Workspace &workspace, OutboxSender &outbox, SavedHost host,
                       std::function<QString()> directory, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_outbox(outbox), m_host(std::move(host)),
      m_directory(std::move(directory))
{
    connect(&m_outbox, &OutboxSender::itemsChanged, this, &StartWatch::itemsChanged);
    // Prompts staged by an earlier run come back after the window is up; a
    // start among them is shown as one begun here.
    connect(&m_outbox, &OutboxSender::adopted, this, &StartWatch::adopt);
    connect(&m_workspace, &Workspace::infoChanged, this, [this] {
        if (m_awaitsAccount)
            adopt();
    });
}

std::optional<OutboxSender::Item> StartWatch::item() const
{
    auto found = m_outbox.item(m_id);
    if (!found || found->session)
        return std::nullopt;
    return found;
}

void StartWatch::follow(std::optional<QString> id)
{
    m_id = std::move(id);
    m_phase.reset();
    itemsChanged();
}

void StartWatch::adopt()
{
    if (item())
        return;
    // The host's accounts are read after the window is up: asked before, it
    // asks again once they are.
    m_awaitsAccount = !m_workspace.account();
    if (m_awaitsAccount)
        return;
    // Only a start of the host and account shown: another account's start
    // on the same host waits for that account's window.
    if (const auto found = ConversationStarts(m_workspace, m_outbox).pendingStart(m_host))
        follow(found->id);
}

void StartWatch::itemsChanged()
{
    // A start withdrawn, dismissed or never staged is followed no more.
    if (m_id && !m_outbox.item(m_id))
        m_id.reset();
    const auto current = item();
    const std::optional<OutboxSender::Phase::Kind> phase =
        current ? std::optional(current->phase.kind) : std::nullopt;
    if (phase != m_phase) {
        m_phase = phase;
        // Each time the start turns delivered (again, after a retry of one
        // whose conversation could not be followed) it is finished.
        if (phase == OutboxSender::Phase::Kind::delivered)
            finish(QPointer<StartWatch>(this), current->id);
    }
    emit changed();
}

QCoro::Task<> StartWatch::finish(QPointer<StartWatch> self, QString id)
{
    if (!self)
        co_return;
    ConversationStarts starts(self->m_workspace, self->m_outbox);
    const SavedHost host = self->m_host;
    const QString directory = self->m_directory ? self->m_directory() : QString();
    const auto conversation = co_await starts.finishStarting(id, host, directory);
    if (!self || !conversation)
        co_return;
    if (self->m_id == id) {
        self->m_id.reset();
        self->m_phase.reset();
    }
    emit self->landed(*conversation, id);
    emit self->changed();
}
