#pragma once

// The store's one use leads to the base, which it reads without naming.
#include "base/Base.h"
