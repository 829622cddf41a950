#pragma once

#include "ui-kit/KitState.h"
#include "ui-kit/Look.h"
#include "ui-kit/PopupMenus.h"

#include <QVariant>
#include <functional>

class QLabel;
class QMenu;
class QVariantAnimation;

namespace livecount {
// "+3", "−2", "+0": the sign is always shown.
QString signedAmount(qint64 amount, const QLocale &locale);
// `success` for a rise of one or more, `danger` otherwise.
InkColor Ink::*amountColor(qint64 amount);
} // namespace livecount

namespace changecounts {
QString addedText(qint64 added);
QString removedText(qint64 removed); // with the minus sign U+2212
InkColor Ink::*addedColor(qint64 added);
InkColor Ink::*removedColor(qint64 removed);
} // namespace changecounts

// A number that shows its signed change for a moment after each change.
class LiveCount final : public KitWidget
{
    Q_OBJECT
public:
    LiveCount(qint64 value, std::optional<InkColor> color = std::nullopt, bool loaded = true,
              QWidget *parent = nullptr);
    void setValue(qint64 value, bool loaded = true);
    QString valueText() const;
    // The change shown now, if any.
    std::optional<qint64> shownChange() const { return m_change.amount(); }
    QString changeText() const;

protected:
    void refresh() override;

private:
    qint64 m_value;
    std::optional<InkColor> m_color;
    bool m_loaded;
    LiveCountChange m_change;
    QLabel *m_number;
    QLabel *m_delta;
    QVariantAnimation *m_fade = nullptr;
};

// Lines added and removed, each with its sign.
class ChangeCounts final : public KitWidget
{
    Q_OBJECT
public:
    ChangeCounts(std::optional<qint64> added, std::optional<qint64> removed, QWidget *parent = nullptr);
    void setCounts(std::optional<qint64> added, std::optional<qint64> removed);

protected:
    void refresh() override;

private:
    std::optional<qint64> m_added;
    std::optional<qint64> m_removed;
    QLabel *m_addedLabel;
    QLabel *m_removedLabel;
};

// A menu whose items are rebuilt only when its key changes.
class StableMenu final : public popupmenus::MenuButton
{
    Q_OBJECT
public:
    using Builder = std::function<void(QMenu *)>;
    // `builds` counts the rebuilds under `name`.
    StableMenu(const QString &name, const QVariant &key, Builder content, QWidget *parent = nullptr,
               MenuBuilds &builds = MenuBuilds::shared());
    // Re-offers the menu: with an equal key nothing is rebuilt.
    void setKey(const QVariant &key, Builder content);
    QMenu *itemsMenu() const { return m_menu; }

private:
    void build();
    QString m_name;
    QVariant m_key;
    Builder m_content;
    QMenu *m_menu;
    MenuBuilds &m_builds;
};
