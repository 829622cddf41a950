#pragma once

#include "ui-kit/LookMenus.h"

// The pull-down menu of the running-send preference ("回复中的新消息"): shown
// in the settings, the account settings panel and the menu-bar extra's
// settings submenu. Every copy follows the stored value, whoever changed it.
class RunningSendMenu final : public LookMenu
{
    Q_OBJECT
public:
    explicit RunningSendMenu(bool wideLabel = false, QWidget *parent = nullptr);

protected:
    QList<Item> items() const override;
    QString labelText() const override;
    QIcon labelIcon() const override;
    QString currentRaw() const override;
    QString accessibilityValue() const override;
};
