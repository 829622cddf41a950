#pragma once

#include "model/SavedHost.h"
#include "ui-kit/KitSheet.h"

#include <optional>

struct AccountUsage;
class KitButton;
class QLabel;
class QVBoxLayout;
class StatusPill;
class UsageLoader;
class Workspace;
namespace usagerules {
class RecentUsage;
}

// "套餐与用量": the plan of the current CLI account of `host`, its usage
// windows and money balances as the CLI reports them, read again every
// minute while the window is in front.
class UsageSheet final : public KitSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsageSheet)
public:
    // `recent` is the application's memory of the last reply of each account.
    UsageSheet(Workspace &workspace, usagerules::RecentUsage &recent, const SavedHost &host,
               std::optional<QString> initialPlan, QWidget *parent = nullptr);
    ~UsageSheet() override;

    UsageLoader &loader() const { return *m_loader; }

protected:
    void showEvent(QShowEvent *event) override;
    // A new look draws every row again in its colours.
    void refresh() override;

private:
    void rebuild();
    void fillList(const AccountUsage &usage);
    void fillStatus();

    UsageLoader *m_loader = nullptr;
    StatusPill *m_plan = nullptr;
    QWidget *m_planRow = nullptr;
    QLabel *m_planLabel = nullptr;
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_box = nullptr;
    QLabel *m_checked = nullptr;
    KitButton *m_refresh = nullptr;
    class WindowPresence *m_presence = nullptr;
};
