#pragma once

#include "platform/UserPresence.h"

// The presence check of this platform: a confirmation that names what is
// being confirmed, with the cancel button as the default, so a stray
// Return never confirms.
class UserPresenceDialog final : public UserPresence
{
public:
    bool available() const override { return true; }
    QCoro::Task<bool> confirm(QString reason) override;

    // Installs the dialog as the shared presence check unless one is
    // installed already (tests install their own).
    static void installIfMissing();
};
