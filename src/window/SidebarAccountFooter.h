#pragma once

#include <QToolButton>

class AccountAvatar;
class AccountAvatars;
class QLabel;
class SourceTag;
class Workspace;
struct SavedHost;

// The account area at the foot of the sidebar: the account's avatar, name,
// source tag and plan on a surface that lights up on hover. A click opens
// the account menu (the sidebar connects it). A tool button, so that an
// assistive technology's press clicks it at once and the menu is open when
// the press returns.
class SidebarAccountFooter final : public QToolButton
{
    Q_OBJECT
public:
    explicit SidebarAccountFooter(QWidget *parent);
    QSize sizeHint() const override { return {200, 54 + 16}; }
    // Shows the account of `host` as `workspace` has it now.
    void refresh(Workspace &workspace, AccountAvatars &avatars, const SavedHost &host);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AccountAvatar *m_avatar;
    QLabel *m_name;
    SourceTag *m_tag;
    QLabel *m_plan;
    QLabel *m_chevron;
};
