#pragma once

// The reading demo of the conversation screen's options menu: a sample reply
// in the web reader, with quoting, expanded reading and table export to try.
namespace readingscreens {
// Registers the demo's sheet where the web reader is built; without it the
// menu item stays disabled.
void install();
} // namespace readingscreens
