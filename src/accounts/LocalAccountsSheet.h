#pragma once

#include "ui-kit/KitSheet.h"

#include <functional>

struct Account;
class AccountAvatars;
class KitButton;
class LocalAccounts;
class QComboBox;
class QLabel;
class QVBoxLayout;
class RemoteConnection;
class TextRoleField;
class Workspace;

// "管理本机 CLI 账号": the CLI accounts of this computer's own host with
// their sign-in state, browser menus and enable switches, the form that
// adds one and signs it in, and the way to the API model services. It
// follows LocalAccounts, which loads while the sheet is shown.
class LocalAccountsSheet final : public KitSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalAccountsSheet)
public:
    LocalAccountsSheet(RemoteConnection &remote, Workspace &workspace, AccountAvatars &avatars,
                       std::function<void()> openModelServices, QWidget *parent = nullptr);
    ~LocalAccountsSheet() override;

    LocalAccounts &accounts() const { return *m_accounts; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void refresh() override;

private:
    // Once, however the sheet goes: the rest of the application reads the
    // host again.
    void leave();
    void rebuild();
    void fillRows();
    QWidget *accountRow(const Account &account, QWidget *parent);
    void openAvatarPicker(const Account &account);

    AccountAvatars &m_avatars;
    LocalAccounts *m_accounts = nullptr;
    std::function<void()> m_openModelServices;
    QWidget *m_form = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QComboBox *m_kind = nullptr;
    TextRoleField *m_label = nullptr;
    QComboBox *m_browser = nullptr;
    KitButton *m_add = nullptr;
    QVBoxLayout *m_notices = nullptr;
    QWidget *m_errorRow = nullptr;
    QVBoxLayout *m_errorLine = nullptr;
    QList<QLabel *> m_mutedLabels;
    bool m_shown = false;
    bool m_left = false;
};
