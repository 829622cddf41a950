#pragma once

#include "model/Account.h"
#include "model/AvatarPreset.h"
#include "ui-kit/KitImages.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <variant>

enum class AvatarStyle
{
    sprout,
    cyber,
    pixel,
    ukiyo
};

namespace avatarpreset {
QString title(AvatarPreset preset);
AvatarStyle style(AvatarPreset preset);
// "Avatar-" followed by the raw value.
QString asset(AvatarPreset preset);
} // namespace avatarpreset

namespace avatarstyle {
inline constexpr std::array<AvatarStyle, 4> allCases{AvatarStyle::sprout, AvatarStyle::cyber,
                                                     AvatarStyle::pixel, AvatarStyle::ukiyo};
QString rawValue(AvatarStyle style);
QString title(AvatarStyle style);
// The family's five pictures (never `brand`).
std::array<AvatarPreset, 5> presets(AvatarStyle style);
} // namespace avatarstyle

// The mark of an API account: a vendor (preset identifier and display name),
// or a stack for an account that routes to several services.
struct AvatarMark
{
    struct Vendor
    {
        QString id;
        QString name;
        bool operator==(const Vendor &) const = default;
    };
    struct Stack
    {
        bool operator==(const Stack &) const = default;
    };
    std::variant<Vendor, Stack> value;

    static AvatarMark vendor(QString id, QString name) { return {Vendor{std::move(id), std::move(name)}}; }
    static AvatarMark stack() { return {Stack{}}; }
    bool isStack() const { return std::holds_alternative<Stack>(value); }
    const Vendor *asVendor() const { return std::get_if<Vendor>(&value); }
    bool operator==(const AvatarMark &) const = default;
};

namespace accountmarks {
// The mark of an API account (none for a CLI account): the vendor of the
// service behind `model`, of its only preset or of its provider, or a stack
// when it routes to several services.
std::optional<AvatarMark> apiMark(const Account &account, const std::optional<QString> &model = std::nullopt);
// The service behind a model: the one whose id is the model's part before
// the first "/", else the first enabled one.
std::optional<Account::API::Service> apiService(const Account &account,
                                                const std::optional<QString> &model = std::nullopt);
} // namespace accountmarks

namespace vendorlogo {
// The mark of a vendor preset identifier ("kimi-code-global" -> "kimi").
std::optional<QString> vendorMark(const QString &preset);
// The engine whose logo stands for a vendor, when that logo is in `images`.
std::optional<QString> engine(const QString &preset, const KitImages &images = KitImages::resources());
// "Vendor-<mark>" when that image is in `images`.
std::optional<QString> vendorAsset(const QString &preset, const KitImages &images = KitImages::resources());
// The small menu image of an engine or vendor identifier.
std::optional<QString> menuImage(const QString &identifier, const KitImages &images = KitImages::resources());
// The initial drawn without an image: of the trimmed name, else of the preset.
QString initial(const QString &preset, const std::optional<QString> &name);
} // namespace vendorlogo

namespace enginelogo {
// "Engine-<engine>" when that image is in `images`.
std::optional<QString> asset(const QString &engine, const KitImages &images = KitImages::resources());
QString initial(const QString &engine);
} // namespace enginelogo

// What an avatar draws, first rule wins: a preset picture; a vendor logo; the
// stack symbol; the engine logo; a person symbol.
struct AvatarDrawing
{
    enum class Kind
    {
        picture,
        vendor,
        stack,
        engine,
        person
    };
    Kind kind = Kind::person;
    QString name; // picture asset, vendor preset or engine identifier
    QString vendorName;
    bool operator==(const AvatarDrawing &) const = default;
};
AvatarDrawing avatarDrawing(const std::optional<AvatarPreset> &preset, const std::optional<QString> &engine,
                            const std::optional<AvatarMark> &apiMark);
