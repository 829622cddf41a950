/*
 * Opens the optional PDF view and page view modules only when first needed. Each kind has a
 * candidate list built from a module name set at build time (empty when the build sets none), an
 * opener that asks moduleloader::openAs for the matching plugin type, and a cached accessor.
 * pageSurface wraps the page accessor in a callback that gives a page widget, or nullptr when the
 * module could not be opened.
 */
#include "preview/PreviewModules.h"

#include "preview/PagePreviewPlugin.h"
#include "preview/PdfViewPlugin.h"

namespace previewmodules {

QStringList pdfCandidates()
{
#ifdef VR_PDF_VIEW_MODULE
    return moduleloader::candidates(QStringLiteral(VR_PDF_VIEW_MODULE));
#else
    return {};
#endif
}

moduleloader::OpenedAs<PdfViewPlugin> openPdf(const QStringList &paths)
{
    return moduleloader::openAs<PdfViewPlugin>(paths, QStringLiteral("PDF view"));
}

const moduleloader::OpenedAs<PdfViewPlugin> &pdf()
{
    // A function-local static is initialised once, on the first call, even with several threads. A
    // failed open is cached as well, so it is never tried again while the program runs.
    static const moduleloader::OpenedAs<PdfViewPlugin> opened = openPdf(pdfCandidates());
    return opened;
}

QStringList pageCandidates()
{
#ifdef VR_PAGE_VIEW_MODULE
    return moduleloader::candidates(QStringLiteral(VR_PAGE_VIEW_MODULE));
#else
    return {};
#endif
}

moduleloader::OpenedAs<PagePreviewPlugin> openPages(const QStringList &paths)
{
    return moduleloader::openAs<PagePreviewPlugin>(paths, QStringLiteral("page view"));
}

const moduleloader::OpenedAs<PagePreviewPlugin> &pages()
{
    static const moduleloader::OpenedAs<PagePreviewPlugin> opened = openPages(pageCandidates());
    return opened;
}

PreviewPageSurface pageSurface()
{
    return [](const PreviewPageRequest &request, QWidget *parent) -> QWidget * {
        // The module, and the web engine with it, is opened here, with the
        // first page shown.
        const moduleloader::OpenedAs<PagePreviewPlugin> &opened = pages();
        if (!opened.plugin) {
            qWarning("page view unavailable: %s", qPrintable(opened.error));
            return nullptr;
        }
        return opened.plugin->createPagePreview(request, parent);
    };
}

} // namespace previewmodules
