#pragma once

// The transcript draws with the kit, which its line names.
#include "ui-kit/Ink.h"
