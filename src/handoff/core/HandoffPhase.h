#pragma once

// The phase of a handoff while it runs: the source conversation is exported
// (the handoff has not answered yet), then the target is awaited.
enum class HandoffPhase
{
    exporting,
    waiting
};
