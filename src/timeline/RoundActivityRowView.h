#pragma once

#include "rounds/core/ReadingRound.h"
#include "transcript/ReadingBrowser.h"
#include "ui-kit/Look.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class ActivityOpenState;
struct ChatTimelineRow;
class QVBoxLayout;

// The activity of one round between the prompt and the final reply: every
// progress update as reply prose, and every run of thinking and tool calls
// as one summary row that opens into its thoughts and calls, each of which
// opens in turn. Which rows are open lives in the screen's shared open
// state, keyed by ids that stay the same while the round grows, so rows stay
// open across updates and rebuilds.
class RoundActivityRowView final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoundActivityRowView)
public:
    RoundActivityRowView(QList<ReadingRound::Step> steps, ActivityOpenState &open,
                         ReaderActions actions = desktopReaderActions(), QWidget *parent = nullptr);
    // From a round activity row of the timeline.
    RoundActivityRowView(const ChatTimelineRow &row, ActivityOpenState &open,
                         ReaderActions actions = desktopReaderActions(), QWidget *parent = nullptr);

    // Takes the newer steps of the same round in place; segments that did
    // not change keep their widgets. False for a row of another kind.
    using QWidget::update;
    bool update(const ChatTimelineRow &row);
    void setSteps(QList<ReadingRound::Step> steps);
    void setActions(ReaderActions actions);
    const QList<ReadingRound::Step> &steps() const { return m_steps; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void refresh() override;

private:
    void rebuild();

    QList<ReadingRound::Step> m_steps;
    ActivityOpenState &m_open;
    ReaderActions m_actions;
    QVBoxLayout *m_layout;
    QHash<QString, QPointer<QWidget>> m_segments; // by segment id
};
