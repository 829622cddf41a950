/*
 * Registers two ways to open a GitHub project view. One is a window sheet under SheetKind::github;
 * the other is a conversation-screen sheet under ConversationView::Sheet::gitHub. Both build the
 * view from githubParts. Those parts send requests over the workspace's relay, read the current
 * account from WorkspaceGithubAccount, and open links with the system. They also open a review's
 * conversation in a conversation screen. Anything a later callback reaches is held through
 * QPointer, so a callback that runs after its workspace, library, inbox or outbox is destroyed
 * returns null. The conversation-sheet path finds its library and inbox through the MiddleView
 * around the screen.
 */
#include "app/GithubScreens.h"

#include "app/ConversationScreens.h"
#include "focus/core/FocusInboxService.h"
#include "github/GithubProjectView.h"
#include "library/core/ConversationLibrary.h"
#include "outbox/OutboxSender.h"
#include "text/Localization.h"
#include "transcript/ReadingBrowser.h"
#include "window/MiddleView.h"
#include "window/WindowScreens.h"
#include "workspace/Workspace.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace githubscreens {

namespace {
// The sheet reads who is current from the workspace, held weakly, and hears
// of every change of the selected host or of its information (the current
// account).
class WorkspaceGithubAccount final : public GithubCurrentAccount
{
public:
    explicit WorkspaceGithubAccount(Workspace &workspace) : m_workspace(&workspace)
    {
        // Both signals feed the one changed signal, so listeners re-read account(), accounts() and
        // selected() after either a host-book change or an info change.
        for (auto signal : {&Workspace::bookChanged, &Workspace::infoChanged})
            connect(&workspace, signal, this, &GithubCurrentAccount::changed);
    }
    // Each reader returns an empty value once the workspace is destroyed, because the QPointer
    // then reads null.
    std::optional<Account> account() const override
    {
        return m_workspace ? m_workspace->account() : std::nullopt;
    }
    QList<Account> accounts() const override
    {
        return m_workspace ? m_workspace->accounts() : QList<Account>();
    }
    std::optional<SavedHost> selected() const override
    {
        return m_workspace ? m_workspace->selected() : std::nullopt;
    }

private:
    const QPointer<Workspace> m_workspace;
};

// Builds the parts both sheets share. The thread callback runs later, when the user opens a
// review's conversation, so it captures QPointers and checks them on every call; memories is
// captured as a plain pointer.
GithubSheetParts githubParts(ConversationLibrary &library, FocusInboxService &focusInbox,
                             ConversationView::Sheets conversationSheets, ConversationMemories &memories,
                             OutboxSender &outbox)
{
    Workspace &workspace = library.workspace();
    GithubSheetParts parts;
    // relay() is called once, when the parts are built, not on each request.
    parts.requests = GithubRequests(GithubRequests::onHost(workspace.relay()));
    parts.current = std::make_shared<WorkspaceGithubAccount>(workspace);
    parts.openLink = [](const QUrl &url) { ReadingBrowser::openWithSystem(url); };
    QPointer<Workspace> live(&workspace);
    QPointer<ConversationLibrary> kept(&library);
    QPointer<FocusInboxService> inbox(&focusInbox);
    // A review's conversation opens in the conversation screen, as the
    // window's own conversations do.
    QPointer<OutboxSender> sender(&outbox);
    // Returns nullptr when the outbox, workspace, library or focus inbox is gone, so the caller
    // gets no screen rather than one over a destroyed object.
    parts.thread = [live, kept, inbox, sender, conversationSheets,
                    memories = &memories](const Conversation &conversation, const SavedHost &host,
                                          QWidget *parent) -> QWidget * {
        if (!sender)
            return nullptr;
        if (!live || !kept || !inbox)
            return nullptr;
        ConversationScreenInputs inputs;
        inputs.session = conversation;
        inputs.host = host;
        inputs.openWithSystem = &ReadingBrowser::openWithSystem;
        // This relay is read from the live workspace when the conversation opens, not when the
        // parts were built.
        inputs.relay = live->relay();
        return conversationscreens::screenOn(*kept, *inbox, *memories, *sender, std::move(inputs),
                                             conversationSheets, parent);
    };
    return parts;
}

// The window's middle around a conversation screen: its library and focus
// inbox are the ones the screen works on.
MiddleView *githubMiddleAround(QWidget *screen)
{
    // Walks up the parent chain first; a screen embedded in the window's middle finds it here.
    for (QWidget *widget = screen; widget; widget = widget->parentWidget())
        if (auto *desktop = qobject_cast<MiddleView *>(widget))
            return desktop;
    // Otherwise it searches the top-level window's children for a MiddleView.
    if (QWidget *window = screen->window())
        if (auto *desktop = window->findChild<MiddleView *>())
            return desktop;
    // If the screen's window has a parent widget, such as a dialog owned by the main window, the
    // search repeats from that owner. The recursion ends at a window with no parent widget.
    if (QWidget *owner = screen->window() ? screen->window()->parentWidget() : nullptr)
        return githubMiddleAround(owner);
    return nullptr;
}
} // namespace

