#pragma once

#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"

// Makes a look over the shared preferences (the test's, installed before it)
// and its own system theme the shared one for the scope of a test, and puts
// back the one before it when the scope ends. Only tests that link the UI kit
// include this.
struct SharedLook final
{
    SystemTheme theme{SystemTheme::desktopPrefersDark()};
    ::Look look{theme};
    ::Look *previous{::Look::setShared(&look)};
    SharedLook() = default;
    ~SharedLook() { ::Look::setShared(previous); }
    SharedLook(const SharedLook &) = delete;
    SharedLook &operator=(const SharedLook &) = delete;
};
