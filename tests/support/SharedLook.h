#pragma once

#include "platform/Defaults.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"

// Makes a look over the test's defaults and its own system theme the shared
// one for the scope of a test, and puts back the one before it when the scope
// ends. Only tests that link the UI kit include this.
struct SharedLook final
{
    SystemTheme theme{SystemTheme::desktopPrefersDark()};
    ::Look look;
    ::Look *previous;
    explicit SharedLook(Defaults &defaults) : look(defaults, theme), previous(::Look::setShared(&look)) {}
    ~SharedLook() { ::Look::setShared(previous); }
};
