// The PDF view as a module the preview opens the first time it shows a PDF
// (see PdfViewPlugin.h): it holds this entry point and the view, and brings
// the PDF renderer with it.
#include "preview/PdfViewPlugin.h"
#include "preview/pdf/ReadingPdf.h"

#include <QObject>

class PdfViewModule final : public QObject, public PdfViewPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PdfViewPlugin_iid)
    Q_INTERFACES(PdfViewPlugin)
    Q_DISABLE_COPY_MOVE(PdfViewModule)
public:
    PdfViewModule() = default;
    QWidget *createPdfView(const QString &path, const PdfViewLook &look,
                           std::function<void(int page, const QString &text)> selected,
                           QWidget *parent) override
    {
        return new ReadingPdf(path, look, std::move(selected), parent);
    }
};

#include "PdfViewModule.moc"
