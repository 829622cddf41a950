#pragma once

#include "preview/ResourcePreview.h"

#include <QtPlugin>

class QWidget;

// What the page view's module offers the preview: a web page, or a page
// produced on the host kept offline until the user allows the network. The
// preview opens the module the first time it shows a page instead of
// linking it: the module carries the web engine, whose libraries would
// otherwise be loaded, and cost their time and memory, at every start.
class PagePreviewPlugin
{
public:
    virtual ~PagePreviewPlugin() = default;
    // The page of `request`, owned by `parent`.
    virtual QWidget *createPagePreview(const PreviewPageRequest &request, QWidget *parent) = 0;
};

#define PagePreviewPlugin_iid "org.virurevor.PagePreviewPlugin/1"
Q_DECLARE_INTERFACE(PagePreviewPlugin, PagePreviewPlugin_iid)
