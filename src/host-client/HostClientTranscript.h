#pragma once

#include "host-client/HostClient.h"
#include "model/Transcript.h"

// A fetched transcript and the entity tag of the reply it came from. `json`
// is the transcript as the host sent it, or as merged for a delta: what a
// caller that keeps the transcript for the next opening writes
// (TranscriptCache::save); empty for a copy read back from there.
struct HostClient::TranscriptFetch
{
    Transcript transcript;
    std::optional<QString> etag;
    QByteArray json = {};
};
