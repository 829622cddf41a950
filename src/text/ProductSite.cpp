/*
 * Resolves the product site's base address, with the environment variable ahead of the shared
 * defaults, and joins it with a language code and a page path into a URL. productSiteUrl feeds
 * that base and the shared translator's current code into pageUrl.
 */
#include "text/ProductSite.h"

#include "platform/Defaults.h"
#include "text/Localization.h"

QString productsite::configuredBase()
{
    const QString fromEnvironment = qEnvironmentVariable(baseEnvironment).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return Defaults::shared().string(QString::fromLatin1(baseKey)).value_or(QString()).trimmed();
}

std::optional<QUrl> productsite::pageUrl(const QString &base, const QString &languageCode,
                                         const QString &path)
{
    const QString trimmed = base.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // StrictMode leaves a malformed address invalid instead of repairing it, so the checks below
    // reject it; an "ftp" scheme, a query or a fragment also yields nothing.
    QUrl root(trimmed, QUrl::StrictMode);
    const QString scheme = root.scheme().toLower();
    if (!root.isValid() || root.host().isEmpty() || (scheme != u"https" && scheme != u"http") ||
        root.hasQuery() || root.hasFragment())
        return std::nullopt;
    QString rootPath = root.path();
    if (!rootPath.endsWith(u'/'))
        rootPath += u'/';
    QString page = path;
    while (page.startsWith(u'/'))
        page.remove(0, 1);
    const QString language = languageCode.trimmed().toLower();
    // Example: a base with path "/docs", code "zh-Hant" and path "//download/" give
    // "/docs/zh-hant/download/". An empty code leaves out its segment.
    root.setPath(rootPath + (language.isEmpty() ? QString() : language + u'/') + page);
    return root;
}

std::optional<QUrl> productSiteUrl(const QString &path)
{
    return productsite::pageUrl(productsite::configuredBase(), Translator::shared().code(), path);
}
