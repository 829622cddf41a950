#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// Whether the open conversation's list follows new output at its bottom.
// Following stops when the user wheels up or a reading action takes the
// reader away, and resumes by itself only when the user wheels back down to
// the bottom with no text selected. Main thread only.
class ConversationScrollController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationScrollController)
public:
    explicit ConversationScrollController(QObject *parent = nullptr);
    ~ConversationScrollController() override;

    // How long a recorded reading position waits before it is saved.
    static constexpr int saveRoundDelayMs = 350;

    bool follow() const { return m_follow; }
    bool hasNewContent() const { return m_hasNewContent; }
    int scrollToBottomNonce() const { return m_scrollToBottomNonce; }
    const std::optional<QString> &jumpTargetRoundID() const { return m_jumpTargetRoundID; }
    void setJumpTargetRoundID(const std::optional<QString> &roundID);
    const std::optional<QString> &visibleRoundID() const { return m_visibleRoundID; }

    // Plain state, read and written by the list and the thread screen.
    bool movingToBottom = false; // the latest vertical wheel gesture goes down
    bool selectedText = false;
    double viewportHeight = 0;
    bool restoredPosition = false;

    void userScrolledAway();
    void userReachedBottom();
    void requestFollowBottom();
    void markNewContentIfUnpinned();
    // Records the round shown while not following and hands it to `persist`
    // after a pause, unless following resumed or another round was recorded.
    void recordVisibleRound(const QString &roundID, std::function<void(const QString &)> persist);
    void cancelTasks();

signals:
    void followChanged();
    void hasNewContentChanged();
    void scrollToBottomRequested(); // every increment of the nonce
    void jumpTargetRoundIDChanged();

private:
    void setFollow(bool value);
    void setHasNewContent(bool value);

    bool m_follow = true;
    bool m_hasNewContent = false;
    int m_scrollToBottomNonce = 0;
    std::optional<QString> m_jumpTargetRoundID;
    std::optional<QString> m_visibleRoundID;
    QPointer<QTimer> m_saveRoundTask;
};

// The geometry rules of keeping a list at its bottom, in the list's own
// coordinates, free of any widget.
namespace FollowMath {
// A distance from the bottom at or below which a downward wheel gesture
// counts as coming back to the bottom.
inline constexpr double refollowDistance = 28;
// A wheel movement of this size or less is noise.
inline constexpr double wheelThreshold = 0.2;
// A pin closer than this to its target does not scroll.
inline constexpr double pinTolerance = 0.5;

// Where the viewport's top must lie to show the bottom of the document: for
// a top-down (flipped) document the height plus the bottom inset minus the
// viewport, never above the top inset; for a bottom-up document 0.
double pinTargetY(bool flipped, double documentHeight, double bottomInset, double viewportHeight,
                  double topInset);
bool needsPin(double currentY, double targetY);
double distanceFromBottom(bool flipped, double documentHeight, double bottomInset, double viewportY,
                          double viewportHeight);

// What one wheel event means for following.
enum class Wheel
{
    ignored, // not clearly vertical, or too small
    up,      // toward older content
    down     // toward the bottom
};
// `deltaY` is positive when the content moves down, i.e. the reader goes up.
Wheel classify(double deltaX, double deltaY);
} // namespace FollowMath

// Feeds the list's events into the controller: wheel gestures, the list's
// own scrolling and the growth of its content. `voiceOver` is the screen
// reader's state: with it on nothing moves the list by itself.
namespace FollowRules {
// The controller's reaction to a wheel event over the list.
void wheel(ConversationScrollController &controller, double deltaX, double deltaY);
// After the list scrolled (not by the pin itself): resumes following when
// the user wheeled down to within the re-follow distance.
void scrolled(ConversationScrollController &controller, double distanceFromBottom);
// Whether content that grew, or a new scroll-to-bottom request, should pin
// the list to its bottom now.
bool shouldPin(const ConversationScrollController &controller, bool voiceOver);
} // namespace FollowRules
