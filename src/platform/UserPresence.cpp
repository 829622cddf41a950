#include "platform/UserPresence.h"

#include "platform/SharedInstance.h"

namespace {
class NoPresence final : public UserPresence
{
public:
    bool available() const override { return false; }
    QCoro::Task<bool> confirm(QString) override { co_return false; }
};

UserPresence &noPresence()
{
    static NoPresence none;
    return none;
}

// The stand-in answers until something is installed but never counts as
// installed, so `installed()` and `setShared` still tell "none" apart.
constinit SharedInstance<UserPresence> g_installed(&noPresence,
                                                   SharedInstance<UserPresence>::Default::standIn);
} // namespace

UserPresence &UserPresence::shared()
{
    return g_installed.get();
}

UserPresence *UserPresence::setShared(UserPresence *presence)
{
    return g_installed.replace(presence);
}

bool UserPresence::installed()
{
    return g_installed.installed() != nullptr;
}
