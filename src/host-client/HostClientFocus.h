#pragma once

#include "host-client/HostClient.h"
#include "model/UnionFocus.h"

#include <optional>

// A fetched focus inbox and the entity tag it came with.
struct HostClient::FocusSnapshot
{
    UnionFocus focus;
    std::optional<QString> etag;
};
