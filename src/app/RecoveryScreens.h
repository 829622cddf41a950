#pragma once

struct WindowScreens;
class OutboxSender;

// The window's sheet of pending and sent records ("待处理与发送记录"), opened
// from the sidebar's records row and its view menu; it leaves out what
// `outbox` still sends.
namespace recoveryscreens {
void add(WindowScreens &screens, OutboxSender &outbox);
}
