#pragma once

// Hands the main window the conversation screen for its middle column: one
// screen per selected conversation, reporting to the window's run inspector
// and taking the passages quoted there.
namespace conversationscreens {
void install();
} // namespace conversationscreens
