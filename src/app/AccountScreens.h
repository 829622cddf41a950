#pragma once

struct WindowScreens;
namespace usagerules {
class RecentUsage;
}

// The account and host chooser, usage, sign-in and this computer's accounts
// and API services. The usage sheet shows the last reply kept in
// `recentUsage` (the application's) while it reads again.
namespace accountscreens {
void add(WindowScreens &screens,
         usagerules::RecentUsage &recentUsage);
} // namespace accountscreens
