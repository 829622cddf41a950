#pragma once

#include "host-client/HostClient.h"
#include "model/FocusInbox.h"

#include <optional>

// A fetched focus inbox and the entity tag it came with.
struct HostClient::FocusSnapshot
{
    FocusInbox focus;
    std::optional<QString> etag;
};
