#include "app/WebReaderLoader.h"

#include "platform/ModuleLoader.h"
#include "preview/PreviewModules.h"
#include "transcript/web/WebReaderPlugin.h"

namespace webreaderloader {

bool built()
{
#ifdef VR_WEB_READER_MODULE
    return true;
#else
    return false;
#endif
}

QStringList candidates()
{
#ifdef VR_WEB_READER_MODULE
    return moduleloader::candidates(QStringLiteral(VR_WEB_READER_MODULE));
#else
    return {};
#endif
}

Opened open(const QStringList &paths)
{
    const auto opened = moduleloader::openAs<WebReaderPlugin>(paths, QStringLiteral("web reader"));
    return {opened.plugin, opened.error};
}

const Opened &shared()
{
    // The page view goes first: it registers the previews' page scheme,
    // which the web engine accepts only before it starts.
    (void)previewmodules::pages();
    static const Opened opened = open(candidates());
    return opened;
}

} // namespace webreaderloader
