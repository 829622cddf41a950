#pragma once

#include "platform/ModuleLoader.h"
#include "preview/ResourcePreview.h"

#include <QStringList>

class PagePreviewPlugin;
class PdfViewPlugin;

// The modules a preview opens the first time it needs them, so that a start
// of the application loads neither the PDF renderer nor the web engine.
namespace previewmodules {

// Where the PDF view's module is looked for (moduleloader::candidates);
// none when this build made no PDF view.
QStringList pdfCandidates();
// Opens the first of `paths` that is the PDF view's module.
moduleloader::OpenedAs<PdfViewPlugin> openPdf(const QStringList &paths);
// The PDF view of this build, opened on the first call; later calls give the
// same answer.
const moduleloader::OpenedAs<PdfViewPlugin> &pdf();

// Where the page view's module is looked for; none when this build made
// none (no web engine).
QStringList pageCandidates();
moduleloader::OpenedAs<PagePreviewPlugin> openPages(const QStringList &paths);
// The page view of this build, opened on the first call. Opening it also
// registers the page scheme with the web engine, which must happen before
// anything of the engine starts: whatever else opens a web engine module
// opens this one first.
const moduleloader::OpenedAs<PagePreviewPlugin> &pages();
// Pages shown by the page view of this build; without it a page shows its
// source and a web link its address (the surface gives no page).
PreviewPageSurface pageSurface();

} // namespace previewmodules
