#pragma once

#include "library/ArchivedList.h"
#include "library/BatchSessionView.h"
#include "library/LibraryAccountPanel.h"
#include "library/LibraryConfirmationView.h"
#include "library/LibraryView.h"
#include "library/MemberMarks.h"
#include "library/SessionActionsMenu.h"

#include <functional>
#include <qcoro/qcorotask.h>

class ModelListMemory;
class OutboxSender;
class Workspace;

// The workspace's operations that the library's views call, for whoever
// composes a view on a workspace. Each holds the workspace weakly and does
// nothing once it is gone, so a view may outlive the workspace it was given.
namespace libraryoperations {
LibraryConfirmationView::Organize organize(Workspace &workspace);
SessionActionsMenu::SelectedHost selectedHost(Workspace &workspace);
// A sync of the session lists, not authoritative.
std::function<QCoro::Task<>()> sync(Workspace &workspace);
// The sub-task members shown under their parents.
MemberExpansion memberExpansion(Workspace &workspace);
// Everything the archived list asks for; `open` may be empty, and then the
// rows open nothing.
ArchivedList::Operations archived(Workspace &workspace, sessionhandoff::Provider handoff,
                                  ArchivedList::Open open = {});
// Everything the batch sheet asks for.
BatchSessionView::Operations batch(Workspace &workspace, sessionhandoff::Provider handoff);
// What the library screen's account panel reads.
LibraryAccountWorkspace accountPanel(Workspace &workspace);
// Everything the library screen reads beyond the session lists and the
// library settings, and asks for; its sheets of the composer draw nothing
// once the workspace is gone, and a new conversation's first prompt goes
// through `outbox`, its model controls showing the lists kept in
// `modelLists` (the application's, which outlives the screen).
LibraryView::Operations screen(Workspace &workspace, OutboxSender &outbox, ModelListMemory &modelLists);
} // namespace libraryoperations
