/*
 * Gives each account's permission mode and supplies two helpers for relay sheets. One sorts a
 * relay's failure into a cancellation, an error line or a failure card, with haptic feedback; the
 * other makes request ids.
 */
#include "handoff/core/UnionSheetEnvironment.h"

#include "feedback/FriendlyError.h"
#include "handoff/core/UnionRecords.h"
#include "outbox/HapticOperation.h"
#include "platform/CancellationError.h"

#include <QUuid>

QString UnionSheetEnvironment::permissionModeFor(const QString &accountId) const
{
    // Without a permissionMode function, every account gets "acceptEdits".
    return permissionMode ? permissionMode(accountId) : QStringLiteral("acceptEdits");
}

namespace unionsheet {
UnionRelayOutcome outcome(const std::exception_ptr &failure, const HapticOperation &feedback,
                          const QString &agent)
{
    UnionRelayOutcome out;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        out.kind = UnionRelayOutcome::Kind::cancelled;
    } catch (const UnionHandoffError &error) {
        feedback.finish(HapticKind::error);
        // A handoff time-out shows the host's message as the error line; any other handoff failure
        // becomes a card that names `agent`.
        if (error.failure().code == u"timeout") {
            out.kind = UnionRelayOutcome::Kind::line;
            out.line = error.failure().message;
        } else {
            out.kind = UnionRelayOutcome::Kind::card;
            out.card = error.card(agent);
        }
    } catch (...) {
        out.kind = UnionRelayOutcome::Kind::line;
        out.line = FriendlyError::message(failure);
        feedback.fail(failure);
    }
    return out;
}

QString newRequestId()
{
    // Uppercase and without braces, and new on every call.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
} // namespace unionsheet
