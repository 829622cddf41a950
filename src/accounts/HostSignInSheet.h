#pragma once

#include "model/Account.h"
#include "model/SavedHost.h"
#include "ui-kit/KitSheet.h"

class AccountAvatars;
class HostSignInRun;
class KitButton;
class QVBoxLayout;
class Workspace;

// "在主机上登录": signs one CLI account of a saved host in on that host's
// own computer and follows the login to its outcome (HostSignInRun). The
// attempt starts when the sheet is shown; leaving the sheet stops following
// it, never the login on the host.
class HostSignInSheet final : public KitSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostSignInSheet)
public:
    HostSignInSheet(Workspace &workspace, AccountAvatars &avatars, SavedHost host, Account account,
                    QWidget *parent = nullptr);
    ~HostSignInSheet() override;

    HostSignInRun &run() const { return *m_run; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void refresh() override;

private:
    void rebuild();

    HostSignInRun *m_run = nullptr;
    QVBoxLayout *m_status = nullptr;
    QVBoxLayout *m_actions = nullptr;
    QVBoxLayout *m_error = nullptr;
    KitButton *m_close = nullptr;
    QWidget *m_body = nullptr;
    bool m_started = false;
};
