#pragma once

#include "model/Conversation.h"
#include "model/SavedHost.h"

#include <QWidget>
#include <functional>

class DesktopInspectorStore;
class DesktopWorkspace;
class QLabel;
class Workspace;
class QToolButton;

// What the conversation screen and the run inspector are built from.
struct DesktopPaneContext
{
    Conversation session;
    SavedHost host;
    DesktopInspectorStore *store = nullptr;
    Workspace *workspace = nullptr;
    std::function<void()> onAccounts; // opens the account sheet
    std::function<bool()> inspectorVisible;
    std::function<void()> showInspector; // opens the window's run inspector
    std::function<void(std::optional<QString>)> onManageSessions; // the batch scope's project
};

// The middle column with a conversation selected. The conversation screen
// itself is the window's screens' (DesktopScreens::conversation); without it,
// and while the conversation is still starting, the pane shows the
// conversation's own record: its title, project, time and last words.
class DesktopChatPane final : public QWidget
{
    Q_OBJECT
public:
    DesktopChatPane(DesktopWorkspace *window, Conversation session);
    const Conversation &session() const { return m_session; }
    QToolButton *inspectorToggle() const { return m_toggle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    DesktopWorkspace *m_window;
    Conversation m_session;
    QWidget *m_header;
    QLabel *m_title;
    QLabel *m_detail;
    QToolButton *m_toggle;
    QWidget *m_body = nullptr;
    QLabel *m_preview = nullptr;
};

// The run inspector column: the run inspector of the selected conversation,
// drawn from the inspector store. It is the window's screens' inspector.
namespace DesktopInspectorPane {
bool available(const DesktopWorkspace &window);
// The pane for a selected conversation, or null where the window has none.
QWidget *make(DesktopWorkspace *window, const Conversation &session);
} // namespace DesktopInspectorPane
