#pragma once

#include "ui-kit/Look.h"
#include "ui-kit/SpinningRing.h"
#include "workspace/Workspace.h"

#include <functional>

class QLabel;
class QPushButton;

// The texts of a block, without widgets.
namespace composerblock {
QString title(const ComposerBlock &block);
QString detail(const ComposerBlock &block);
// The way to the account settings: only with somewhere to go, and never
// while no account has been read.
bool showsAccountButton(const ComposerBlock &block, bool hasAccounts);
} // namespace composerblock

// The line above the composer that says why this conversation cannot send
// now, with a way to the account settings where that helps.
class ComposerBlockNotice final : public KitWidget
{
    Q_OBJECT
public:
    ComposerBlockNotice(ComposerBlock block, std::function<void()> onAccounts, QWidget *parent = nullptr);
    void setBlock(const ComposerBlock &block, std::function<void()> onAccounts);

protected:
    void refresh() override;

private:
    ComposerBlock m_block;
    std::function<void()> m_onAccounts;
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_detail;
    QPushButton *m_accounts;
};

// The turning arc inside the stop buttons while a stop is pending: a third
// of a circle in the paper colour, with no track under it.
RingStyle stopRingStyle();
