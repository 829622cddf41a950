/*
 * Shows counts as small text widgets. LiveCount shows a value plus a signed change kept by
 * LiveCountChange, and ChangeCounts shows added and removed counts. StableMenu rebuilds its popup
 * menu only when its key changes. The free functions in livecount and changecounts choose text and
 * colours, and each widget's refresh reapplies fonts, texts, colours and the accessible name.
 * LiveCount fades the number in on a real change unless motion is reduced.
 */
#include "ui-kit/Counts.h"

#include "text/Localization.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVariantAnimation>

namespace livecount {
QString signedAmount(qint64 amount, const QLocale &locale)
{
    // The sign is added by hand so positive amounts show "+", e.g. 5 gives "+5" and -5 gives "-5".
    const QString digits = locale.toString(amount < 0 ? -amount : amount);
    return (amount < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

InkColor Ink::*amountColor(qint64 amount)
{
    // Any amount below 1, zero included, uses the danger colour.
    return amount >= 1 ? &Ink::success : &Ink::danger;
}
} // namespace livecount

namespace changecounts {
QString addedText(qint64 added)
{
    return QStringLiteral("+%1").arg(added);
}

QString removedText(qint64 removed)
{
    // Uses the minus sign U+2212 rather than a hyphen, e.g. 3 gives "−3".
    return QString(QChar(0x2212)) + QString::number(removed);
}

InkColor Ink::*addedColor(qint64 added)
{
    // A zero count is muted instead of coloured.
    return added != 0 ? &Ink::success : &Ink::muted;
}

InkColor Ink::*removedColor(qint64 removed)
{
    return removed != 0 ? &Ink::danger : &Ink::muted;
}
} // namespace changecounts

namespace {
QFont monospacedDigits(const QWidget *widget)
{
    // The surrounding font; its digits are of equal width in the families we
    // draw with, so changing numbers do not jitter.
    return widget->font();
}
} // namespace

LiveCount::LiveCount(qint64 value, std::optional<InkColor> color, bool loaded, QWidget *parent)
    : KitWidget(parent), m_value(value), m_color(std::move(color)), m_loaded(loaded),
      m_change(loaded ? std::optional<qint64>(value) : std::nullopt), m_number(new PlainLabel(this)),
      m_delta(new PlainLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Both labels sit on a shared baseline, so the number and its change read as one line.
    row->addWidget(m_number, 0, Qt::AlignBaseline);
    row->addWidget(m_delta, 0, Qt::AlignBaseline);
    m_number->setObjectName(QStringLiteral("liveCountValue"));
    m_delta->setObjectName(QStringLiteral("liveCountChange"));
    connect(&m_change, &LiveCountChange::changed, this, &LiveCount::refresh);
    refresh();
}

void LiveCount::setValue(qint64 value, bool loaded)
{
    // Only a loaded value that differs from the current one starts the fade; reloading the same
    // number or unloading does not.
    const bool changed = value != m_value && loaded;
    m_value = value;
    m_loaded = loaded;
    // An unloaded value is passed to the change tracker as nullopt.
    m_change.observe(loaded ? std::optional<qint64>(value) : std::nullopt);
    if (changed && !look().reduceMotion()) {
        // A brief ease-out as the new number appears.
        if (!m_fade) {
            // The animation is created once and reused; each run takes the number's alpha from
            // 0.35 to 1 over 180 ms.
            m_fade = new QVariantAnimation(this);
            m_fade->setDuration(180);
            m_fade->setEasingCurve(QEasingCurve::OutCubic);
            m_fade->setStartValue(0.35);
            m_fade->setEndValue(1.0);
            connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                // The colour is read again on every tick, so a colour change during the fade is
                // followed.
                QColor c = m_color ? look().color(*m_color) : color(&Ink::muted);
                c.setAlphaF(float(v.toDouble()));
                paint::setTextColor(m_number, c);
            });
        }
        // Stopping first restarts a running fade from its beginning.
        m_fade->stop();
        m_fade->start();
    }
    refresh();
}

