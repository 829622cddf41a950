#include "preview/PreviewModules.h"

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
    static const moduleloader::OpenedAs<PdfViewPlugin> opened = openPdf(pdfCandidates());
    return opened;
}

} // namespace previewmodules
