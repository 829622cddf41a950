#pragma once

#include "compose/core/ModelListMemory.h"
#include "handoff/core/HandoffChainRules.h"
#include "runs/core/Inspection.h"
#include "rounds/core/AttachmentPhotos.h"
#include "workspace/ConversationWarmCache.h"

// What the conversation screens keep beyond any one screen: the prepared
// transcripts of the last conversations shown, the last good model list of
// each host and account, the chain bars that were closed, the summaries of
// the run inspector, and the bytes and thumbnails of attached photos. The
// application makes one for as long as it runs and hands it to every
// conversation screen (and to the composers and inspectors outside one), so
// what a screen learned is there when the next one opens; a test makes its
// own. Main thread only, the thumbnails excepted.
class ConversationMemories final
{
    Q_DISABLE_COPY_MOVE(ConversationMemories)
public:
    ConversationMemories() = default;

    ConversationWarmCache warmTranscripts;
    ModelListMemory modelLists;
    HandoffChainBarMemory chainBars;
    InspectionMemo inspections;
    AttachmentPhotoCache photos;
    AttachmentImageCache images;
};
