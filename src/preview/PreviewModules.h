#pragma once

#include "platform/ModuleLoader.h"

#include <QStringList>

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

} // namespace previewmodules
