#pragma once

#include "model/Account.h"
#include "transcript/core/ReaderActions.h"

#include <QObject>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ConversationHandoffActions;
class ConversationSync;

// What the reader's links, passages and resources do on the conversation screen:
// links open a preview or go to the system, files come from this computer
// or the host, and the reader's callbacks report into the screen's state.
// Main thread only; no widgets.
class ConversationReader final : public QObject
{
    Q_DISABLE_COPY_MOVE(ConversationReader)
public:
    // What the reader reads of the world around the screen; every field set.

    // A seamless handoff asked for from the text goes to `handoff`.
    // A mailto: or tel: link goes to `openWithSystem`; `opener` is what the
    // reading views hand an address to outside the application.
    ConversationReader(ConversationSync &sync, std::function<void(const QUrl &)> openWithSystem,
                       ReaderActions::Opener opener, ConversationHandoffActions &handoff,
                       QObject *parent = nullptr);

    void openResource(const QString &link);
    QCoro::Task<std::optional<QByteArray>> loadResourceData(QString path);
    const ReaderActions &readerActions();

private:
    ConversationSync &m_sync;
    const std::function<void(const QUrl &)> m_openWithSystem;
    const ReaderActions::Opener m_opener;
    ConversationHandoffActions &m_handoff;
    std::optional<ReaderActions> m_readerActions;
};
