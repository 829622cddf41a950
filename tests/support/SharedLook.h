#pragma once

#include "platform/Defaults.h"
#include "ui-kit/Look.h"

// Makes a look over the test's defaults the shared one for the scope of a
// test, and puts back the one before it when the scope ends. Only tests that
// link the UI kit include this.
struct SharedLook final
{
    ::Look look;
    ::Look *previous;
    explicit SharedLook(Defaults &defaults) : look(defaults), previous(::Look::setShared(&look)) {}
    ~SharedLook() { ::Look::setShared(previous); }
};
