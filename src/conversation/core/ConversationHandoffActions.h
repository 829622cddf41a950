#pragma once

#include "model/Account.h"
#include "transcript/core/ReaderActions.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class ConversationSync;

// Handing the conversation to another account in one step, and turning
// chain mode on or off. Main thread only; no widgets.
class ConversationHandoffActions final : public QObject
{
    Q_DISABLE_COPY_MOVE(ConversationHandoffActions)
public:
    // What a handoff reads of the world around the screen; every field set
    // but `openHandedOff`.

    ConversationHandoffActions(ConversationSync &sync, QObject *parent = nullptr);
    // Ends a handoff's settle wait (the screen went away).
    ~ConversationHandoffActions() override;

    QCoro::Task<> runSeamlessHandoff(QString targetAccountId, std::optional<QString> upToTurnId);
    void cancelHandoff();
    QCoro::Task<> toggleChainMode(bool enabled);

private:
    ConversationSync &m_sync;
    std::shared_ptr<CancelToken> m_handoff;
};
