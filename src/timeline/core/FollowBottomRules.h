#pragma once

#include <QString>

// What the round button that brings the reader back to the newest output
// shows: nothing while the list follows or while the screen holds it back,
// otherwise the arrow, with a dot once new content arrived.
namespace FollowBottomRules {
bool shows(bool follow, bool suppressed);
QString accessibleName(bool hasNewContent);
} // namespace FollowBottomRules
