/*
 * Turns an account's avatar settings into what should be drawn. Presets map to titles, a style
 * family and an image name, and each family maps to its five consecutive presets. accountmarks
 * picks the vendor or stack mark for API accounts. vendorlogo and enginelogo check which named
 * images exist and fall back to initials. avatarDrawing settles the final kind: a non-brand preset
 * wins, then the API mark, then the engine, then a person symbol.
 */
#include "ui-kit/Avatars.h"

#include "model/EngineStyle.h"
#include "text/Localization.h"
#include "ui-kit/KitImages.h"

#include <QHash>

namespace avatarpreset {
namespace {
// The family of each preset, in the order of AvatarPreset.
constexpr AvatarStyle kStyles[] = {
    AvatarStyle::sprout, // monkey
    AvatarStyle::sprout, // panda
    AvatarStyle::sprout, // chick
    AvatarStyle::sprout, // penguin
    AvatarStyle::sprout, // dino
    AvatarStyle::cyber, // astro
    AvatarStyle::cyber, // volt
    AvatarStyle::cyber, // neon
    AvatarStyle::cyber, // rust
    AvatarStyle::cyber, // mint
    AvatarStyle::pixel, // slime
    AvatarStyle::pixel, // drake
    AvatarStyle::pixel, // ghost
    AvatarStyle::pixel, // shroom
    AvatarStyle::pixel, // golem
    AvatarStyle::ukiyo, // kitsune
    AvatarStyle::ukiyo, // tanuki
    AvatarStyle::ukiyo, // daruma
    AvatarStyle::ukiyo, // maneki
    AvatarStyle::ukiyo, // shishi
    AvatarStyle::ukiyo, // brand
};
} // namespace

QString title(AvatarPreset preset)
{
    switch (preset) {
    case AvatarPreset::monkey:
        return L("粉色小猴");
    case AvatarPreset::panda:
        return L("灰色小胡子");
    case AvatarPreset::chick:
        return L("金黄毛球");
    case AvatarPreset::penguin:
        return L("蓝色小鸟");
    case AvatarPreset::dino:
        return L("绿色小恐龙");
    case AvatarPreset::astro:
        return L("星航白机");
    case AvatarPreset::volt:
        return L("电光黄蜂");
    case AvatarPreset::neon:
        return L("霓虹幻影");
    case AvatarPreset::rust:
        return L("废土铜芯");
    case AvatarPreset::mint:
        return L("薄荷终端");
    case AvatarPreset::slime:
        return L("皇冠史莱姆");
    case AvatarPreset::drake:
        return L("赤焰幼龙");
    case AvatarPreset::ghost:
        return L("提灯幽灵");
    case AvatarPreset::shroom:
        return L("星斑蘑菇");
    case AvatarPreset::golem:
        return L("符文石魔");
    case AvatarPreset::kitsune:
        return L("朱印白狐");
    case AvatarPreset::tanuki:
        return L("松叶狸猫");
    case AvatarPreset::daruma:
        return L("金运达摩");
    case AvatarPreset::maneki:
        return L("招财灵猫");
    case AvatarPreset::shishi:
        return L("瑞云唐狮");
    case AvatarPreset::brand:
        return L("CLI 标志");
    }
    return QString();
}

// Indexes kStyles by the preset's enum value, so kStyles needs one entry per preset in declaration
// order; brand sits last and reads as ukiyo.
AvatarStyle style(AvatarPreset preset)
{
    return kStyles[int(preset)];
}

QString asset(AvatarPreset preset)
{
    return QStringLiteral("Avatar-") + rawValue(preset);
}
} // namespace avatarpreset

