#pragma once

#include "conversation/ConversationView.h"

struct WindowScreens;
struct ReadingResource;
struct SavedHost;
struct Conversation;
class QWidget;
class RelayTransport;

// The preview of a file or page that a reply or a run names.
namespace previewscreens {
void add(ConversationView::Sheets &conversationSheets);
// Opens the preview of `target` over `parent`, reading a relayed host's
// file through `relay`; quotes go to `onQuote`.
QDialog *open(QWidget *parent, const ReadingResource &target, const SavedHost &host,
              const std::shared_ptr<RelayTransport> &relay, const Conversation &session,
              std::function<void(const QString &text)> onQuote);
} // namespace previewscreens
