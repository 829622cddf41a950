// The page view as a module the preview opens the first time it shows a page
// (see PagePreviewPlugin.h): it holds this entry point and the view, and
// brings the web engine with it. Opening it registers the page scheme, which
// the engine accepts only before it starts.
#include "preview/PagePreviewPlugin.h"
#include "preview/web/PagePreview.h"

#include <QObject>

class PagePreviewModule final : public QObject, public PagePreviewPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PagePreviewPlugin_iid)
    Q_INTERFACES(PagePreviewPlugin)
    Q_DISABLE_COPY_MOVE(PagePreviewModule)
public:
    PagePreviewModule() { registerPageScheme(); }
    QWidget *createPagePreview(const PreviewPageRequest &request, QWidget *parent) override
    {
        return new PagePreview(request, parent);
    }
};

#include "PagePreviewModule.moc"
