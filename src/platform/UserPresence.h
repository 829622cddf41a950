#pragma once

#include "platform/UserError.h"

#include <QString>
#include <qcoro/qcorotask.h>

// The user declined or closed the confirmation that they are present.
class PresenceCancelled final : public UserError
{
public:
    explicit PresenceCancelled(QString message) : UserError(std::move(message)) {}
};

// The check that the person at this computer is the user, before a use of a
// device-bound key. This platform has no biometric reader: the application
// installs a confirmation dialog; without one nothing can be confirmed.
class UserPresence
{
public:
    virtual ~UserPresence() = default;
    // Whether this computer can ask at all.
    virtual bool available() const = 0;
    // Asks with `reason`; true when the user confirmed.
    virtual QCoro::Task<bool> confirm(QString reason) = 0;

    // The installed one; none is installed until the application (or a test)
    // does, and then `available()` is false.
    static UserPresence &shared();
    // Replaces the instance shared() returns; the caller keeps ownership.
    // Returns the previous one (null when none was installed).
    static UserPresence *setShared(UserPresence *presence);
    static bool installed();
};
