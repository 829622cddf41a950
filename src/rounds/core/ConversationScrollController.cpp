/*
 * Tracks whether the conversation list follows its bottom, whether unseen content arrived and
 * which round the reader is on, and turns wheel and scroll geometry into follow decisions. Each
 * private setter emits its signal only on a real change. FollowRules feeds wheel and scroll events
 * into userScrolledAway and userReachedBottom. recordVisibleRound delays saving the reading
 * position through a single-shot timer that a newer record or cancelTasks replaces.
 */
#include "rounds/core/ConversationScrollController.h"

#include <cmath>

ConversationScrollController::ConversationScrollController(QObject *parent) : QObject(parent) {}

ConversationScrollController::~ConversationScrollController()
{
    // Stops any pending save of the reading position.
    cancelTasks();
}

void ConversationScrollController::setFollow(bool value)
{
    if (m_follow == value)
        return;
    m_follow = value;
    emit followChanged();
}

void ConversationScrollController::setHasNewContent(bool value)
{
    if (m_hasNewContent == value)
        return;
    m_hasNewContent = value;
    emit hasNewContentChanged();
}

void ConversationScrollController::setJumpTargetRoundID(const std::optional<QString> &roundID)
{
    if (m_jumpTargetRoundID == roundID)
        return;
    m_jumpTargetRoundID = roundID;
    emit jumpTargetRoundIDChanged();
}

void ConversationScrollController::userScrolledAway()
{
    movingToBottom = false;
    setFollow(false);
}

void ConversationScrollController::userReachedBottom()
{
    movingToBottom = false;
    // Following does not resume while text is selected.
    if (m_follow || selectedText)
        return;
    setFollow(true);
    setHasNewContent(false);
}

void ConversationScrollController::requestFollowBottom()
{
    setFollow(true);
    setHasNewContent(false);
    // The nonce grows on every request, so a repeat request is seen even when following was
    // already on.
    ++m_scrollToBottomNonce;
    emit scrollToBottomRequested();
}

void ConversationScrollController::markNewContentIfUnpinned()
{
    if (!m_follow)
        setHasNewContent(true);
}

void ConversationScrollController::recordVisibleRound(const QString &roundID,
                                                std::function<void(const QString &)> persist)
{
    // Nothing is recorded while following, and recording the same round again does not restart the
    // wait.
    if (m_follow || m_visibleRoundID == roundID)
        return;
    m_visibleRoundID = roundID;
    // Any earlier pending save is dropped, so only the latest round is saved.
    cancelTasks();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(saveRoundDelayMs);
    connect(timer, &QTimer::timeout, this, [this, timer, roundID, persist = std::move(persist)] {
        timer->deleteLater();
        if (m_saveRoundTask == timer)
            m_saveRoundTask.clear();
        // The checks are made again when the timer fires, since following or the recorded round
        // may have changed during the wait.
        if (!m_follow && m_visibleRoundID == roundID && persist)
            persist(roundID);
    });
    m_saveRoundTask = timer;
    timer->start();
}

void ConversationScrollController::cancelTasks()
{
    if (m_saveRoundTask) {
        m_saveRoundTask->stop();
        m_saveRoundTask->deleteLater();
    }
    m_saveRoundTask.clear();
}

namespace FollowMath {

double pinTargetY(bool flipped, double documentHeight, double bottomInset, double viewportHeight,
                  double topInset)
{
    if (!flipped)
        return 0;
    // Document 1000, bottom inset 20 and viewport 300 give 720; a 100-high document gives -180,
    // which is clamped to -topInset.
    return std::max(documentHeight + bottomInset - viewportHeight, -topInset);
}

bool needsPin(double currentY, double targetY)
{
    return std::abs(currentY - targetY) > pinTolerance;
}

double distanceFromBottom(bool flipped, double documentHeight, double bottomInset, double viewportY,
                          double viewportHeight)
{
    if (!flipped)
        return viewportY;
    return documentHeight + bottomInset - (viewportY + viewportHeight);
}

Wheel classify(double deltaX, double deltaY)
{
    // The comparisons are negated so that a NaN delta counts as ignored; deltaX 1 with deltaY 0.5
    // is ignored as not clearly vertical.
    if (!(std::abs(deltaY) > std::abs(deltaX)) || !(std::abs(deltaY) > wheelThreshold))
        return Wheel::ignored;
    return deltaY > 0 ? Wheel::up : Wheel::down;
}

} // namespace FollowMath

namespace FollowRules {

void wheel(ConversationScrollController &controller, double deltaX, double deltaY)
{
    const FollowMath::Wheel kind = FollowMath::classify(deltaX, deltaY);
    if (kind == FollowMath::Wheel::ignored)
        return;
    // Every vertical gesture sets the direction, so an upward wheel clears a pending return to the
    // bottom.
    controller.movingToBottom = kind == FollowMath::Wheel::down;
    if (kind == FollowMath::Wheel::up && controller.follow())
        controller.userScrolledAway();
}

void scrolled(ConversationScrollController &controller, double distanceFromBottom)
{
    if (controller.follow() || !controller.movingToBottom)
        return;
    // Following resumes only within 28 of the bottom, and only after a downward wheel.
    if (distanceFromBottom <= FollowMath::refollowDistance)
        controller.userReachedBottom();
}

bool shouldPin(const ConversationScrollController &controller, bool voiceOver)
{
    return controller.follow() && !controller.selectedText && !voiceOver;
}

} // namespace FollowRules
