#include "handoff/core/HandoffSheetEnvironment.h"

#include "feedback/FriendlyError.h"
#include "handoff/core/HandoffRecords.h"
#include "outbox/HapticOperation.h"
#include "platform/CancellationError.h"

#include <QUuid>

QString HandoffSheetEnvironment::permissionModeFor(const QString &accountId) const
{
    return permissionMode ? permissionMode(accountId) : QStringLiteral("acceptEdits");
}

namespace handoffsheet {
HandoffRunOutcome outcome(const std::exception_ptr &failure, const HapticOperation &feedback,
                          const QString &agent)
{
    HandoffRunOutcome out;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        out.kind = HandoffRunOutcome::Kind::cancelled;
    } catch (const HandoffError &error) {
        feedback.finish(HapticKind::error);
        if (error.failure().code == u"timeout") {
            out.kind = HandoffRunOutcome::Kind::line;
            out.line = error.failure().message;
        } else {
            out.kind = HandoffRunOutcome::Kind::card;
            out.card = error.card(agent);
        }
    } catch (...) {
        out.kind = HandoffRunOutcome::Kind::line;
        out.line = FriendlyError::message(failure);
        feedback.fail(failure);
    }
    return out;
}

QString newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
} // namespace handoffsheet
