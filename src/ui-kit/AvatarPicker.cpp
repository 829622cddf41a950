/*
 * Builds the modal sheet for choosing an account's avatar, along with the pure rules it follows.
 * The constructor lays out a scrolling page with a preview, the account label, a caption, a row
 * for the account's own mark and one section of tiles per style family, then a fixed footer with
 * Cancel and Save. Each tile and the mark row call choose, which may play feedback, sets m_choice
 * and calls refresh. refresh re-derives texts, fonts, colours, selection marks and the Save state
 * from m_choice and m_error, and it also runs whenever the shared Look changes. saveChoice calls
 * the caller's save function, then either closes the sheet or shows the thrown message.
 */
#include "ui-kit/AvatarPicker.h"

#include "platform/UserError.h"
#include "text/Localization.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace avatarpicker {
// A sheet opened with no preset starts on brand, which stands for the account's own mark.
AvatarPreset initial(std::optional<AvatarPreset> current)
{
    return current.value_or(AvatarPreset::brand);
}

// Returns false for no choice and for the opening preset. Opened on panda, choosing panda again
// keeps Save disabled, while choosing dino enables it.
bool saveEnabled(std::optional<AvatarPreset> choice, AvatarPreset initial)
{
    return choice.has_value() && *choice != initial;
}

// brand shows only its own title; every other preset shows its family title, a middle dot and its
// own title.
std::optional<QString> caption(std::optional<AvatarPreset> choice)
{
    if (!choice)
        return std::nullopt;
    if (*choice == AvatarPreset::brand)
        return avatarpreset::title(AvatarPreset::brand);
    return avatarstyle::title(avatarpreset::style(*choice)) + QStringLiteral(" · ") +
           avatarpreset::title(*choice);
}

// Tapping brand plays feedback only if some other preset is chosen. With no choice it stays
// silent, because no choice already reads as the mark. Tapping any other preset plays unless that
// preset is already the choice.
bool tapPlaysFeedback(std::optional<AvatarPreset> choice, AvatarPreset tapped)
{
    if (tapped == AvatarPreset::brand)
        return choice && *choice != AvatarPreset::brand;
    return !choice || *choice != tapped;
}

// No choice counts as the mark, which matches the default in initial.
bool markRowSelected(std::optional<AvatarPreset> choice)
{
    return !choice || *choice == AvatarPreset::brand;
}
} // namespace avatarpicker

namespace {
// A clickable surface: a rounded tile or row, with an accent border and a
// check when selected.
class ChoiceTile final : public QAbstractButton
{
public:
    // A tile adds its content with stretch and centring; a row adds it left-aligned without
    // stretch and keeps the layout for rowLayout. Making the content transparent to mouse events
    // sends every press to the button, so clicked fires wherever the surface is pressed.
    ChoiceTile(QWidget *content, bool row, QWidget *parent) : QAbstractButton(parent), m_row(row)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(10);
        layout->addWidget(content, row ? 0 : 1, row ? Qt::AlignVCenter : Qt::AlignCenter);
        if (row)
            m_rowLayout = layout;
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        setMinimumHeight(row ? 56 : 50);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Null for grid tiles; only rows set it.
    QHBoxLayout *rowLayout() const { return m_rowLayout; }
    // The accessible description lets assistive tools tell the selected tile from the rest.
    void setSelected(bool selected)
    {
        m_selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }
    bool selected() const { return m_selected; }

protected:
    // Both shapes fill a rounded surface. A selected row shows an 18-pixel check centred
    // vertically near its right edge and gets no border. A selected tile gets a 2-pixel accent
    // border inside its rounded edge and a 14-pixel check 4 pixels from its bottom-right corner.
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint::fill(painter, rect(), 12, look.color(&Ink::surface));
        if (m_row) {
            if (m_selected) {
                const int side = 18;
                // x = width − 8 − 18 − 4 keeps the check clear of the row's 8-pixel margin; on a
                // 380-pixel row it starts at 350.
                painter.drawPixmap(QPointF(width() - 8 - side - 4, (height() - side) / 2.0),
                                   Symbols::pixmap(QStringLiteral("checkmark.circle.fill"),
                                                   look.color(&Ink::accent), side, devicePixelRatioF(),
                                                   look.color(&Ink::paper)));
            }
            return;
        }
        if (m_selected) {
            paint::strokeInside(painter, rect(), 12, look.color(&Ink::accent), 2);
            const int side = 14;
            painter.drawPixmap(QPointF(width() - side - 4, height() - side - 4),
                               Symbols::pixmap(QStringLiteral("checkmark.circle.fill"),
                                               look.color(&Ink::accent), side, devicePixelRatioF(),
                                               look.color(&Ink::paper)));
        }
    }

private:
    bool m_row;
    bool m_selected = false;
    QHBoxLayout *m_rowLayout = nullptr;
};
} // namespace

