/*
 * Keys a chain as logicalId/activeSegmentId, and shows its bar in an open thread only for union
 * mode or several segments.
 */
#include "timeline/core/ThreadComposerBarRules.h"

namespace ThreadComposerBarRules {
QString chainKey(const Transcript::UnionChain &chain)
{
    return chain.logicalId + u'/' + chain.activeSegmentId;
}

bool showsChainBar(const std::optional<Transcript::UnionChain> &chain, bool closed)
{
    return chain && (chain->unionMode || chain->segments.size() > 1) && !closed;
}
} // namespace ThreadComposerBarRules
