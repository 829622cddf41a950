#pragma once

#include "platform/UserError.h"

// A wait that the workspace gave up because the world moved on (another host
// was activated, the owning task was cancelled). Callers treat it as silence,
// never as a failure to show.
class CancellationError final : public UserError
{
public:
    CancellationError() : UserError(QStringLiteral("cancelled")) {}
};
