#pragma once

#include "platform/UserError.h"

// A wait given up because the world moved on (another host was activated,
// the owning task was cancelled). Callers treat it as silence, never as a
// failure to show; it lives down here so that the judgement of errors, below
// the workspace that raises it, can tell it apart.
class CancellationError final : public UserError
{
public:
    CancellationError() : UserError(QStringLiteral("cancelled")) {}
};
