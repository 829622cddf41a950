#pragma once

#include "host-client/HostClient.h"
#include "model/Transcript.h"

// A fetched transcript and the entity tag of the reply it came from.
struct HostClient::TranscriptFetch
{
    Transcript transcript;
    std::optional<QString> etag;
};

// Where fetched transcripts are kept for the next opening: the transcript
// cache of the outbox installs itself here (TranscriptCache::install). The
// fetch hands it every transcript it returns; without one nothing is kept.
using TranscriptSaveFunction = std::function<void(const HostClient &client, const QByteArray &json,
                                                  const Transcript &decoded, const std::optional<QString> &revision,
                                                  const Conversation &conversation)>;
void setTranscriptSave(TranscriptSaveFunction function);
