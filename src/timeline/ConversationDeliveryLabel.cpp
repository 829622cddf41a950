/*
 * Shows a prompt's delivery wording in a wrapping, selectable plain-text label and keeps it
 * current as time passes. Each state change bumps a generation counter and draws at once. When
 * DeliveryWording reports a wait until the wording changes, it starts a coroutine that sleeps on
 * the shared clock and redraws only if no newer state arrived meanwhile.
 */
#include "timeline/ConversationDeliveryLabel.h"

#include "platform/Clock.h"
#include "rounds/core/DeliveryWording.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

ConversationDeliveryLabel::ConversationDeliveryLabel(QString state, std::optional<QString> target,
                                                     std::optional<QDateTime> since, QWidget *parent)
    : KitWidget(parent), m_state(std::move(state)), m_target(std::move(target)), m_since(std::move(since)),
      m_label(new PlainLabel(this))
{
    setObjectName(QStringLiteral("deliveryLabel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label->setObjectName(QStringLiteral("deliveryText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_label);
    schedule();
}

void ConversationDeliveryLabel::setState(QString state, std::optional<QString> target,
                                         std::optional<QDateTime> since)
{
    // An identical state returns before the generation moves, so a redraw already pending for that
    // same state stays valid.
    if (state == m_state && target == m_target && since == m_since)
        return;
    m_state = std::move(state);
    m_target = std::move(target);
    m_since = std::move(since);
    schedule();
}

QString ConversationDeliveryLabel::text() const
{
    return m_label->text();
}

void ConversationDeliveryLabel::schedule()
{
    // A new state or moment replaces any redraw planned for the old one.
    ++m_generation;
    refresh();
    // The wait comes in milliseconds and the sleep takes seconds, so 2500 ms becomes 2.5; no value
    // means no timed redraw at all.
    if (const std::optional<qint64> wait = DeliveryWording::msecsUntilRedraw(m_since, Clock::shared().now()))
        redrawAtDeadline(m_generation, double(*wait) / 1000.0);
}

QCoro::Task<> ConversationDeliveryLabel::redrawAtDeadline(quint64 generation, double seconds)
{
    // The label may be destroyed during the sleep; the guarded pointer is null then and the
    // coroutine ends without touching it.
    QPointer<ConversationDeliveryLabel> self(this);
    Clock &source = Clock::shared();
    co_await source.sleep(seconds);
    if (!self || self->m_generation != generation)
        co_return;
    self->refresh();
}

void ConversationDeliveryLabel::refresh()
{
    m_waited = DeliveryWording::waited(m_since, Clock::shared().now());
    const QString wording = DeliveryWording::text(m_state, m_target, m_waited);
    m_label->setText(wording);
    m_label->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, color(&Ink::muted));
    m_label->setPalette(palette);
    setAccessibleName(wording);
    // Wrapped text of another length may need another height, so the layout is asked again.
    updateGeometry();
}
