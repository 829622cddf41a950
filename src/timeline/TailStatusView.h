#pragma once

#include "timeline/core/TailStatusContent.h"
#include "ui-kit/Look.h"

#include <QString>
#include <functional>
#include <optional>

struct ChatTimelineRow;
class ConversationTailStatusState;
class QVBoxLayout;
class ErrorLine;
class RunProgressLabel;

// The last row of a conversation's timeline: a warning while the event
// stream is stalled, then the running turn's progress or the last job's
// outcome (a quiet row or a failure card, with the acceptance button), or
// the note of a job the host lost, and an error line while the transcript
// cannot be loaded. It reads everything from the observed tail state and
// rebuilds only what changed, so a streaming reply does not redraw it.
class TailStatusView final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TailStatusView)
public:
    struct Actions
    {
        std::function<void()> retry;
        std::function<void()> handoff;
        std::function<void(const QString &jobID)> dismissJob;
        // For that job, or without one for the conversation's last round.
        std::function<void(const std::optional<QString> &jobID)> openAcceptance;
    };

    TailStatusView(ConversationTailStatusState &state, Actions actions, QWidget *parent = nullptr);

    void setActions(Actions actions);
    // What the row shows now.
    const TailStatusContent &shown() const { return m_shown; }

    // The tail row carries nothing of its own: it stays the same widget for
    // every tail row; false for a row of another kind.
    using QWidget::update;
    bool update(const ChatTimelineRow &row);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void refresh() override;

private:
    void apply();
    void rebuild();

    ConversationTailStatusState &m_state;
    Actions m_actions;
    TailStatusContent m_shown;
    QString m_agent;
    bool m_canRetry = false;
    bool m_built = false;
    bool m_hadStall = false;
    bool m_hadProgress = false;
    QVBoxLayout *m_layout;
    RunProgressLabel *m_progress = nullptr; // kept while the turn stays in progress
    ErrorLine *m_error = nullptr;
};
