/*
 * Supplies the default answers of the optional environment hooks. It also sorts an exception
 * caught from a run into a `HandoffRunOutcome` (cancel, card or line) and finishes the haptic
 * feedback to match. Request ids are made here too.
 */
#include "handoff/core/HandoffSheetEnvironment.h"

#include "feedback/FriendlyError.h"
#include "handoff/core/HandoffRecords.h"
#include "handoff/core/HandoffSheetRules.h"
#include "outbox/HapticOperation.h"
#include "platform/CancellationError.h"

#include <QUuid>

HandoffSheetEnvironment::HandoffSheetEnvironment(SavedHost host, std::shared_ptr<RelayTransport> relay)
    : m_host(std::move(host)), m_relay(std::move(relay))
{}

HandoffSheetEnvironment::~HandoffSheetEnvironment() = default;

// The default ignores the account and always asks for "acceptEdits".
QString HandoffSheetEnvironment::permissionModeFor(const QString &) const
{
    return QStringLiteral("acceptEdits");
}

QList<Conversation> HandoffSheetEnvironment::sessions() const
{
    return {};
}

QList<LibraryProject> HandoffSheetEnvironment::projects() const
{
    return {};
}

std::optional<QString> HandoffSheetEnvironment::requestedSessionID() const
{
    return std::nullopt;
}

namespace handoffsheet {
HandoffRunOutcome outcome(const std::exception_ptr &failure, const HapticOperation &feedback,
                          const QString &agent)
{
    HandoffRunOutcome out;
    try {
        // The exception is rethrown so the catch clauses can sort it by type.
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        // A cancel finishes no feedback here and shows nothing.
        out.kind = HandoffRunOutcome::Kind::cancelled;
    } catch (const HandoffError &error) {
        feedback.finish(HapticKind::error);
        // A timeout shows the host's own message as an error line rather than a card.
        if (error.failure().code == u"timeout") {
            out.kind = HandoffRunOutcome::Kind::line;
            out.line = error.failure().message;
        } else {
            out.kind = HandoffRunOutcome::Kind::card;
            out.card = error.card(agent);
        }
    } catch (...) {
        out.kind = HandoffRunOutcome::Kind::line;
        // Any other exception gets a friendly message line, and the feedback fails with that
        // exception.
        out.line = FriendlyError::message(failure);
        feedback.fail(failure);
    }
    return out;
}

QString newRequestId()
{
    // The result is a 36-character hyphenated UUID with no braces, upper-cased.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
} // namespace handoffsheet
