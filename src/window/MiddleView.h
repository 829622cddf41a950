#pragma once

#include "window/core/InspectorStore.h"
#include "window/WindowScreens.h"
#include "window/core/SheetKinds.h"
#include "window/core/ReturnedDraft.h"
#include "window/core/SidebarDerivation.h"
#include "model/DraftAttachment.h"
#include "model/SavedHost.h"
#include "outbox/OutboxSender.h"
#include "workspace/ConversationStarts.h"
#include "library/core/LibraryChoice.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class ApplicationState;
class StartWatch;
class WindowColumns;
class Sidebar;
class WelcomeView;

class RemoteConnection;
class AccountAvatars;
class ConversationLibrary;
class FocusInboxService;
class FocusState;
class Workspace;

// The main window's content for one saved host context: the sidebar, the
// conversation or the welcome screen, and the run inspector, in resizable
// columns. It keeps only view state; hosts, accounts and conversations live in
// the workspace. A new instance is built for every selected host context.
class MiddleView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MiddleView)
public:
    // `outbox`, `screens` and `state` outlive the window (the application
    // holds them).
    MiddleView(SavedHost host, RemoteConnection &remote, Workspace &workspace, AccountAvatars &avatars,
               FocusInboxService &focusInbox, const FocusState &focus, ConversationLibrary &library,
               OutboxSender &outbox, const WindowScreens &screens, ApplicationState &state,
               QWidget *parent = nullptr);
    ~MiddleView() override;

    const SavedHost &host() const { return m_host; }
    // The same host context saved again under another name.
    void setHost(SavedHost host);
    Workspace &workspace() const { return m_workspace; }
    AccountAvatars &avatars() const { return m_avatars; }
    ConversationLibrary &library() const { return m_library; }
    FocusInboxService &focusInbox() const { return m_focusInbox; }
    // The focus inbox as its service keeps it, which the sidebar counts.
    const FocusState &focus() const { return m_focus; }
    RemoteConnection &remote() const { return m_remote; }
    // The application's outbox, which sends the welcome screen's starts too.
    OutboxSender &outbox() const { return m_outbox; }
    ConversationStarts starts() const { return ConversationStarts(m_workspace, m_outbox); }
    // The screens that fill the window's columns and sheet slot.
    const WindowScreens &screens() const { return m_screens; }
    // What the application keeps beyond its windows (the welcome screen's
    // model lists, the notifications the sidebar posts).
    ApplicationState &state() const { return m_state; }

    // Stored preferences of the sidebar.
    SidebarPerspective perspective() const;
    void setPerspective(SidebarPerspective perspective);
    SidebarGrouping grouping() const;
    void setGrouping(SidebarGrouping grouping);
    SidebarSort sort() const;
    void setSort(SidebarSort sort);
    SidebarDirection direction() const;
    void setDirection(SidebarDirection direction);

    // View state.
    const std::optional<SessionMark> &markFilter() const { return m_markFilter; }
    void setMarkFilter(std::optional<SessionMark> mark);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QSet<QString> &expanded() const { return m_expanded; }
    void toggleProject(const ProjectGroup &group);
    const std::optional<Conversation> &selection() const { return m_selection; }
    const QString &directory() const { return m_directory; }
    void setDirectory(const QString &directory);
    const std::optional<SheetKind> &sheet() const { return m_sheet; }
    void setSheet(std::optional<SheetKind> sheet);
    QDialog *sheetDialog() const { return m_sheetDialog; }
    const std::optional<QString> &batchProject() const { return m_batchProject; }
    void setBatchProject(std::optional<QString> project) { m_batchProject = std::move(project); }
    void setGithubDirectory(const QString &directory) { m_githubDirectory = directory; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);
    const std::optional<LibraryChoice> &pending() const { return m_pending; }
    void setPending(std::optional<LibraryChoice> choice) { m_pending = std::move(choice); }
    // The request identifier of the start of a new conversation the window
    // follows, and the start itself while it has no conversation yet.
    const std::optional<QString> &startingID() const;
    std::optional<OutboxSender::Item> starting() const;
    // Follows the start under way on this host for this account, one begun
    // on a screen since gone or staged by an earlier run.
    void adoptStart();
    const std::optional<ReturnedDraft> &returnedDraft() const { return m_returnedDraft; }
    std::optional<ReturnedDraft> takeReturnedDraft();
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool show);
    // The inspector column exists: a real conversation is selected and the
    // user asked for it.
    bool showsInspector() const;
    InspectorStore &inspectorStore() { return m_inspectorStore; }
    bool confirmLocalConnection() const { return m_confirmLocalConnection; }

    // The one way the window changes its selection.
    void select(const std::optional<Conversation> &conversation, bool expandProject);
    // Callbacks of the middle column.
    void onWelcomeStart(const Conversation &placeholder);
    void onStartFailed(ReturnedDraft draft);
    void onStartingWithdrawn(ReturnedDraft draft);
    // Keeps a draft for the next welcome screen, or gives it to the one shown.
    void keepReturnedDraft(ReturnedDraft draft);
    void askConnectLocal();

    // The outbox's starts are followed once the window has painted its first
    // frame (the outbox is not needed for it), or at once when a start begins.
    bool outboxAttached() const { return m_outboxAttached; }
    void attachOutbox();
    // The outbox item of a start, none without an identifier.
    std::optional<OutboxSender::Item> startingItem(const std::optional<QString> &id) const;

    // The scene phase: whether the window is the active one. Syncs run only
    // while it is.
    bool active() const { return m_active; }
    void setActive(bool active);
    // Seconds until the next foreground sync, read after every sync.
    static double syncInterval(const std::optional<Conversation> &selection);

    WindowColumns *columns() const { return m_columns; }
    Sidebar *sidebarWidget() const { return m_sidebar; }
    QWidget *chatColumn() const;

    // The columns the keyboard's F6 moves between, in order: the sidebar,
    // the middle column and, when shown, the run inspector.
    QList<QWidget *> panes() const;
    // Moves the focus to the next (previous) pane, to the control it last
    // had there or else to the pane's first.
    void focusPane(bool next);
    // Puts the focus where the middle column is worked from: the message
    // field of the welcome screen or of the conversation's composer.
    void focusMiddle();
    // The window's commands: a new conversation (as the sidebar's row),
    // the search field, and the refresh of what the window shows.
    void newConversation();
    void focusSearch();
    void refresh();

