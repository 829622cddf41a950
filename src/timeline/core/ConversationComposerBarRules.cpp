/*
 * Decides whether the handoff chain bar shows and builds its close key. The key includes the
 * active segment, so a close stored under one key does not match another segment.
 */
#include "timeline/core/ConversationComposerBarRules.h"

namespace ConversationComposerBarRules {
QString chainKey(const Transcript::HandoffChain &chain)
{
    return chain.logicalId + u'/' + chain.activeSegmentId;
}

bool showsChainBar(const std::optional<Transcript::HandoffChain> &chain, bool closed)
{
    return chain && (chain->unionMode || chain->segments.size() > 1) && !closed;
}
} // namespace ConversationComposerBarRules
