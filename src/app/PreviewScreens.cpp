/*
 * Puts the resource preview into the conversation screen and gives other callers a direct opener.
 * Both paths build a ResourcePreview with the same page surface and desktop. open shows the
 * preview itself, while the registered sheet returns it unopened for the screen to present.
 */
#include "app/PreviewScreens.h"

#include "window/WindowScreens.h"
#include "model/ReadingResource.h"
#include "preview/PreviewModules.h"
#include "preview/ResourcePreview.h"

#include <QPointer>

namespace previewscreens {

QDialog *open(QWidget *parent, const ReadingResource &target, const SavedHost &host,
              const std::shared_ptr<RelayTransport> &relay, const Conversation &session,
              std::function<void(const QString &)> onQuote)
{
    auto *preview = new ResourcePreview(target, host, relay, session, std::move(onQuote),
                                        previewmodules::pageSurface(), PreviewDesktop::system(), parent);
    preview->open();
    return preview;
}

void add(ConversationView::Sheets &conversationSheets)
{
    // The conversation screen's links, its acceptance card's produced files
    // and its run inspector's rows set the screen's resource; the preview
    // quotes into the screen's composer.
    conversationSheets.insert(ConversationView::Sheet::resource, [](ConversationView &screen) -> QDialog * {
        const std::optional<ReadingResource> target = screen.state().resource();
        // With no resource set on the screen, the sheet kind yields nothing.
        if (!target)
            return nullptr;
        // The preview can outlive the screen; the guarded pointer turns quotes that arrive
        // afterwards into no-ops.
        QPointer<ConversationView> view(&screen);
        return new ResourcePreview(
            *target, screen.state().host(), screen.state().client().relay(), screen.state().session(),
            [view](const QString &text) {
                if (view)
                    view->quote(text);
            },
            previewmodules::pageSurface(), PreviewDesktop::system(), &screen);
    });
}

} // namespace previewscreens
