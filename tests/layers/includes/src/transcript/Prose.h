#pragma once

// The transcript must not reach into the web reader above it.
#include "transcript/web/Reader.h"
