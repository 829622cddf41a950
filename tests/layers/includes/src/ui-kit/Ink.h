#pragma once

// The kit sits on model alone: the workspace, written below it, is not its.
#include "workspace/Workspace.h"
