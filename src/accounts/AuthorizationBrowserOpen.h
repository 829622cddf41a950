#pragma once

#include "accounts/core/AuthorizationBrowser.h"

#include <QUrl>
#include <optional>

namespace authorizationbrowser {
// Opens a sign-in page: the system browser through the desktop's handler
// of the address, Chrome as `google-chrome` started with the page. Returns
// the failure's text, or none once the page is on its way.
std::optional<QString> open(AuthorizationBrowser browser, const QUrl &page);
} // namespace authorizationbrowser
