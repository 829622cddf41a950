#pragma once

// The wording sits on the platform, which its line names.
#include "platform/Paths.h"
