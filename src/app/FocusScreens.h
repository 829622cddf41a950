#pragma once

struct WindowScreens;

// The focus inbox sheet, opened from the sidebar's inbox row.
namespace focusscreens {
void add(WindowScreens &screens);
}
