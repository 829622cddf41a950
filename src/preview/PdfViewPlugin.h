#pragma once

#include <QColor>
#include <QString>
#include <QtPlugin>
#include <functional>

class QWidget;

// How the PDF view draws and names itself: the application's colours (asked
// at each paint, so that they follow the appearance) and texts, handed over
// so that the module needs nothing of ours but this file.
struct PdfViewLook
{
    std::function<QColor()> pageEdge;
    std::function<QColor()> selection; // drawn translucent over the chosen text
    QString accessibleName;
    // What a page says whose image could not be drawn (none: it stays blank
    // until it is tried again).
    QString pageFailed;
};

// What the PDF view's module offers the preview. The preview opens the
// module the first time it shows a PDF instead of linking it: the module
// carries the PDF renderer, whose libraries would otherwise be loaded, and
// cost their memory, at every start.
class PdfViewPlugin
{
public:
    virtual ~PdfViewPlugin() = default;
    // A PDF's pages one below the other, fitted to the width, owned by
    // `parent`. Each choice of text made by dragging over a page hands its
    // page (from 0) and its text to `selected`. A file that is no PDF shows
    // an empty area and reports nothing. A page whose image cannot be drawn
    // says so, and is tried again each time it is shown again.
    virtual QWidget *createPdfView(const QString &path, const PdfViewLook &look,
                                   std::function<void(int page, const QString &text)> selected,
                                   QWidget *parent) = 0;
};

#define PdfViewPlugin_iid "org.virurevor.PdfViewPlugin/1"
Q_DECLARE_INTERFACE(PdfViewPlugin, PdfViewPlugin_iid)
