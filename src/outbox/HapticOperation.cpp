/*
 * Plays haptic feedback for one user operation: an optional commit when it starts and a result
 * when it ends. Each sound is keyed by the operation id with a ":commit" or ":result" suffix.
 * `fail` turns a failure into a result kind.
 */
#include "outbox/HapticOperation.h"

#include "feedback/FriendlyError.h"
#include "host-client/NetworkError.h"
#include "outbox/OutboxDispatch.h"

#include <QUuid>

HapticOperation::HapticOperation(QString id, bool committing)
    : m_id(id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : std::move(id))
{
    if (committing)
        Haptics::play(HapticKind::commit, m_id + QStringLiteral(":commit"));
}

void HapticOperation::finish(HapticKind kind) const
{
    Haptics::play(kind, m_id + QStringLiteral(":result"));
}

void HapticOperation::fail(const std::exception_ptr &error) const
{
    // Recoverability sets the default kind; a cancelled network error plays nothing;
    // StillProcessing and DispatchUncertain always play attention; anything else keeps the
    // default.
    bool attention = FriendlyError::isRecoverable(error);
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        if (e.code() == NetworkError::Code::cancelled)
            return;
    } catch (const StillProcessing &) {
        attention = true;
    } catch (const DispatchUncertain &) {
        attention = true;
    } catch (...) {
    }
    finish(attention ? HapticKind::attention : HapticKind::error);
}

QString failureDescription(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // An exception that is not a standard one gives an empty description.
        return QString();
    }
}