namespace avatarstyle {
QString rawValue(AvatarStyle style)
{
    switch (style) {
    case AvatarStyle::sprout:
        return QStringLiteral("sprout");
    case AvatarStyle::cyber:
        return QStringLiteral("cyber");
    case AvatarStyle::pixel:
        return QStringLiteral("pixel");
    case AvatarStyle::ukiyo:
        return QStringLiteral("ukiyo");
    }
    return {};
}

QString title(AvatarStyle style)
{
    switch (style) {
    case AvatarStyle::sprout:
        return L("萌芽学究");
    case AvatarStyle::cyber:
        return L("赛博机甲");
    case AvatarStyle::pixel:
        return L("像素幻兽");
    case AvatarStyle::ukiyo:
        return L("东方灵兽");
    }
    return {};
}

// Relies on presets being declared in blocks of five per family, in family order. A family with
// enum value 2 yields preset values 10 through 14.
std::array<AvatarPreset, 5> presets(AvatarStyle style)
{
    const int first = int(style) * 5;
    return {AvatarPreset(first), AvatarPreset(first + 1), AvatarPreset(first + 2), AvatarPreset(first + 3),
            AvatarPreset(first + 4)};
}
} // namespace avatarstyle

namespace accountmarks {
// Returns nothing unless the account has an API with a services list. A model such as "svc/name"
// is split on slashes with empty pieces dropped, and its first piece is matched against service
// ids. Failing that, the first service not marked disabled is used, and a missing flag counts as
// enabled.
std::optional<Account::API::Service> apiService(const Account &account, const std::optional<QString> &model)
{
    if (!account.api || !account.api->services)
        return std::nullopt;
    const QList<Account::API::Service> &candidates = *account.api->services;
    if (model) {
        const QStringList pieces = model->split(u'/', Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            for (const Account::API::Service &service : candidates)
                if (service.id == pieces.first())
                    return service;
    }
    for (const Account::API::Service &service : candidates)
        if (!service.disabled.value_or(false))
            return service;
    return std::nullopt;
}

// Non-API accounts get no mark. With a services list, an empty list or no usable service gives the
// stack mark; otherwise the mark is that service's preset and name. Without a list, a pool account
// falls through and any other uses the API preset. Past that, the provider is used if there is
// one, else stack.
std::optional<AvatarMark> apiMark(const Account &account, const std::optional<QString> &model)
{
    if (!account.isAPIService())
        return std::nullopt;
    if (const auto &api = account.api) {
        if (api->services) {
            if (api->services->isEmpty())
                return AvatarMark::stack();
            const std::optional<Account::API::Service> service = apiService(account, model);
            if (!service)
                return AvatarMark::stack();
            return AvatarMark::vendor(service->preset.value_or(QString()), service->presetName);
        }
        // The pooled account routes to every service: it has no single vendor.
        const bool pooled = api->preset == u"pool" || api->service == u"pool";
        if (!pooled)
            return AvatarMark::vendor(api->preset, api->presetName);
    }
    if (account.provider)
        return AvatarMark::vendor(account.provider->id, account.provider->name);
    return AvatarMark::stack();
}
} // namespace accountmarks

namespace vendorlogo {
std::optional<QString> vendorMark(const QString &preset)
{
    // Built once, on the first call. Several preset ids share one mark, and some ids map to
    // themselves.
    static const QHash<QString, QString> marks = [] {
        QHash<QString, QString> table;
        for (const char *id : {"kimi", "kimi-global", "kimi-code", "kimi-code-global"})
            table.insert(QString::fromLatin1(id), QStringLiteral("kimi"));
        table.insert(QStringLiteral("glm"), QStringLiteral("zhipu"));
        table.insert(QStringLiteral("zai"), QStringLiteral("zai"));
        table.insert(QStringLiteral("qwen-intl"), QStringLiteral("qwen"));
        table.insert(QStringLiteral("bailian"), QStringLiteral("qwen"));
        table.insert(QStringLiteral("minimax"), QStringLiteral("minimax"));
        table.insert(QStringLiteral("minimax-global"), QStringLiteral("minimax"));
        for (const char *id :
             {"gemini", "mistral", "groq", "openrouter", "together", "siliconflow", "ollama", "lmstudio"})
            table.insert(QString::fromLatin1(id), QString::fromLatin1(id));
        table.insert(QStringLiteral("byteplus"), QStringLiteral("doubao"));
        table.insert(QStringLiteral("mimo"), QStringLiteral("mimo"));
        table.insert(QStringLiteral("mimo-token-plan"), QStringLiteral("mimo"));
        return table;
    }();
    const auto it = marks.find(preset);
    if (it == marks.end())
        return std::nullopt;
    return *it;
}

// Only these four presets map to engines, and only when that engine's image exists; otherwise
// callers take the vendor path.
std::optional<QString> engine(const QString &preset, const KitImages &images)
{
    const QHash<QString, QString> engines{{QStringLiteral("deepseek"), QStringLiteral("deepseek")},
                                          {QStringLiteral("anthropic"), QStringLiteral("claude")},
                                          {QStringLiteral("openai"), QStringLiteral("codex")},
                                          {QStringLiteral("xai"), QStringLiteral("grok")}};
    const auto it = engines.find(preset);
    if (it == engines.end() || !images.exists(QStringLiteral("Engine-") + *it))
        return std::nullopt;
    return *it;
}

// A mark whose Vendor- image is missing yields nothing, so callers draw an initial instead.
std::optional<QString> vendorAsset(const QString &preset, const KitImages &images)
{
    const std::optional<QString> mark = vendorMark(preset);
    if (!mark || !images.exists(QStringLiteral("Vendor-") + *mark))
        return std::nullopt;
    return QStringLiteral("Vendor-") + *mark;
}

// Engine menu images take precedence; the vendor branch also requires the vendor image to exist.
std::optional<QString> menuImage(const QString &identifier, const KitImages &images)
{
    if (const std::optional<QString> engineId = engine(identifier, images))
        return QStringLiteral("EngineMenu-") + *engineId;
    if (const std::optional<QString> mark = vendorMark(identifier); mark && vendorAsset(identifier, images))
        return QStringLiteral("VendorMenu-") + *mark;
    return std::nullopt;
}

// A blank or whitespace-only name falls back to the preset id, and empty text results only when
// both are empty. A leading surrogate pair is kept as two units, so a character outside the basic
// plane is not cut in half. For example, name " acme " gives "A".
QString initial(const QString &preset, const std::optional<QString> &name)
{
    QString source = name.value_or(QString()).trimmed();
    if (source.isEmpty())
        source = preset;
    if (source.isEmpty())
        return {};
    // The first character, kept whole when it is a surrogate pair.
    const int length = source.at(0).isHighSurrogate() && source.size() > 1 ? 2 : 1;
    return source.left(length).toUpper();
}
} // namespace vendorlogo

namespace enginelogo {
std::optional<QString> asset(const QString &engine, const KitImages &images)
{
    const QString name = QStringLiteral("Engine-") + engine;
    if (!images.exists(name))
        return std::nullopt;
    return name;
}

// The first character of the engine's display name from EngineStyle.
QString initial(const QString &engine)
{
    return EngineStyle(engine).name.left(1);
}
} // namespace enginelogo

// A brand preset means "use the mark", so it falls through like no preset at all. A non-vendor API
// mark draws the stack and returns before the engine is considered.
AvatarDrawing avatarDrawing(const std::optional<AvatarPreset> &preset, const std::optional<QString> &engine,
                            const std::optional<AvatarMark> &apiMark)
{
    using Kind = AvatarDrawing::Kind;
    if (preset && *preset != AvatarPreset::brand)
        return {Kind::picture, avatarpreset::asset(*preset), {}};
    if (apiMark) {
        if (const AvatarMark::Vendor *vendor = apiMark->asVendor())
            return {Kind::vendor, vendor->id, vendor->name};
        return {Kind::stack, {}, {}};
    }
    if (engine)
        return {Kind::engine, *engine, {}};
    return {Kind::person, {}, {}};
}
