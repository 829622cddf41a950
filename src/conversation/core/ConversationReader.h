#pragma once

#include "model/Account.h"
#include "transcript/core/ReaderActions.h"

#include <QObject>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ConversationHandoffActions;
class ConversationSync;

// What the reader's links, passages and resources do on the thread screen:
// links open a preview or go to the system, files come from this computer
// or the host, and the reader's callbacks report into the screen's state.
// Main thread only; no widgets.
class ConversationReader final : public QObject
{
    Q_DISABLE_COPY_MOVE(ConversationReader)
public:
    // What the reader reads of the world around the screen; every field set.
    struct Context
    {
        std::function<std::optional<Account>()> account;
        std::function<QList<HandoffTarget>(const std::optional<QString> &excluding)> handoffTargets;
        // Opens a mailto: or tel: link with the system.
        std::function<void(const QUrl &)> openWithSystem;
        // What the reading views hand an address to outside the application.
        ReaderActions::Opener opener;
    };

    // A seamless handoff asked for from the text goes to `handoff`.
    ConversationReader(ConversationSync &sync, Context context, ConversationHandoffActions &handoff, QObject *parent = nullptr);

    void openResource(const QString &link);
    QCoro::Task<std::optional<QByteArray>> loadResourceData(QString path);
    const ReaderActions &readerActions();

private:
    ConversationSync &m_sync;
    Context m_context;
    ConversationHandoffActions &m_handoff;
    std::optional<ReaderActions> m_readerActions;
};