// m_choice is initialised from m_initial, which is declared before it and so already set. The
// sheet therefore opens with that preset selected and Save disabled.
AvatarPicker::AvatarPicker(Account account, std::optional<AvatarPreset> current, Save save,
                           ErrorWording wording, QWidget *parent)
    : QDialog(parent), m_account(std::move(account)), m_initial(avatarpicker::initial(current)),
      m_choice(m_initial), m_save(std::move(save))
{
    setObjectName(QStringLiteral("avatarPicker"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 480);
    hapticScope(this, QStringLiteral("avatar-picker"));
    // Every avatar in the sheet uses the account's engine, or a default engine id when it has
    // none, and the same API mark, so thumbnails match what this account would show.
    const QString engine = m_account.engine.value_or(QStringLiteral("claude"));
    const std::optional<AvatarMark> mark = accountmarks::apiMark(m_account);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Only the page scrolls; the footer is added to the outer layout after the scroll area and
    // stays visible.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    paint::styleScrollBars(scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    // Preview header.
    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    // Decorative, so it gets no accessible name; refresh gives it each new choice through
    // setPreset.
    m_preview = new AccountAvatar(m_choice, kPreviewSize, true, engine, mark, page);
    m_preview->setObjectName(QStringLiteral("avatarPreview"));
    header->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_label = new PlainLabel(m_account.label, page);
    m_label->setObjectName(QStringLiteral("avatarAccountLabel"));
    m_label->setAlignment(Qt::AlignHCenter);
    m_label->setWordWrap(true);
    header->addWidget(m_label);
    m_caption = new PlainLabel(page);
    m_caption->setObjectName(QStringLiteral("avatarCaption"));
    m_caption->setAlignment(Qt::AlignHCenter);
    header->addWidget(m_caption);
    column->addLayout(header);
    column->addSpacing(2);

    // The account's own mark.
    auto *markContent = new QWidget;
    auto *markLayout = new QHBoxLayout(markContent);
    markLayout->setContentsMargins(0, 0, 0, 0);
    markLayout->setSpacing(10);
    // This thumbnail always uses brand, so it shows the engine or API mark that the account falls
    // back to.
    markLayout->addWidget(
        new AccountAvatar(AvatarPreset::brand, kThumbnailSize, true, engine, mark, markContent));
    m_markText = new PlainLabel(markContent);
    markLayout->addWidget(m_markText);
    markLayout->addStretch(1);
    // A row-shaped tile whose click chooses brand.
    auto *markRow = new ChoiceTile(markContent, true, page);
    markRow->setObjectName(QStringLiteral("avatar-brand"));
    connect(markRow, &QAbstractButton::clicked, this, [this] { choose(AvatarPreset::brand); });
    m_markRow = markRow;
    column->addWidget(markRow);

    // One section per family.
    for (AvatarStyle style : avatarstyle::allCases) {
        auto *section = new QVBoxLayout;
        section->setSpacing(6);
        auto *title = new PlainLabel(avatarstyle::title(style), page);
        title->setObjectName(QStringLiteral("avatarFamily-") + avatarstyle::rawValue(style));
        title->setContentsMargins(4, 0, 0, 0);
        m_familyTitles.append(title);
        section->addWidget(title);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (AvatarPreset preset : avatarstyle::presets(style)) {
            // Non-decorative, so each thumbnail carries its preset title as accessible name.
            auto *avatar = new AccountAvatar(preset, kThumbnailSize, false, engine, mark);
            auto *tile = new ChoiceTile(avatar, false, page);
            tile->setObjectName(QStringLiteral("avatar-") + avatarpreset::rawValue(preset));
            tile->setAccessibleName(avatarpreset::title(preset));
            tile->setProperty("preset", int(preset));
            connect(tile, &QAbstractButton::clicked, this, [this, preset] { choose(preset); });
            row->addWidget(tile, 1);
            m_tiles.append(tile);
        }
        section->addLayout(row);
        column->addLayout(section);
    }
    // Hidden until a save fails and sets m_error.
    m_errorLine = new ErrorLine(QString(), std::move(wording), page);
    m_errorLine->setVisible(false);
    column->addWidget(m_errorLine);
    column->addStretch(1);

    // The sheet's actions.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 10, 20, 14);
    footer->setSpacing(10);
    footer->addStretch(1);
    m_cancelButton = new KitButton(L("取消"), ButtonRole::secondary, true, false, this);
    m_cancelButton->setObjectName(QStringLiteral("cancelAvatar"));
    m_saveButton = new KitButton(L("保存"), ButtonRole::primary, true, false, this);
    m_saveButton->setObjectName(QStringLiteral("saveAvatar"));
    footer->addWidget(m_cancelButton);
    footer->addWidget(m_saveButton);
    outer->addLayout(footer);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QAbstractButton::clicked, this, &AvatarPicker::saveChoice);
    // Re-applies colours and fonts when the shared Look changes; the refresh call that follows
    // sets the opening state.
    connect(&Look::shared(), &Look::changed, this, &AvatarPicker::refresh);
    refresh();
}

