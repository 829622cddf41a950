#pragma once

#include "compose/ComposeView.h"
#include "compose/ModelControls.h"
#include "compose/ModelControlsModel.h"
#include "compose/NewProjectSheet.h"

class OutboxSender;
class Workspace;

// The workspace's operations that the composer's views call, for whoever
// composes a view on a workspace. Each holds the workspace weakly and does
// nothing once it is gone (an asynchronous one then fails as cancelled), so
// a view may outlive the workspace it was given.
namespace composeoperations {
// What the model controls read and write of the workspace's host, account
// and their remembered choices.
ModelControlsModel::Operations modelControls(Workspace &workspace);
// The same with the workspace's composer memory, for a composer that builds
// its model controls itself.
ModelControlsSource modelControlsSource(Workspace &workspace);
// Everything the new-conversation sheet asks for; its first prompt goes
// through `outbox`, held weakly too.
ComposeView::Operations compose(Workspace &workspace, OutboxSender &outbox);
// Everything the new-project sheet asks for.
NewProjectView::Operations newProject(Workspace &workspace);
} // namespace composeoperations
