#include "accounts/AuthorizationBrowserOpen.h"

#include "text/Localization.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace authorizationbrowser {
std::optional<QString> open(AuthorizationBrowser browser, const QUrl &page)
{
    if (browser == AuthorizationBrowser::system) {
        if (!QDesktopServices::openUrl(page))
            return L("无法打开系统默认浏览器");
        return std::nullopt;
    }
    const auto executable = program(browser);
    const QString found = executable ? QStandardPaths::findExecutable(*executable) : QString();
    if (found.isEmpty())
        return L("这台电脑没有安装 ") + name(browser);
    // The page is one argument of its own: nothing in it reaches a shell.
    if (!QProcess::startDetached(found, {page.toString(QUrl::FullyEncoded)}))
        return L("无法打开 ") + name(browser);
    return std::nullopt;
}
} // namespace authorizationbrowser
