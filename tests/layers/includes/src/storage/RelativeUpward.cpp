// A path relative to this file still lands in a layer: "../model" is below,
// "../workspace" above.
#include "Store.h"
#include "../model/Account.h"
#include "../workspace/Workspace.h"
