#pragma once

// A feature core uses the workspace but never the kit.
#include "workspace/Workspace.h"
#include <QLabel>