signals:
    void stateChanged();
    void outboxAttachedChanged();
    // The start followed changed, came or went.
    void startingChanged();
    void selectionChanged();
    void sheetChanged();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static QCoro::Task<> syncLoop(QPointer<MiddleView> self, quint64 generation);
    void rebuildMiddle();
    void rebuildInspector();
    void sessionsChanged();
    void applyRequestedSession();
    void applyRecentlyAddedProject();
    void startChanged();
    void startLanded(const Conversation &conversation, const QString &id);
    void openSheetDialog();
    QWidget *middleEntry() const;

    SavedHost m_host;
    RemoteConnection &m_remote;
    Workspace &m_workspace;
    AccountAvatars &m_avatars;
    FocusInboxService &m_focusInbox;
    const FocusState &m_focus;
    ConversationLibrary &m_library;
    OutboxSender &m_outbox;
    const WindowScreens &m_screens;
    ApplicationState &m_state;
    std::optional<SessionMark> m_markFilter;
    QString m_query;
    QSet<QString> m_expanded;
    std::optional<Conversation> m_selection;
    QString m_directory;
    std::optional<SheetKind> m_sheet;
    QPointer<QDialog> m_sheetDialog;
    std::optional<QString> m_batchProject;
    QString m_githubDirectory;
    std::optional<QString> m_error;
    std::optional<LibraryChoice> m_pending;
    StartWatch *m_starts;
    std::optional<ReturnedDraft> m_returnedDraft;
    bool m_showInspector = false;
    bool m_confirmLocalConnection = false;
    bool m_outboxAttached = false;
    bool m_painted = false;
    bool m_shown = false;
    // The message field the keyboard waits for while it is off.
    QPointer<QWidget> m_awaitedEntry;
    bool m_active = false;
    quint64 m_syncGeneration = 0;
    QStringList m_sessionIDs;
    InspectorStore m_inspectorStore;
    Sidebar *m_sidebar;
    WindowColumns *m_columns;
};
