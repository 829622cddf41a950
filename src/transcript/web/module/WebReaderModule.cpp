// The web reader as a module the application opens on first need (see
// WebReaderPlugin.h): it holds only this entry point beside the reader and
// brings the web engine with it.
#include "transcript/web/ReaderDemoView.h"
#include "transcript/web/WebReaderPlugin.h"

#include <QObject>

class WebReaderModule final : public QObject, public WebReaderPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebReaderPlugin_iid)
    Q_INTERFACES(WebReaderPlugin)
    Q_DISABLE_COPY_MOVE(WebReaderModule)
public:
    WebReaderModule() = default;
    QWidget *createReaderDemo(QWidget *parent) override { return new ReaderDemoView(parent); }
};

#include "WebReaderModule.moc"
