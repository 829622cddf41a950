#pragma once

struct DesktopScreens;

// The window's sheet of pending and sent records ("待处理与发送记录"), opened
// from the sidebar's records row and its view menu.
namespace recoveryscreens {
void add(DesktopScreens &screens);
}
