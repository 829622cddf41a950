/*
 * Draws the one-line progress display of a running round and lets the user flip it into a
 * remembered minimal capsule. Each refresh asks RunProgress for a Display at the clock's current
 * time, rebuilds the row's widgets from it, and rearms two timers that both call refresh again: a
 * one-second tick while the run has started, and a single-shot timer for the next phase
 * transition. The minimal flag lives in Defaults under kMinimalKey, so a change made anywhere
 * refreshes this label too. Press, move and release track a drag that slides the row, and a click,
 * a long enough swipe or Space/Return toggles the flag.
 */
#include "runs/RunProgressLabel.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Haptics.h"
#include "runs/detail/RunViewKit.h"
#include "text/Localization.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/SpinningRing.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace runprogresslabel {
QString title(const RunProgress::Display &display, bool minimal)
{
    if (minimal && display.phase == RunProgress::Phase::working)
        return L("等待中…");
    return display.title;
}

// Only a waiting phase that is not offline gets the full text ink; every other combination is
// muted.
InkColor Ink::*titleColor(const RunProgress::Display &display)
{
    return display.phase == RunProgress::Phase::waiting && !display.offline ? &Ink::text : &Ink::muted;
}

InkColor Ink::*markColor(const RunProgress::Display &display)
{
    return display.offline ? &Ink::warning : &Ink::muted;
}

bool spins(const RunProgress::Display &display, bool reduceMotion)
{
    return !display.offline && !reduceMotion && display.phase != RunProgress::Phase::stopping;
}

// Unlike spins, being offline or stopping does not matter here; only the working and streaming
// phases shimmer.
bool shimmers(const RunProgress::Display &display, bool reduceMotion)
{
    return !reduceMotion &&
           (display.phase == RunProgress::Phase::working || display.phase == RunProgress::Phase::streaming);
}

std::optional<double> dragOffset(QPointF translation)
{
    // A drag at least as vertical as it is sideways, e.g. (12, 12), gives nullopt, so the caller
    // keeps its last offset. x = 100 gives 45, clamped to 36; x = −80 gives −36, clamped to −28.
    if (std::abs(translation.x()) <= std::abs(translation.y()))
        return std::nullopt;
    return std::clamp(translation.x() * 0.45, -28.0, 36.0);
}

bool togglesOnRelease(QPointF translation)
{
    return std::abs(translation.x()) > 18;
}
} // namespace runprogresslabel

namespace {
// The activity mark: a faint ring with an arc from the top, turning clockwise.
RingStyle activityMark(InkColor Ink::*color)
{
    RingStyle style;
    style.lineWidth = 1.6;
    style.inset = 1.8;
    style.ink = color;
    style.trackOpacity = 0.22;
    style.origin = 90;
    // −0.28 × 360 = −100.8 degrees, so the arc spans 28 percent of the ring.
    style.sweep = -0.28 * 360;
    return style;
}
} // namespace

RunProgressLabel::RunProgressLabel(RunProgress progress, std::optional<QString> agent, QWidget *parent)
    : KitWidget(parent), m_progress(std::move(progress)), m_agent(std::move(agent)),
      m_row(new QHBoxLayout(this)), m_transition(new QTimer(this)), m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("runProgress"));
    setFocusPolicy(Qt::StrongFocus);
    m_row->setSpacing(7);
    m_transition->setSingleShot(true);
    connect(m_transition, &QTimer::timeout, this, &RunProgressLabel::refresh);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &RunProgressLabel::refresh);
    // Another label or other code may flip the shared flag, and this keeps every label showing the
    // same form.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == runprogresslabel::kMinimalKey)
            refresh();
    });
    refresh();
}

void RunProgressLabel::setProgress(RunProgress progress)
{
    // An unchanged progress skips the rebuild.
    if (progress == m_progress)
        return;
    m_progress = std::move(progress);
    refresh();
}

void RunProgressLabel::setAgent(std::optional<QString> agent)
{
    m_agent = std::move(agent);
    refresh();
}

bool RunProgressLabel::minimal() const
{
    // An unset key reads as the full form.
    return Defaults::shared().boolean(runprogresslabel::kMinimalKey).value_or(false);
}

