/*
 * Shows a running handoff as a card with two step rows, an elapsed clock and a note. The step
 * icons and text weights follow the phase. The clock is visible only while waiting, and the note's
 * wording depends on whether the conversation is long. The constructor lays out the widgets and
 * then calls refresh() to set texts, fonts and icon states, followed by showClock() to start the
 * clock. setValues replaces every value but restarts the clock only when the phase or the start
 * time changes. The clock is driven by a coroutine loop that wakes each second and checks a
 * generation counter, so each showClock call retires any earlier loop.
 */
#include "handoff/HandoffProgressCard.h"

#include "platform/Clock.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace handoffprogress {
// Splits the clamped seconds into whole minutes and seconds, and minutes are never capped at 59:
// 3665 gives 61:05, 7 gives 0:07, and -5 gives 0:00.
QString elapsed(qint64 seconds)
{
    // A start time later than now yields a negative count, which is clamped here so the modulo
    // below can never produce a negative seconds field.
    const qint64 total = std::max<qint64>(0, seconds);
    // Seconds are padded to two digits in base 10 with '0'; minutes are not padded.
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString note(bool longConversation)
{
    // The flag alone picks the text, and it goes through L() for translation.
    return longConversation ? L("由于您的会话较长，接力过程请您稍等。接手后会自动打开它的对话。")
                            : L("接手后会自动打开它的对话，可能需要几十秒。");
}
} // namespace handoffprogress

