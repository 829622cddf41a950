#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Pages of the product's web site. The site's address is not built in: it
// comes from one setting that a packager fills, and while it is empty every
// link or QR code that would point at the site is left out instead of
// pointing at a guessed address.
namespace productsite {
// The defaults key of the site's base address.
inline constexpr const char *baseKey = "product.siteURL";
// The environment variable that sets the base address for a packaged build;
// it wins over the defaults key.
inline constexpr const char *baseEnvironment = "VIRUREVOR_SITE_URL";

// The configured base address: the environment's, else the shared defaults';
// the empty text when neither holds one.
QString configuredBase();

// The page for `path` under `base` in the language `languageCode` (a
// Translator code such as "en" or "zh-Hant"): base, the lower-cased code and a
// slash, then the path. Nothing when the base is empty or not an http(s)
// address with a host.
std::optional<QUrl> pageUrl(const QString &base, const QString &languageCode, const QString &path);
} // namespace productsite

// The page of the product's web site for `path` ("clis/", "download/") in the
// interface language, or nothing while the site's address is not configured.
std::optional<QUrl> productSiteUrl(const QString &path);