void RunProgressLabel::refresh()
{
    using namespace runprogresslabel;
    const QDateTime now = Clock::shared().now();
    m_display = m_progress.display(now);
    const bool isMinimal = minimal();
    const bool reduce = look().reduceMotion();
    // Each refresh discards and recreates every child widget, so state held by a child, such as
    // the ring's spin, is set afresh each time.
    runview::clear(m_row);
    // The wider 10-pixel inset keeps content inside the capsule painted in minimal form; the drag
    // handlers use the same insets.
    m_row->setContentsMargins(isMinimal ? 10 : 2, 4, isMinimal ? 10 : 2, 4);

    auto *mark = new SpinningRing(15, activityMark(markColor(m_display)), this);
    mark->setSpinning(spins(m_display, reduce));
    m_row->addWidget(mark);
    if (!isMinimal && m_agent && !m_agent->isEmpty()) {
        auto *agent = inkLabel(*m_agent, runview::role(TextRole::Kind::author), &Ink::muted, this);
        agent->setObjectName(QStringLiteral("runProgressAgent"));
        m_row->addWidget(agent);
        m_row->addWidget(inkLabel(QStringLiteral("·"), runview::role(TextRole::Kind::metadata), &Ink::muted,
                                  this, {.opacity = 0.55}));
    }
    auto *titleLabel = inkLabel(title(m_display, isMinimal), runview::role(TextRole::Kind::preview),
                                titleColor(m_display), this);
    titleLabel->setObjectName(QStringLiteral("runProgressTitle"));
    m_row->addWidget(titleLabel);
    if (m_display.elapsed) {
        m_row->addWidget(inkLabel(QStringLiteral("·"), runview::role(TextRole::Kind::metadata), &Ink::muted,
                                  this, {.opacity = 0.45}));
        QFont digits = runview::role(TextRole::Kind::metadata);
        auto *clock = inkLabel(*m_display.elapsed, digits, &Ink::muted, this, {.opacity = 0.85});
        clock->setObjectName(QStringLiteral("runProgressClock"));
        m_row->addWidget(clock);
    }
    if (m_display.note) {
        m_row->addWidget(inkLabel(QStringLiteral("·"), runview::role(TextRole::Kind::metadata), &Ink::muted,
                                  this, {.opacity = 0.45}));
        auto *note = inkLabel(*m_display.note, runview::role(TextRole::Kind::metadata), &Ink::muted, this,
                              {.opacity = 0.85});
        note->setObjectName(QStringLiteral("runProgressNote"));
        m_row->addWidget(note);
    }
    m_row->addStretch(1);
    setAccessibleName(title(m_display, isMinimal));
    setAccessibleDescription(m_display.elapsed.value_or(QString()));
    // The tick runs only while the run has started, so the elapsed clock advances once a second
    // and stops ticking otherwise.
    if (m_progress.started && !m_tick->isActive())
        m_tick->start();
    else if (!m_progress.started)
        m_tick->stop();
    scheduleNext();
    update();
}

void RunProgressLabel::scheduleNext()
{
    const QDateTime now = Clock::shared().now();
    // The first transition that is strictly in the future and under 24 hours away arms the timer,
    // which keeps the wait within int range. Later transitions are picked up by the refresh it
    // triggers, and if none qualify the timer stops.
    for (const QDateTime &moment : m_progress.phaseTransitionDates(now)) {
        const qint64 wait = now.msecsTo(moment);
        if (wait > 0 && wait < 24 * 3600 * 1000) {
            m_transition->start(int(wait));
            return;
        }
    }
    m_transition->stop();
}

void RunProgressLabel::toggleMinimal()
{
    Defaults::shared().set(runprogresslabel::kMinimalKey, !minimal());
    Haptics::play(HapticKind::action);
    refresh();
}

void RunProgressLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    m_dragged = false;
}

void RunProgressLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return;
    const QPointF translation = event->position() - *m_pressAt;
    // Movement under 10 pixels still counts as a click; once past it, m_dragged stays true for the
    // rest of the gesture.
    if (!m_dragged && QLineF(QPointF(), translation).length() < 10)
        return;
    m_dragged = true;
    if (const auto offset = runprogresslabel::dragOffset(translation)) {
        m_drag = *offset;
        const int inset = minimal() ? 10 : 2;
        // Adding the offset to the left margin and subtracting it from the right slides the row.
        // For example, an offset of 20 in full form gives margins 22 and −18.
        m_row->setContentsMargins(inset + int(m_drag), 4, inset - int(m_drag), 4);
    }
}

void RunProgressLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with no recorded press is ignored.
    if (!m_pressAt)
        return;
    const QPointF translation = event->position() - *m_pressAt;
    m_pressAt.reset();
    m_drag = 0;
    const int inset = minimal() ? 10 : 2;
    m_row->setContentsMargins(inset, 4, inset, 4);
    // A click that never became a drag toggles, as does a drag over 18 pixels sideways. A shorter
    // drag only snaps back and repaints.
    if (!m_dragged || runprogresslabel::togglesOnRelease(translation))
        toggleMinimal();
    else
        update();
}

void RunProgressLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        toggleMinimal();
        return;
    }
    KitWidget::keyPressEvent(event);
}

void RunProgressLabel::paintEvent(QPaintEvent *)
{
    // The full form paints nothing of its own. The minimal form fills a capsule with a radius of
    // half its height, so the ends are fully round. The half-pixel inset keeps the antialiased
    // edge inside the widget.
    if (!minimal())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, ink(&Ink::surface, 0.75));
}
