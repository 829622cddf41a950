#pragma once

#include "model/Conversation.h"
#include "model/SavedHost.h"

#include <QWidget>
#include <functional>

class InspectorStore;
class QLabel;
class ConversationLibrary;
class FocusInboxService;
class Workspace;
class QToolButton;

// What the conversation screen and the run inspector are built from.
struct PaneContext
{
    Conversation session;
    SavedHost host;
    InspectorStore *store = nullptr;
    Workspace *workspace = nullptr;
    ConversationLibrary *library = nullptr;
    FocusInboxService *focusInbox = nullptr;
    std::function<void()> onAccounts; // opens the account sheet
    std::function<bool()> inspectorVisible;
    std::function<void()> showInspector;                          // opens the window's run inspector
    std::function<void(std::optional<QString>)> onManageSessions; // the batch scope's project
};

// What the chat pane reads from and asks of the window around it. The
// window fills every entry; each does nothing once the window is gone.
struct ConversationPaneWindow
{
    // The conversation screen of a conversation, or null where the window
    // has none.
    std::function<QWidget *(const Conversation &)> conversation;
    std::function<bool()> inspectorAvailable; // the window can show a run inspector
    std::function<bool()> showInspector;
    std::function<void(bool)> setShowInspector;
};

// The middle column with a conversation selected. The conversation screen
// itself is the window's screens' (WindowScreens::conversation); without it,
// and while the conversation is still starting, the pane shows the
// conversation's own record: its title, project, time and last words.
class ConversationPane final : public QWidget
{
    Q_OBJECT
public:
    ConversationPane(Conversation session, ConversationPaneWindow window);
    const Conversation &session() const { return m_session; }
    QToolButton *inspectorToggle() const { return m_toggle; }
    // Re-reads the conversation's record and the window's inspector state.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ConversationPaneWindow m_window;
    Conversation m_session;
    QWidget *m_header;
    QLabel *m_title;
    QLabel *m_detail;
    QToolButton *m_toggle;
    QWidget *m_body = nullptr;
    QLabel *m_preview = nullptr;
};