// Registers both sheets. conversationSheets is copied into nested before the gitHub entry is
// inserted. Review screens opened inside the sheet therefore lack the gitHub sheet unless it was
// already present, and they miss sheets that later callers add.
void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets, ConversationMemories &memories,
         OutboxSender &outbox)
{
    QPointer<OutboxSender> sender(&outbox);
    // The review screens inside the sheet open the sheets the conversation
    // screen had when the sheet was added.
    const ConversationView::Sheets nested = conversationSheets;
    screens.sheets.insert(
        SheetKind::github, [nested, sender, memories = &memories](const SheetContext &context) -> QWidget * {
            // A sheet needs the workspace, library, focus inbox, a live outbox and a non-empty
            // GitHub directory; otherwise the slot gets nothing.
            if (!context.workspace || !context.library || !context.focusInbox || !sender ||
                context.githubDirectory.isEmpty())
                return nullptr;
            const std::optional<Account> account = context.workspace->account();
            // The view needs an account id, so no view opens without a current account.
            if (!account)
                return nullptr;
            auto *view = new GithubProjectView(
                context.host, account->id, context.githubDirectory,
                githubParts(*context.library, *context.focusInbox, nested, *memories, *sender));
            // setSheet is copied because context is a reference valid only during this call;
            // calling it with nullopt clears the window's sheet.
            const auto close = context.setSheet;
            QObject::connect(view, &GithubProjectView::closeRequested, view, [close] {
                if (close)
                    close(std::nullopt);
            });
            return view;
        });
    conversationSheets.insert(
        ConversationView::Sheet::gitHub,
        [nested, sender, memories = &memories](ConversationView &screen) -> QDialog * {
            // The library and focus inbox come from the MiddleView found around the screen;
            // without one, no dialog opens.
            MiddleView *middle = githubMiddleAround(&screen);
            if (!middle || !sender)
                return nullptr;
            const Conversation &session = screen.state().session();
            auto *dialog = new QDialog(&screen);
            dialog->setObjectName(QStringLiteral("conversationGithubSheet"));
            dialog->setWindowTitle(L("GitHub 与代码评审"));
            // WindowModal blocks only the screen's own window while the dialog is open.
            dialog->setWindowModality(Qt::WindowModal);
            auto *layout = new QVBoxLayout(dialog);
            layout->setContentsMargins(0, 0, 0, 0);
            // The directory is the session's cwd, or its project key when no cwd is set.
            auto *view = new GithubProjectView(
                screen.state().host(), session.accountId, session.cwd.value_or(session.projectKey),
                githubParts(middle->library(), middle->focusInbox(), nested, *memories, *sender), dialog);
            layout->addWidget(view);
            dialog->resize(720, 680);
            // A close request accepts the dialog, which ends it.
            QObject::connect(view, &GithubProjectView::closeRequested, dialog, &QDialog::accept);
            return dialog;
        });
}

} // namespace githubscreens
