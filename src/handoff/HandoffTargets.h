#pragma once

#include "handoff/core/HandoffTargets.h"

class Workspace;

// The accounts a conversation can be handed to on the workspace's current
// host, without `excluding`.
QList<HandoffTarget> handoffTargets(const Workspace &workspace, const std::optional<QString> &excluding);