namespace {
// The three looks of a step; refresh() maps each phase to a pair of these, one per row.
enum class StepState
{
    done,
    active,
    pending
};

// The 18-point mark before a step: a check when done, a turning arc while
// active (still with reduced motion), an empty circle otherwise.
class StepIcon final : public QWidget
{
public:
    // The animation runs from 0 to 360 over 900 ms and loops without end (a loop count of -1). It
    // only drives repaints, because paintEvent reads its current value.
    explicit StepIcon(QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
    {
        setFixedSize(18, 18);
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(900);
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setState(StepState state)
    {
        m_state = state;
        // Only a finished step gets an accessible name; any other state clears it.
        setAccessibleName(state == StepState::done ? L("已完成") : QString());
        // Only an active step animates, and only when reduced motion is off. Every other state
        // stops the loop so it no longer triggers repaints.
        if (state == StepState::active && !Look::shared().reduceMotion())
            m_turn->start();
        else
            m_turn->stop();
        update();
    }
    StepState state() const { return m_state; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Look &look = Look::shared();
        switch (m_state) {
        case StepState::done:
            // A 16-px symbol at offset 1 sits centred in the 18-px widget.
            painter.drawPixmap(1, 1,
                               Symbols::pixmap(QStringLiteral("checkmark.circle.fill"),
                                               look.color(&Ink::accent), 16, devicePixelRatioF()));
            break;
        case StepState::active: {
            QPen pen(look.color(&Ink::accent), 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // Qt measures arc angles counter-clockwise in sixteenths of a degree. Negating the
            // animation value turns the arc clockwise; for example, a value of 45 starts the arc
            // at -720. When the animation is stopped, as with reduced motion, the arc starts at
            // 90, the top of the circle.
            const int start =
                m_turn->state() == QAbstractAnimation::Running ? -m_turn->currentValue().toInt() : 90;
            // A 12-px circle inset by 3 px, drawn with a 2-px pen. It covers 270 degrees and
            // leaves a quarter open.
            painter.drawArc(QRectF(3, 3, 12, 12), start * 16, 270 * 16);
            break;
        }
        case StepState::pending:
            painter.drawPixmap(
                1, 1,
                Symbols::pixmap(QStringLiteral("circle"), look.color(&Ink::muted), 16, devicePixelRatioF()));
            break;
        }
    }

private:
    StepState m_state = StepState::pending;
    QVariantAnimation *m_turn;
};

// Creates a wrapping plain-text label, so account names appear literally and never as rich text.
QLabel *stepText(QWidget *parent, const QString &objectName)
{
    auto *label = new PlainLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
} // namespace

// Child widgets are created in the initialiser list. The body lays them out, then calls refresh()
// and showClock() so the card is complete before it is first shown.
HandoffProgressCard::HandoffProgressCard(QString source, QString target, HandoffPhase phase,
                                         QDateTime startedAt, bool longConversation, QWidget *parent)
    : KitWidget(parent), m_source(std::move(source)), m_target(std::move(target)), m_phase(phase),
      m_startedAt(std::move(startedAt)), m_long(longConversation), m_firstIcon(new StepIcon(this)),
      m_firstText(stepText(this, QStringLiteral("handoffExportStep"))), m_secondIcon(new StepIcon(this)),
      m_secondText(stepText(this, QStringLiteral("handoffWaitStep"))), m_clockLabel(new PlainLabel(this)),
      m_note(new PlainLabel(this))
{
    setObjectName(QStringLiteral("handoffProgress"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(m_firstIcon, 0, Qt::AlignTop);
    first->addWidget(m_firstText, 1);
    column->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(m_secondIcon, 0, Qt::AlignTop);
    second->addWidget(m_secondText, 1);
    // The clock shares the second row with its text and takes no stretch, so the text absorbs any
    // spare width.
    second->addWidget(m_clockLabel, 0, Qt::AlignTop);
    column->addLayout(second);
    m_clockLabel->setObjectName(QStringLiteral("handoffClock"));
    m_note->setObjectName(QStringLiteral("handoffNote"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    column->addWidget(m_note);
    refresh();
    showClock();
}

void HandoffProgressCard::setValues(QString source, QString target, HandoffPhase phase, QDateTime startedAt,
                                    bool longConversation)
{
    // The comparison uses the old values, so it must come before the assignments. A change to the
    // names or to the long flag alone keeps the running clock.
    const bool restart = phase != m_phase || startedAt != m_startedAt;
    m_source = std::move(source);
    m_target = std::move(target);
    m_phase = phase;
    m_startedAt = std::move(startedAt);
    m_long = longConversation;
    refresh();
    if (restart)
        showClock();
}

QString HandoffProgressCard::clockText() const
{
    return m_clockLabel->isHidden() ? QString() : m_clockLabel->text();
}

// Bumping the generation even when the phase is not waiting makes an earlier loop end at its next
// wake.
void HandoffProgressCard::showClock()
{
    // A new phase or start replaces the ticking of the old one.
    ++m_generation;
    const bool waiting = m_phase == HandoffPhase::waiting;
    m_clockLabel->setVisible(waiting);
    if (!waiting)
        return;
    // The first value is written at once so the label is correct before the first one-second sleep
    // ends. The returned task is dropped, and the loop runs on its own.
    m_clockLabel->setText(handoffprogress::elapsed(m_startedAt.secsTo(Clock::shared().now())));
    (void)tick(m_generation);
}

QCoro::Task<> HandoffProgressCard::tick(quint64 generation)
{
    // The QPointer becomes null if the card is destroyed while the loop sleeps.
    QPointer<HandoffProgressCard> self(this);
    Clock &source = Clock::shared();
    while (true) {
        co_await source.sleep(1.0);
        // After each wake, the loop ends if the card is gone or a newer showClock call has changed
        // the generation.
        if (!self || self->m_generation != generation)
            co_return;
        // Each tick recomputes from the start time instead of adding one, so a late wake-up never
        // makes the clock drift.
        self->m_clockLabel->setText(handoffprogress::elapsed(self->m_startedAt.secsTo(source.now())));
    }
}

void HandoffProgressCard::refresh()
{
    const bool waiting = m_phase == HandoffPhase::waiting;
    // While waiting, the rows show done and active. In any other phase they show active and
    // pending.
    static_cast<StepIcon *>(m_firstIcon)->setState(waiting ? StepState::done : StepState::active);
    static_cast<StepIcon *>(m_secondIcon)->setState(waiting ? StepState::active : StepState::pending);
    const QColor text = color(&Ink::text);
    const QColor muted = color(&Ink::muted);
    auto style = [](QLabel *label, bool active, const QColor &colour) {
        label->setFont(
            fonts::styledFont(TextStyle::subheadline, active ? FontWeight::semibold : FontWeight::regular));
        paint::setTextColor(label, colour);
        // At most two lines.
        label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2 + 2);
    };
    m_firstText->setText(L("导出 {0} 的对话", m_source));
    style(m_firstText, !waiting, text);
    m_secondText->setText(L("等待 {0} 接手", m_target));
    // The second step stays muted and regular weight until the waiting phase.
    style(m_secondText, waiting, waiting ? text : muted);
    m_clockLabel->setFont(fonts::styledFont(TextStyle::caption));
    paint::setTextColor(m_clockLabel, muted);
    m_note->setText(handoffprogress::note(m_long));
    m_note->setFont(fonts::styledFont(TextStyle::caption));
    paint::setTextColor(m_note, muted);
    // The card reads as one accessible name: both steps and the note, separated by newlines.
    setAccessibleName(m_firstText->text() + u'\n' + m_secondText->text() + u'\n' + m_note->text());
    update();
}

// Draws a rounded card with a 12-px radius: a 10% accent fill and a 35% accent edge.
void HandoffProgressCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color(&Ink::accent);
    fill.setAlphaF(0.1f);
    paint::fill(painter, QRectF(rect()), 12, fill);
    QColor edge = color(&Ink::accent);
    edge.setAlphaF(0.35f);
    paint::strokeInside(painter, QRectF(rect()), 12, edge);
}
