/*
 * Decides whether the back-to-newest button shows (only when neither following nor suppressed) and
 * picks its accessible name.
 */
#include "timeline/core/FollowBottomRules.h"

#include "text/Localization.h"

namespace FollowBottomRules {
bool shows(bool follow, bool suppressed)
{
    return !follow && !suppressed;
}

QString accessibleName(bool hasNewContent)
{
    return hasNewContent ? L("有新内容") : L("回到最新");
}
} // namespace FollowBottomRules
