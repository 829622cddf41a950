#pragma once

// The transport error lives with the sealed transport, which raises it too.
#include "relay/NetworkError.h"
