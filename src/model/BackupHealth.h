#pragma once

// The state of the preference backup; the workspace keeps it and the kit
// draws its indicator.
enum class BackupHealth { checking, ready, unconfirmed, pending, unavailable, empty };