QString LiveCount::valueText() const
{
    return Translator::shared().locale().toString(m_value);
}

QString LiveCount::changeText() const
{
    const std::optional<qint64> amount = m_change.amount();
    return amount ? livecount::signedAmount(*amount, Translator::shared().locale()) : QString();
}

void LiveCount::refresh()
{
    m_number->setFont(monospacedDigits(this));
    m_delta->setFont(monospacedDigits(this));
    m_number->setText(valueText());
    // While the fade runs, its slot sets the number's colour; without this check refresh would
    // jump the alpha back to full mid-fade.
    if (!m_fade || m_fade->state() != QAbstractAnimation::Running)
        paint::setTextColor(m_number, m_color ? look().color(*m_color) : color(&Ink::muted));
    const std::optional<qint64> amount = m_change.amount();
    m_delta->setVisible(amount.has_value());
    if (amount) {
        m_delta->setText(changeText());
        paint::setTextColor(m_delta, color(livecount::amountColor(*amount)));
    }
    // Value and change are joined with a space, e.g. "1,200 +5".
    setAccessibleName(amount ? valueText() + u' ' + changeText() : valueText());
}

ChangeCounts::ChangeCounts(std::optional<qint64> added, std::optional<qint64> removed, QWidget *parent)
    : KitWidget(parent), m_added(added), m_removed(removed), m_addedLabel(new PlainLabel(this)),
      m_removedLabel(new PlainLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_addedLabel);
    row->addWidget(m_removedLabel);
    m_addedLabel->setObjectName(QStringLiteral("changeCountsAdded"));
    m_removedLabel->setObjectName(QStringLiteral("changeCountsRemoved"));
    refresh();
}

void ChangeCounts::setCounts(std::optional<qint64> added, std::optional<qint64> removed)
{
    m_added = added;
    m_removed = removed;
    refresh();
}

void ChangeCounts::refresh()
{
    m_addedLabel->setFont(monospacedDigits(this));
    m_removedLabel->setFont(monospacedDigits(this));
    // A missing count hides its label.
    m_addedLabel->setVisible(m_added.has_value());
    m_removedLabel->setVisible(m_removed.has_value());
    if (m_added) {
        m_addedLabel->setText(changecounts::addedText(*m_added));
        paint::setTextColor(m_addedLabel, color(changecounts::addedColor(*m_added)));
    }
    if (m_removed) {
        m_removedLabel->setText(changecounts::removedText(*m_removed));
        paint::setTextColor(m_removedLabel, color(changecounts::removedColor(*m_removed)));
    }
    QStringList parts;
    if (m_added)
        parts << m_addedLabel->text();
    if (m_removed)
        parts << m_removedLabel->text();
    // The accessible name reads the label texts just set, so it matches what is shown.
    setAccessibleName(parts.join(u' '));
}

StableMenu::StableMenu(const QString &name, const QVariant &key, Builder content, QWidget *parent,
                       MenuBuilds &builds)
    : MenuButton(parent), m_name(name), m_key(key), m_content(std::move(content)), m_menu(new QMenu(this)),
      m_builds(builds)
{
    popupmenus::attach(this, m_menu);
    // The menu is built once at construction, so it has content before it is first opened.
    build();
}

void StableMenu::setKey(const QVariant &key, Builder content)
{
    // The same key keeps the current menu and drops the new builder, so no rebuild happens.
    if (key == m_key)
        return;
    m_key = key;
    m_content = std::move(content);
    build();
}

void StableMenu::build()
{
    // Every build is noted under the menu's name; when noting is enabled, the count is exposed as
    // the accessible description "builds:N".
    const int count = m_builds.note(m_name);
    // Clearing before the builder runs makes a rebuild replace the entries rather than add to
    // them.
    m_menu->clear();
    if (m_content)
        m_content(m_menu);
    setAccessibleDescription(m_builds.enabled() ? QStringLiteral("builds:%1").arg(count) : QString());
}
