#pragma once

#include "compose/ModelControlsModel.h"
#include "library/LibraryConfirmationView.h"
#include "library/MemberMarks.h"
#include "library/SessionActionsMenu.h"
#include "library/SessionHandoff.h"
#include "window/core/SheetKinds.h"

#include <QHash>
#include <QStringList>
#include <functional>

class ConversationLibrary;
class FocusInboxService;
class QWidget;
class RemoteConnection;
class Workspace;
struct Conversation;
struct PaneContext;

// The screens the main window and the remote-access window show but do not
// build themselves: the sheets of the window's sheet slot, the conversation
// screen and the run inspector of its columns, the host folder browser of
// the welcome screen, the remote-access wizard, and the handoff that the
// sidebar's conversation menus offer. The application builds
// one set as it starts (desktopScreens() in ApplicationScreens.h) and hands
// it to the windows, which keep a reference; what the set leaves empty is
// shown disabled.
struct WindowScreens
{
    using Sheet = std::function<QWidget *(const SheetContext &)>;
    using Pane = std::function<QWidget *(const PaneContext &)>;
    // Opens the browser over `parent`; `chosen` receives the folder picked.
    using FolderBrowser =
        std::function<void(QWidget *parent, const SavedHost &host, const QStringList &recent,
                           const QString &selected, bool startAtHome, std::function<void(QString)> chosen)>;
    using RemoteWizard = std::function<QWidget *(RemoteConnection &, Workspace &)>; // RemoteWindow::Wizard
    // A conversation of the archived list, opened on `library`'s workspace.
    using OpenArchived = std::function<QWidget *(ConversationLibrary &, FocusInboxService &,
                                                 const Conversation &, const SavedHost &, QWidget *parent)>;
    // The conversation menus' handoff, working on `workspace`.
    using Handoff = std::function<sessionhandoff::Provider(Workspace &)>;

    QHash<SheetKind, Sheet> sheets;
    Pane conversation; // the middle column's screen of a selected conversation
    Pane inspector;    // the inspector column's run inspector
    FolderBrowser folderBrowser;
    RemoteWizard remoteWizard;
    Handoff handoff;

    // Whether a sheet can be opened; the controls that open one that cannot
    // are disabled.
    bool available(SheetKind sheet) const { return bool(sheets.value(sheet)); }
    // The sheet's screen, or null for one the set does not have.
    QWidget *build(SheetKind sheet, const SheetContext &context) const;
};
