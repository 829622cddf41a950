#pragma once

#include "platform/Haptics.h"
#include "text/ErrorWording.h"
#include "ui-kit/Avatars.h"
#include "ui-kit/Look.h"

#include <QDialog>
#include <functional>

class AccountAvatar;
class ErrorLine;
class QAbstractButton;
class QLabel;
class KitButton;

namespace avatarpicker {
// The sheet opens on the current preset, or on the account's own mark.
AvatarPreset initial(std::optional<AvatarPreset> current);
// "保存" is enabled once a choice differs from what the sheet opened with.
bool saveEnabled(std::optional<AvatarPreset> choice, AvatarPreset initial);
// "CLI 标志", or "family · title"; nothing without a choice.
std::optional<QString> caption(std::optional<AvatarPreset> choice);
// A tap plays selection feedback only when it changes the choice to another preset.
bool tapPlaysFeedback(std::optional<AvatarPreset> choice, AvatarPreset tapped);
// The mark row is selected for `brand` and for no choice.
bool markRowSelected(std::optional<AvatarPreset> choice);
} // namespace avatarpicker

// The sheet in which the user picks an account's avatar. `save` stores the
// choice (it throws on failure, and the sheet then stays open with the
// message, put in the caller's `wording`); on success the sheet closes.
class AvatarPicker final : public QDialog
{
    Q_OBJECT
public:
    using Save = std::function<void(AvatarPreset)>;

    AvatarPicker(Account account, std::optional<AvatarPreset> current, Save save, ErrorWording wording,
                 QWidget *parent = nullptr);

    std::optional<AvatarPreset> choice() const { return m_choice; }
    std::optional<QString> error() const { return m_error; }

    static constexpr int kPreviewSize = 76;
    static constexpr int kThumbnailSize = 40;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose(AvatarPreset preset);
    void saveChoice();
    void refresh();

    Account m_account;
    AvatarPreset m_initial;
    std::optional<AvatarPreset> m_choice;
    std::optional<QString> m_error;
    Save m_save;

    AccountAvatar *m_preview;
    QLabel *m_label;
    QLabel *m_caption;
    QAbstractButton *m_markRow;
    QList<QAbstractButton *> m_tiles;
    ErrorLine *m_errorLine;
    KitButton *m_saveButton;
    KitButton *m_cancelButton;
    QList<QLabel *> m_familyTitles;
    QLabel *m_markText;
};
