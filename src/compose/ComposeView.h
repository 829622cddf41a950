#pragma once

#include "compose/ModelControlsModel.h"
#include "model/Conversation.h"
#include "model/DraftAttachment.h"
#include "model/SavedHost.h"
#include "ui-kit/KitSheet.h"

#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AttachmentPicker;
class DraftState;
class ErrorLine;
class PasteDraft;
class QLabel;
class QPushButton;
class KitButton;
class OutboxSender;
class RelayTransport;
class Workspace;
class FolderPicker;

// The sheet's decisions, without widgets.
namespace composeview {
// Each working folder of the session list once, in list order.
QStringList recentFolders(const QList<Conversation> &sessions);
// The agent named in the texts: the current account's agent for the
// remembered model, "AI" without an account.
QString agentName(const std::optional<Account> &account, const std::optional<ModelSelection> &selection);
// A folder the host can start in: an absolute path.
bool usableFolder(const QString &cwd);
} // namespace composeview

// The sheet in which a new conversation starts on a saved host: a working
// folder on the host, the first message with its attachments, the model and
// permission controls, and the send that starts the conversation and waits
// for the host to name it. The presenter gets the conversation and closes
// the sheet.
class ComposeView final : public KitSheet
{
    Q_OBJECT
public:
    // The sheet reads `workspace` (its recent working folders, the current
    // account and its remembered model, which makes a new request, whether a
    // message may start a conversation) and starts the conversation through
    // it, its first prompt going through `outbox`; both are held weakly, and
    // a start once either is gone fails as cancelled. `modelLists` keeps the
    // last good model list of each host and account for the model controls.
    ComposeView(Workspace &workspace, OutboxSender &outbox, ModelListMemory &modelLists, SavedHost host,
                std::optional<QString> directory, std::function<void(const Conversation &)> onStart,
                QWidget *parent = nullptr);
    ~ComposeView() override;

    const QString &cwd() const { return m_cwd; }
    void setCwd(const QString &cwd);
    DraftState &draft() const { return *m_draft; }
    bool busy() const { return m_busy; }
    QUuid requestID() const { return m_requestID; }
    bool canSubmit() const;
    // The send button's and the text box's one action.
    void submit();
    // The folder browser while it is open.
    FolderPicker *folderBrowser() const;

signals:
    void busyChanged();

public slots:
    void reject() override;

protected:
    void refresh() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<> send();
    void chooseDirectory();
    void renewRequest();
    void apply();
    void setBusy(bool busy);

    QPointer<Workspace> m_workspace;
    QPointer<OutboxSender> m_outbox;
    // The relay transport the folder picker reaches the host through.
    const std::shared_ptr<RelayTransport> m_relay;
    SavedHost m_host;
    std::function<void(const Conversation &)> m_onStart;
    QString m_cwd;
    bool m_busy = false;
    bool m_started = false;
    QUuid m_requestID = QUuid::createUuid();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    DraftState *m_draft;
    QLabel *m_folderHeader;
    QPushButton *m_folder;
    QLabel *m_messageHeader;
    PasteDraft *m_box;
    QWidget *m_controls = nullptr;
    AttachmentPicker *m_picker;
    QLabel *m_footnote;
    ErrorLine *m_error;
    KitButton *m_cancel;
    KitButton *m_send;
    QPointer<FolderPicker> m_browser;
};
