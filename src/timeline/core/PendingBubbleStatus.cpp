#include "timeline/core/PendingBubbleStatus.h"

#include "feedback/FriendlyError.h"
#include "runs/core/RunFailure.h"
#include "text/Localization.h"

#include <cmath>
#include <numbers>

PendingBubbleStatus PendingBubbleStatus::decide(const OutboxSender::Item &item)
{
    using Kind = OutboxSender::Phase::Kind;
    PendingBubbleStatus status;
    switch (item.phase.kind) {
    case Kind::delivered:
        break;
    case Kind::sending:
        status.line = Line::sending;
        status.text = L("正在发送");
        status.identifier = QStringLiteral("pendingSending");
        break;
    case Kind::waiting:
        status.line = Line::waiting;
        status.text = L("等待连接，恢复后自动发送");
        status.symbol = QStringLiteral("wifi.exclamationmark");
        status.warningColour = true;
        status.identifier = QStringLiteral("pendingWaiting");
        break;
    case Kind::failed: {
        const QString &message = item.phase.text;
        // A prompt the host may hold is offered no plain retry, which could
        // run it twice, and its words say it went out instead of asking to
        // send it again. The outbox tells this from the failure itself, in
        // every language; an item that carries only a text is judged by it
        // as written, untranslated.
        const bool reached = item.reachedHost || FriendlyError::reachedHost(message);
        status.line = Line::failed;
        status.text = reached ? FriendlyError::sentAndSyncing()
                              : FriendlyError::sanitize(RunFailure::readable(message).value_or(message));
        status.symbol = reached ? QStringLiteral("arrow.triangle.2.circlepath")
                                : QStringLiteral("exclamationmark.circle");
        status.warningColour = !reached;
        status.showsRetry = !item.editorFailed && (!reached || item.startFailed);
        status.showsWithdraw = true;
        break;
    }
    case Kind::uncertain:
        status.line = Line::uncertain;
        status.text = item.phase.text;
        status.symbol = QStringLiteral("questionmark.circle.fill");
        status.warningColour = true;
        status.showsRecords = true;
        status.identifier = QStringLiteral("pendingRecords");
        break;
    }
    return status;
}

std::optional<QString> PendingBubbleStatus::shownText(const OutboxSender::Item &item)
{
    if (item.draftText.trimmed().isEmpty() && !item.localImages.isEmpty())
        return std::nullopt;
    if (item.text.isEmpty())
        return std::nullopt;
    return item.text;
}

QString PendingBubbleStatus::withdrawFailedText()
{
    return L("连接恢复后才能撤回，也可以直接重试。");
}

namespace PendingDots {

double referenceSeconds(const QDateTime &now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(now)) / 1000.0;
}

double phase(double seconds, int dot, bool reduceMotion)
{
    if (reduceMotion)
        return 0.6;
    return (std::sin(2 * std::numbers::pi * seconds / 1.2 - 0.9 * dot) + 1) / 2;
}

double opacity(double phase)
{
    return 0.35 + 0.65 * phase;
}

double lift(double phase, bool reduceMotion)
{
    return reduceMotion ? 0 : 1.5 * phase;
}

} // namespace PendingDots
