#pragma once

#include "library/LibraryView.h"

#include <QObject>
#include <optional>

class AccountAvatar;
class LibraryAccountPanel;
class QFrame;
class QToolButton;

// The account button of the library screen with its avatar, and the panel
// it opens in a popover: the account page or the settings page. The avatar
// follows the account, its engine and its model; the panel re-reads the
// screen whenever the menu or the screen's error changes. Closing the panel
// (by a choice or by clicking away) tells `closed`, after which the screen
// runs the step it stored for then.
class LibraryAccountMenu final : public QObject
{
    Q_OBJECT
public:
    // Dresses `button` as the account button and builds the popover as a
    // child of `view`.
    LibraryAccountMenu(LibraryView &view, QToolButton &button);
    ~LibraryAccountMenu() override;

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    bool showsSettings() const { return m_settings; }
    void setShowsSettings(bool settings);
    QSize popoverSize() const;
    QFrame *popover() const { return m_popover; }
    LibraryAccountPanel *panel() const { return m_panel; }

    // Redraws the avatar for `account` as it is now.
    void refreshAvatar(const std::optional<Account> &account);
    // The screen was resized: so is an open panel.
    void resized();

signals:
    void changed();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popoverClosed();

    LibraryView &m_view;
    QToolButton &m_button;
    bool m_open = false;
    bool m_settings = false;
    AccountAvatar *m_avatar = nullptr;
    struct AvatarInputs
    {
        std::optional<AvatarPreset> preset;
        std::optional<QString> engine;
        std::optional<AvatarMark> mark;
        bool operator==(const AvatarInputs &) const = default;
    };
    std::optional<AvatarInputs> m_avatarInputs;
    QFrame *m_popover = nullptr;
    LibraryAccountPanel *m_panel = nullptr;
};
