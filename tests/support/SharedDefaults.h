#pragma once

#include "platform/Defaults.h"

// Makes `defaults` the shared preferences for the scope of a test, and puts
// back the ones before when the scope ends: what reads the preferences
// fetches them through Defaults::shared().
class SharedDefaults final
{
public:
    explicit SharedDefaults(Defaults &defaults) : m_previous(Defaults::setShared(&defaults)) {}
    ~SharedDefaults() { Defaults::setShared(m_previous); }
    SharedDefaults(const SharedDefaults &) = delete;
    SharedDefaults &operator=(const SharedDefaults &) = delete;

private:
    Defaults *m_previous;
};
