#pragma once

#include "window/WindowScreens.h"
#include "window/core/ReturnedDraft.h"
#include "window/core/WelcomeRules.h"
#include "compose/NativeDraft.h"
#include "compose/core/ModelControlsRules.h"
#include "model/Conversation.h"
#include "model/SavedHost.h"
#include "ui-kit/KitState.h"
#include "workspace/ProjectGroup.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AttachmentPicker;
class ModelControls;
class ModelListMemory;
class QHBoxLayout;
class DraftState;
class ErrorLine;
class PasteDraft;
class QLabel;
class QMenu;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class Chip;
class PickerPanel;
class PendingBubbleView;
class ConversationLibrary;
class Workspace;

// The welcome screen's folder panel, which lists its folders as a picker's items.
namespace welcome {
// The folder panel: absolute project folders, in order, at most 40.
QList<PickerItem> folderItems(const QList<ProjectGroup> &groups);
} // namespace welcome

// What the welcome screen reads from and asks of the window around it. The
// window fills every entry; each does nothing once the window is gone.
struct WelcomeViewWindow
{
    std::function<QString()> directory; // the working folder chosen for a start
    std::function<void(const QString &)> setDirectory;
    std::function<bool()> outboxAttached;
    std::function<void()> attachOutbox;
    std::function<std::optional<ReturnedDraft>()> takeReturnedDraft;
    // The start under way on this host for this account, while it has no
    // conversation yet; the window follows it.
    std::function<std::optional<OutboxSender::Item>()> starting;
    // Finds a start begun while the screen was not shown.
    std::function<void()> adoptStart;
    // Keeps a draft withdrawn from a bubble whose screen has gone, for the
    // next welcome screen.
    std::function<void(ReturnedDraft)> keepDraft;
    // Opens the send records.
    std::function<void()> showRecords;
    std::function<void(const Conversation &placeholder)> onWelcomeStart;
    std::function<void(ReturnedDraft)> onStartFailed;
    std::function<void(const Conversation &, bool expandProject)> select;
    // Fills the host menu the host chip opens: the same choices as the
    // sidebar footer's. Empty: the chip opens nothing.
    std::function<void(QMenu *)> fillHostMenu;
};

// The start screen of the main window: one composer for the first message
// of a new conversation on the window's host, the folder it runs in, and the
// three most recent conversations.
class WelcomeView final : public QWidget
{
    Q_OBJECT
public:
    // Starts go through `outbox`, which outlives the screen. `folderBrowser`
    // may be empty: the folder panel then offers no browser.
    // `modelLists` is the application's memory of the last good model lists,
    // which the model controls show before the host answers; they read and
    // write the workspace.
    WelcomeView(Workspace &workspace, ConversationLibrary &library, OutboxSender &outbox, ModelListMemory &modelLists,
                SavedHost host,
                WindowScreens::FolderBrowser folderBrowser, WelcomeViewWindow window);
    ~WelcomeView() override;

    // Re-reads the window and the workspace.
    void refresh();
    // Follows the outbox's starts from now on; the window calls it once it
    // has attached the outbox. Only the first call counts.
    void attachOutbox();

    bool canSend() const;
    // The submit rule.
    void submit();
    void send();
    void takeReturned();
    // The composer's own draft box: its text view, the draft it writes (the
    // message and its attachments) and the attachment row.
    ImagePasteTextView *prompt() const;
    PasteDraft *draftBox() const { return m_draftBox; }
    DraftState &draft() const { return *m_draft; }
    AttachmentPicker *attachments() const { return m_attachments; }
    // The model, thinking and permission chips of the first message.
    ModelControls *modelControls() const { return m_modelControls; }
    // The start whose bubble shows under the heading, while there is one.
    std::optional<OutboxSender::Item> starting() const;
    PendingBubbleView *pendingBubble() const;
    // Something is typed, attached or being attached.
    bool holdsDraft() const;
    // The start followed changed, came or went.
    void startChanged();
    const std::optional<QString> &error() const;
    bool choosingFolder() const { return m_panel != nullptr; }
    void setChoosingFolder(bool choosing);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshRecent();
    ModelControlsInputs modelInputs() const;
    void placePicker();
    void restoreStarting();
    void refreshStarting();
    void restoreWithdrawn(const OutboxSender::Withdrawn &withdrawn);
    void browse();
    void openHostMenu();

    Workspace &m_workspace;
    ConversationLibrary &m_library;
    OutboxSender &m_outbox;
    ModelListMemory &m_modelLists;
    const SavedHost m_host;
    const WindowScreens::FolderBrowser m_folderBrowser;
    const WelcomeViewWindow m_window;
    bool m_followsOutbox = false;
    DraftState *m_draft;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QWidget *m_topSpace;
    QLabel *m_heading;
    QWidget *m_startingBox;
    QPointer<PendingBubbleView> m_bubble;
    QWidget *m_syncing;
    QWidget *m_card;
    PasteDraft *m_draftBox;
    AttachmentPicker *m_attachments;
    ModelControls *m_modelControls;
    QHBoxLayout *m_pickerRow;
    QHBoxLayout *m_controlsRow;
    QAbstractButton *m_send;
    Chip *m_hostChip;
    Chip *m_folderChip;
    PickerPanel *m_panel = nullptr;
    ErrorLine *m_errorLine;
    QWidget *m_recent;
    QVBoxLayout *m_recentList;
};
