#pragma once

#include "platform/CancellationError.h"
#include "workspace/Workspace.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

// Runs an asynchronous call of a workspace that an operation holds weakly:
// a workspace that is gone by the time the call runs cancels it instead of
// being reached.
template <class T, class Call> QCoro::Task<T> callLiveWorkspace(QPointer<Workspace> workspace, Call call)
{
    if (!workspace)
        throw CancellationError();
    co_return co_await call(*workspace);
}
