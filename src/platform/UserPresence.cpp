#include "platform/UserPresence.h"

#include <utility>

namespace {
class NoPresence final : public UserPresence
{
public:
    bool available() const override { return false; }
    QCoro::Task<bool> confirm(QString) override { co_return false; }
};

UserPresence *g_installed = nullptr;
} // namespace

UserPresence &UserPresence::shared()
{
    static NoPresence none;
    return g_installed ? *g_installed : none;
}

UserPresence *UserPresence::setShared(UserPresence *presence)
{
    return std::exchange(g_installed, presence);
}

bool UserPresence::installed()
{
    return g_installed != nullptr;
}
