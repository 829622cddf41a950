#pragma once

// Storage and relay are siblings: neither lists the other.
#include "relay/Socket.h"
