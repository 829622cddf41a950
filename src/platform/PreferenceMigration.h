#pragma once

// The preferences of this application were once stored under other keys.
namespace preferencemigration {
// Moves each value still stored under a former key to its key of today, once,
// before anything reads the preferences: the value is written under the new
// key unless that key already holds one (a choice made since wins) and the
// former key is removed either way. Keys of today and unknown keys are left
// as they are. Works on the shared preferences.
void moveFormerKeys();
} // namespace preferencemigration
