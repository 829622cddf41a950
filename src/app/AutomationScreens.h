#pragma once

struct WindowScreens;

// The automations sheet, opened from the sidebar's scheduled-tasks row.
namespace automationscreens {
void add(WindowScreens &screens);
} // namespace automationscreens
