#pragma once

#include "library/core/BatchSelection.h"
#include "library/ArchivedList.h"
#include "library/BatchSessionView.h"
#include "library/LibraryAccountPanel.h"
#include "library/LibraryConfirmationView.h"
#include "library/MemberMarks.h"
#include "library/SessionActionsMenu.h"
#include "library/SessionHandoff.h"
#include "library/core/LibraryViewRules.h"
#include "model/AvatarPreset.h"
#include "model/LibrarySettings.h"
#include "model/ModelSelection.h"
#include "model/SavedHost.h"
#include "ui-kit/Avatars.h"
#include "library/core/LibraryChoice.h"
#include "workspace/ProjectGroup.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AccountAvatars;
class ConversationLibrary;
class LibraryAccountMenu;
class LibraryConversationPage;
class LibraryNewMenu;
class LibraryPolling;
class LibraryProjectList;
class LibrarySheets;
class LibraryState;
class LibraryTasks;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class SessionLists;
class Workspace;

// What a sheet of the library screen is built from. Whoever gives the
// screen a sheet gives it what else the sheet reads.
struct LibrarySheetContext
{
    SavedHost host;
    QString githubDirectory;
    // The settings sheet's entries that open another screen of the library.
    std::function<void(ProfileAction)> onProfileAction;
};

// The library screen of one saved host: the host account's projects with
// their conversations in a pinned and a regular tier, searchable, with the
// account button and its panel, the options menu, the sheets that manage
// hosts, projects and conversations, and a sync of the session list every
// 4 seconds while the screen is in front. It keeps no host state: it reads
// the session lists, the library settings and its operations' reads, and
// changes the host through its operations. It puts the screen together
// from its parts and lays them out: the list (LibraryProjectList), the
// options menu (LibraryNewMenu), the account menu (LibraryAccountMenu), the
// sheets and alerts (LibrarySheets), the conversations pushed over it
// (LibraryConversationPage), the polling (LibraryPolling) and its own host
// calls (LibraryTasks); it keeps the search, the expansion and the error.
class LibraryView final : public QWidget
{
    Q_OBJECT
public:
    using OpenAction = std::function<void(const Conversation &)>;
    using ComposeAction = std::function<void(const QString &)>;

    // A sheet of the library screen that another subsystem owns.
    using SheetFactory = std::function<QDialog *(const LibrarySheetContext &, QWidget *parent)>;
    // The conversation screen pushed on the stack; `onAccounts` opens the
    // settings sheet.
    using ConversationFactory = std::function<QWidget *(const Conversation &, const SavedHost &,
                                                  std::function<void()> onAccounts, QWidget *parent)>;
    // The account chooser at the top of the account panel.
    using AccountChoicesFactory = LibraryAccountChoices;
    // The composer's sheet for a new conversation in `directory` (none: the
    // composer's choice); `started` gets the conversation it started.
    using ComposeSheet =
        std::function<QDialog *(const SavedHost &, std::optional<QString> directory,
                                std::function<void(const Conversation &)> started, QWidget *parent)>;
    // The composer's sheet that adds a project; `added` gets its folder.
    using ProjectSheet =
        std::function<QDialog *(const SavedHost &, std::function<void(QString)> added, QWidget *parent)>;

    // The composer's sheets the screen opens; one left empty cannot be
    // opened.
    struct ComposerSheets
    {
        ComposeSheet compose;
        ProjectSheet project;
    };

    // The screens of other subsystems that the library presents, given by
    // whoever builds it. What is left empty cannot be opened, and the
    // controls that open it are disabled.
    struct Screens
    {
        QHash<LibrarySheet, SheetFactory> sheets;
        ConversationFactory thread;
        AccountChoicesFactory accountChoices;
        ArchivedList::Open openArchived;  // a conversation of the archived list
        sessionhandoff::Provider handoff; // the conversation menus' handoff
    };

    // The screen shows `library`'s conversations and settings and changes
    // them through it; it reads the host, its accounts and its sync of the
    // library's workspace, the accounts' pictures of `avatars`.
    LibraryView(ConversationLibrary &library, AccountAvatars &avatars, SavedHost host, ComposerSheets sheets,
                Screens screens, OpenAction onOpen = {}, ComposeAction onCompose = {},
                QWidget *parent = nullptr);
    ~LibraryView() override;

    ConversationLibrary &library() const { return m_conversations; }
    Workspace &workspace() const;
    AccountAvatars &avatars() const { return m_avatars; }
    const ComposerSheets &composerSheets() const { return m_composerSheets; }
    const Screens &screens() const { return m_screens; }

    // Its parts, which the controls and the tests drive directly.
    LibrarySheets &sheets() const { return *m_sheets; }
    LibraryAccountMenu &accountMenu() const { return *m_accountMenu; }
    LibraryTasks &tasks() const { return *m_tasks; }
    LibraryPolling &polling() const { return *m_polling; }
    LibraryConversationPage &page() const { return *m_page; }
    LibraryProjectList &projectList() const { return *m_projects; }
    LibraryConfirmationView *libraryConfirmation() const { return m_confirmation; }
    SessionActionsMenu *sessionActions() const { return m_actions; }

    const SavedHost &host() const { return m_host; }
    bool hasOpenAction() const { return bool(m_onOpen); }

    // View state.
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    const QHash<QString, bool> &expansion() const { return m_expansion; }
    void setExpanded(const QString &projectID, bool expanded);
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);

    // The polling task's identifying text.
    QString pollingKey() const;

    // What the controls do beyond one part.
    void open(const Conversation &conversation);
    void compose(const QString &directory);
    void addProject();
    void manageSessions(const BatchSessionScope &scope);
    void showGitHub(const QString &directory);
    void pin(PinKind kind, const QString &key, bool pinned);
    void retry();
    void signIn();
    // Stores the step to run once the account panel or the sheet has gone
    // (a later one replaces it) and closes the panel.
    void closeAccountMenuThen(std::function<void()> step);
    bool canCompose() const;

signals:
    void rowsChanged();
    void polled();
    void sheetChanged();
    void pathChanged();
    void errorChanged();
    void accountMenuChanged();
    void accountsRefreshed();
    void alertChanged();
    void connectionSwitched();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void restyle();
    void updatePolling();

    ConversationLibrary &m_conversations;
    AccountAvatars &m_avatars;
    const SessionLists &m_lists;
    const LibraryState &m_library;
    const ComposerSheets m_composerSheets;
    const Screens m_screens;
    SavedHost m_host;
    OpenAction m_onOpen;
    ComposeAction m_onCompose;

    QString m_search;
    QHash<QString, bool> m_expansion;
    std::optional<QString> m_error;

    std::unique_ptr<LibraryTasks> m_tasks;
    std::unique_ptr<LibraryPolling> m_polling;
    std::unique_ptr<LibrarySheets> m_sheets;
    std::unique_ptr<LibraryAccountMenu> m_accountMenu;
    std::unique_ptr<LibraryConversationPage> m_page;

    QStackedLayout *m_pages;
    QWidget *m_root;
    QLabel *m_title;
    std::unique_ptr<LibraryNewMenu> m_newMenu;
    QLineEdit *m_searchField;
    LibraryProjectList *m_projects;
    LibraryConfirmationView *m_confirmation;
    SessionActionsMenu *m_actions;
};
