#pragma once

#include "compose/core/ModelControlsRules.h"
#include "ui-kit/PopupMenus.h"

#include <functional>
#include <optional>

class QMenu;

// One chip under the composer: icon (a symbol or a vendor logo), an optional
// source tag, the label and a chevron on a soft rounded background. Its menu
// is rebuilt only when the key given with the content changes.
class ModelChip final : public popupmenus::MenuButton
{
    Q_OBJECT
public:
    struct Look
    {
        QString symbol;
        std::optional<QString> vendor; // a vendor logo instead of the symbol
        std::optional<QString> vendorName;
        std::optional<QString> tag;
        QString label;
        bool danger = false; // full access: the danger colours
        bool operator==(const Look &) const = default;
    };
    using Builder = std::function<void(QMenu *)>;

    explicit ModelChip(const QString &id, QWidget *parent = nullptr);
    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    // Re-offers the menu: with an equal key nothing is rebuilt.
    void setMenuContent(const QStringList &key, const Builder &content);
    // How often the menu was built (tests check that equal keys build nothing).
    int builds() const { return m_builds; }
    QMenu *itemsMenu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The base size of chip texts: 11 points and the user's size step.
    static double chipTextSize();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QStringList m_key;
    bool m_hasKey = false;
    int m_builds = 0;
    QMenu *m_menu;
};

namespace modelmenus {
// Fills a menu with the entries of the model or thinking menu; `chosen` gets
// the entry the user picked.
void fill(QMenu *menu, const QList<ModelMenuEntry> &entries,
          const std::function<void(const ModelMenuEntry &)> &chosen);
// Fills the permission menu: a header and one two-line row per mode.
void fillPermissions(QMenu *menu, const QList<PermissionRow> &rows,
                     const std::function<void(PermissionMode)> &chosen);
} // namespace modelmenus
