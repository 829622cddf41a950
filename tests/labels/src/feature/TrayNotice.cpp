// A tray icon's message with a conversation's title in its body.
#include <QSystemTrayIcon>
void Tray::announce(const Conversation &conversation) {
    m_tray->showMessage(L("需要你处理"), conversation.title);
}
