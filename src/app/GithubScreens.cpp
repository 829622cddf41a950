#include "app/GithubScreens.h"

#include "app/DesktopScreens.h"
#include "app/DesktopWorkspace.h"
#include "app/ThreadScreenOperations.h"
#include "github/GithubProjectView.h"
#include "outbox/OutboxSender.h"
#include "platform/Defaults.h"
#include "text/Localization.h"
#include "transcript/ReadingBrowser.h"
#include "workspace/Workspace.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace githubscreens {

namespace {
// The sheet reads who is current from the workspace, and hears of every
// change of the selected host or of its information (the current account).
GithubWorkspace githubWorkspaceOf(Workspace &workspace)
{
    QPointer<Workspace> live(&workspace);
    GithubWorkspace out;
    out.account = [live]() -> std::optional<Account> { return live ? live->account() : std::nullopt; };
    out.accounts = [live] { return live ? live->accounts() : QList<Account>(); };
    out.selected = [live]() -> std::optional<SavedHost> { return live ? live->selected() : std::nullopt; };
    out.watch = [live](QObject *receiver, std::function<void()> changed) {
        if (!live)
            return;
        QObject::connect(live.data(), &Workspace::bookChanged, receiver, changed);
        QObject::connect(live.data(), &Workspace::infoChanged, receiver, changed);
    };
    return out;
}

GithubSheetParts githubParts(Workspace &workspace, ThreadView::Sheets threadSheets,
                             ConversationMemories &memories, OutboxSender &outbox)
{
    GithubSheetParts parts;
    parts.requests = GithubRequests(GithubRequests::onHost(workspace.relay()));
    parts.workspace = githubWorkspaceOf(workspace);
    parts.defaults = &Defaults::shared();
    parts.openLink = [](const QUrl &url) { ReadingBrowser::openWithSystem(url); };
    QPointer<Workspace> live(&workspace);
    // A review's conversation opens in the conversation screen, as the
    // window's own conversations do.
    QPointer<OutboxSender> sender(&outbox);
    parts.thread = [live, sender, threadSheets, memories = &memories](const Conversation &conversation,
                                                                      const SavedHost &host,
                                                                      QWidget *parent) -> QWidget * {
        if (!sender)
            return nullptr;
        if (!live)
            return nullptr;
        ThreadScreenInputs inputs;
        inputs.session = conversation;
        inputs.host = host;
        inputs.openWithSystem = &ReadingBrowser::openWithSystem;
        inputs.relay = live->relay();
        ThreadView::Operations operations = threadscreenoperations::screen(*live);
        operations.recovery.handling = [sender](const QString &request) {
            return sender && sender->isHandling(request);
        };
        ThreadSyncEnvironment environment;
        environment.outbox = sender.data();
        environment.keepsTranscripts = true;
        return new ThreadView(live->sessionLists(), live->focusState(), live->composerMemory(), *memories,
                              std::move(operations), std::move(inputs), threadSheets, std::move(environment),
                              parent);
    };
    return parts;
}

// The workspace behind a conversation screen: the window's.
Workspace *githubWorkspaceAround(QWidget *screen)
{
    for (QWidget *widget = screen; widget; widget = widget->parentWidget())
        if (auto *desktop = qobject_cast<DesktopWorkspace *>(widget))
            return &desktop->workspace();
    if (QWidget *window = screen->window())
        if (auto *desktop = window->findChild<DesktopWorkspace *>())
            return &desktop->workspace();
    if (QWidget *owner = screen->window() ? screen->window()->parentWidget() : nullptr)
        return githubWorkspaceAround(owner);
    return nullptr;
}
} // namespace

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets, ConversationMemories &memories,
         OutboxSender &outbox)
{
    QPointer<OutboxSender> sender(&outbox);
    // The review screens inside the sheet open the sheets the conversation
    // screen had when the sheet was added.
    const ThreadView::Sheets nested = threadSheets;
    screens.sheets.insert(
        DesktopSheet::github,
        [nested, sender, memories = &memories](const DesktopSheetContext &context) -> QWidget * {
            if (!context.workspace || !sender || context.githubDirectory.isEmpty())
                return nullptr;
            const std::optional<Account> account = context.workspace->account();
            if (!account)
                return nullptr;
            auto *view = new GithubProjectView(context.host, account->id, context.githubDirectory,
                                               githubParts(*context.workspace, nested, *memories, *sender));
            const auto close = context.setSheet;
            QObject::connect(view, &GithubProjectView::closeRequested, view, [close] {
                if (close)
                    close(std::nullopt);
            });
            return view;
        });
    threadSheets.insert(
        ThreadView::Sheet::gitHub, [nested, sender, memories = &memories](ThreadView &screen) -> QDialog * {
            Workspace *workspace = githubWorkspaceAround(&screen);
            if (!workspace || !sender)
                return nullptr;
            const Conversation &session = screen.state().session();
            auto *dialog = new QDialog(&screen);
            dialog->setObjectName(QStringLiteral("threadGithubSheet"));
            dialog->setWindowTitle(L("GitHub 与代码评审"));
            dialog->setWindowModality(Qt::WindowModal);
            auto *layout = new QVBoxLayout(dialog);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *view = new GithubProjectView(screen.state().host(), session.accountId,
                                               session.cwd.value_or(session.projectKey),
                                               githubParts(*workspace, nested, *memories, *sender), dialog);
            layout->addWidget(view);
            dialog->resize(720, 680);
            QObject::connect(view, &GithubProjectView::closeRequested, dialog, &QDialog::accept);
            return dialog;
        });
}

} // namespace githubscreens
