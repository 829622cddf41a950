#pragma once

#include <QtPlugin>

class QWidget;

// What the web reader's module offers the application. The application opens
// the module the first time it shows a reader instead of linking it: the
// module carries the web engine, whose libraries would otherwise be loaded,
// and cost their time and memory, at every start.
class WebReaderPlugin
{
public:
    virtual ~WebReaderPlugin() = default;
    // The reading demo: a sample reply in the web reader, owned by `parent`.
    virtual QWidget *createReaderDemo(QWidget *parent) = 0;
};

#define WebReaderPlugin_iid "org.virurevor.WebReaderPlugin/1"
Q_DECLARE_INTERFACE(WebReaderPlugin, WebReaderPlugin_iid)
