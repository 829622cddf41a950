#pragma once

#include "model/Transcript.h"

#include <QString>
#include <optional>

// What the bottom bar of a conversation shows besides the composer.
namespace ConversationComposerBarRules {
// The key under which a closed chain bar is remembered: the chain's logical
// id, a slash and its active segment.
QString chainKey(const Transcript::HandoffChain &chain);
// The chain bar shows for a chain in union mode or with more than one
// segment, unless the user closed it for this key.
bool showsChainBar(const std::optional<Transcript::HandoffChain> &chain, bool closed);
} // namespace ConversationComposerBarRules