// Feedback is decided against the old choice, before it is overwritten.
void AvatarPicker::choose(AvatarPreset preset)
{
    if (avatarpicker::tapPlaysFeedback(m_choice, preset))
        Haptics::play(HapticKind::selection);
    m_choice = preset;
    refresh();
}

// Does nothing while Save would be disabled. If save throws, the sheet stays open: a UserError's
// message is translated, any other exception shows its what() text, and error feedback plays.
// Without a save function, the choice is still accepted.
void AvatarPicker::saveChoice()
{
    if (!m_choice || !avatarpicker::saveEnabled(m_choice, m_initial))
        return;
    try {
        if (m_save)
            m_save(*m_choice);
    } catch (const std::exception &error) {
        const auto *user = dynamic_cast<const UserError *>(&error);
        m_error = user ? Translator::shared().text(user->message()) : QString::fromUtf8(error.what());
        Haptics::play(HapticKind::error);
        refresh();
        return;
    }
    Haptics::play(HapticKind::action);
    accept();
}

// Runs after each choice, each failed save and each Look change, so it re-sets texts as well as
// colours and fonts.
void AvatarPicker::refresh()
{
    const Look &look = Look::shared();
    setWindowTitle(L("选择头像"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look.color(&Ink::paper));
    setPalette(palette);
    m_preview->setPreset(m_choice);
    m_label->setFont(fonts::styledFont(TextStyle::headline));
    paint::setTextColor(m_label, look.color(&Ink::text));
    // Caps the label at two lines plus 2 pixels, so a long wrapped account name cannot push the
    // choices down.
    m_label->setMaximumHeight(QFontMetrics(m_label->font()).lineSpacing() * 2 + 2);
    const std::optional<QString> caption = avatarpicker::caption(m_choice);
    m_caption->setVisible(caption.has_value());
    m_caption->setText(caption.value_or(QString()));
    m_caption->setFont(fonts::styledFont(TextStyle::caption));
    paint::setTextColor(m_caption, look.color(&Ink::muted));
    m_markText->setText(L("使用 CLI 标志"));
    m_markText->setFont(fonts::styledFont(TextStyle::subheadline));
    paint::setTextColor(m_markText, look.color(&Ink::text));
    // The mark row and the tiles are held as QAbstractButton; the casts hold because only
    // ChoiceTile instances are stored there.
    static_cast<ChoiceTile *>(m_markRow)->setSelected(avatarpicker::markRowSelected(m_choice));
    for (QAbstractButton *tile : std::as_const(m_tiles)) {
        // Reverses the int stored as a property in the constructor.
        const auto preset = AvatarPreset(tile->property("preset").toInt());
        static_cast<ChoiceTile *>(tile)->setSelected(m_choice && *m_choice == preset);
    }
    for (QLabel *title : std::as_const(m_familyTitles)) {
        title->setFont(fonts::styledFont(TextStyle::caption, FontWeight::semibold));
        paint::setTextColor(title, look.color(&Ink::muted));
    }
    // Nothing resets m_error, so a shown message stays visible through later choices.
    m_errorLine->setVisible(m_error.has_value());
    if (m_error)
        m_errorLine->setMessage(*m_error);
    m_saveButton->setText(L("保存"));
    m_cancelButton->setText(L("取消"));
    m_saveButton->setEnabled(avatarpicker::saveEnabled(m_choice, m_initial));
    update();
}

// Fills the whole dialog with the paper colour, the same colour refresh puts in the palette.
void AvatarPicker::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Look::shared().color(&Ink::paper));
}
