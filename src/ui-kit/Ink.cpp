/*
 * Builds the kit's colour palettes. Each palette pairs a light and a dark value for every role,
 * picked for a plain or warm flavour, and adds a brand colour, the colour drawn on it and a
 * spectrum for gradients. Every flavour and brand pair is built once, on first use, into a
 * process-wide table keyed by flavour and brand name, and palette() hands out copies from it. The
 * constructor fills the shared roles from three-value rows first. It then takes the brand fields
 * from brandRow(), which is given the palette's orange so brands can reuse it.
 */
#include "ui-kit/Ink.h"

#include <QHash>
#include <QLinearGradient>
#include <algorithm>

namespace {
// Splits a 0xRRGGBB value into opaque 8-bit channels, dropping any bits above the lowest 24.
// Example: 0x123456 gives red 18, green 52, blue 86.
QColor rgb(quint32 value)
{
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

// light plain, light warm, dark
struct Common
{
    quint32 plain, warm, dark;
};

// The warm flag only chooses between the two light values; both flavours share the dark one.
InkColor pick(const Common &row, bool warm)
{
    return Ink::adaptive(warm ? row.warm : row.plain, row.dark);
}

struct BrandRow
{
    InkColor brand;
    InkColor onBrand;
    QList<InkColor> spectrum; // a default-constructed entry stands for the brand colour itself
};

// Each row lists brand, onBrand, then the spectrum, every colour as a light and a dark value.
// Entries written as `self` are replaced by the brand colour after the switch, so a spectrum can
// pass through the brand in its middle. A one-entry spectrum, as for `prompt`, makes brandFill()
// draw a solid colour.
BrandRow brandRow(Brand brand, const InkColor &orange)
{
    auto a = Ink::adaptive;
    // Default-constructed, so both of its colours are invalid; adaptive() always yields valid
    // colours, so no real entry compares equal to it.
    const InkColor self{}; // placeholder for "brand"
    BrandRow row;
    switch (brand) {
    case Brand::promptCyan:
        row = {a(0x0284C7, 0x38BDF8), a(0xFFFFFF, 0x090D16), {a(0x00D2EB, 0x00F0FF), a(0x2563EB, 0x3B82F6)}};
        break;
    case Brand::prompt:
        row = {orange, a(0xFFFFFF, 0x1A1A1A), {orange}};
        break;
    case Brand::promptPhoton:
        row = {a(0xF15A2B, 0xFF7847),
               a(0xFFFFFF, 0x1A1A1A),
               {a(0xFF9A5A, 0xFF9A5A), self, a(0xD6360D, 0xF15A2B)}};
        break;
    case Brand::prism:
        row = {a(0x7C3AED, 0x8B5CF6), a(0xFFFFFF, 0xFFFFFF), {a(0x4F46E5, 0x6366F1), self, orange}};
        break;
    case Brand::prismAurora:
        row = {a(0x6D28D9, 0x8B5CF6),
               a(0xFFFFFF, 0xFFFFFF),
               {a(0x06B6D4, 0x22D3EE), self, a(0xF15A2B, 0xFF7847)}};
        break;
    case Brand::prismHologram:
        row = {a(0x7C3AED, 0xA855F7),
               a(0xFFFFFF, 0xFFFFFF),
               {a(0x06B6D4, 0x00F0FF), self, a(0xDB2777, 0xEC4899)}};
        break;
    case Brand::starEmerald:
        row = {a(0x059669, 0x34D399), a(0xFFFFFF, 0x051510), {a(0x10B981, 0x34D399), a(0x0284C7, 0x0EA5E9)}};
        break;
    case Brand::cryoOctagram:
        row = {a(0x0284C7, 0x38BDF8), a(0xFFFFFF, 0x08182E), {a(0x0EA5E9, 0x7DD3FC), a(0x0369A1, 0x0284C7)}};
        break;
    case Brand::titaniumCore:
        row = {a(0x0284C7, 0x38BDF8), a(0xFFFFFF, 0x090C12), {a(0x475569, 0x94A3B8), a(0x0284C7, 0x38BDF8)}};
        break;
    case Brand::cobaltSeal:
        row = {a(0x2563EB, 0x60A5FA), a(0xFFFFFF, 0x0A142E), {a(0x3B82F6, 0x60A5FA), a(0x1D4ED8, 0x2563EB)}};
        break;
    case Brand::phosphorMatrix:
        row = {a(0x059669, 0x34D399), a(0xFFFFFF, 0x04110D), {a(0x10B981, 0x34D399), a(0x047857, 0x10B981)}};
        break;
    case Brand::liquidGlass:
        row = {a(0x0284C7, 0x38BDF8),
               a(0xFFFFFF, 0x070D19),
               {a(0x38BDF8, 0x7DD3FC), a(0x0EA5E9, 0x38BDF8), a(0x1D4ED8, 0x6366F1)}};
        break;
    }
    for (InkColor &entry : row.spectrum)
        if (entry == self)
            entry = row.brand;
    return row;
}

// Joins the flavour flag and the brand's raw value, giving each flavour-brand pair its own key.
QString cacheKey(bool warm, Brand brand)
{
    return (warm ? QStringLiteral("true-") : QStringLiteral("false-")) + brand::rawValue(brand);
}

const QHash<QString, Ink> &cache()
{
    // Built on the first call by the language's once-only static initialisation, with one entry
    // per flavour for every brand. Each entry comes from Ink::palette(), which calls back into
    // cache(); its `building` guard makes those inner calls construct directly instead of
    // re-entering this unfinished initialiser.
    static const QHash<QString, Ink> palettes = [] {
        QHash<QString, Ink> map;
        for (bool warm : {false, true})
            for (Brand brand : brand::allCases)
                map.insert(cacheKey(warm, brand), Ink::palette(warm, brand));
        return map;
    }();
    return palettes;
}
} // namespace

// Scales the alpha of both values rather than replacing it: an opaque colour at 0.5 ends at 0.5,
// and that result at 0.5 again ends at 0.25.
InkColor InkColor::withAlpha(double alpha) const
{
    InkColor copy = *this;
    copy.light.setAlphaF(float(light.alphaF() * alpha));
    copy.dark.setAlphaF(float(dark.alphaF() * alpha));
    return copy;
}

InkColor Ink::adaptive(quint32 light, quint32 dark)
{
    return {rgb(light), rgb(dark)};
}

// Private, so callers get palettes through palette() or standard(). accent is a copy of text, and
// orange is the same in every flavour; the brand fields come last because brandRow() is handed
// orange.
Ink::Ink(bool warm, Brand brandChoice)
{
    paper = pick({0xFFFFFF, 0xFAF9F5, 0x191919}, warm);
    surface = pick({0xF0F0F0, 0xF0EEE6, 0x262626}, warm);
    composer = pick({0xFFFFFF, 0xFFFFFF, 0x2A2A2A}, warm);
    text = pick({0x1A1A1A, 0x1F1E1B, 0xDADADA}, warm);
    muted = pick({0x6B6B6B, 0x6B6963, 0x8F8F8F}, warm);
    line = pick({0xE5E5E5, 0xE0DCD3, 0x2F2F2F}, warm);
    accent = text;
    pinAction = pick({0x555555, 0x595853, 0x494949}, warm);
    sidebar = pick({0xF5F5F5, 0xEFECE6, 0x232323}, warm);
    page = pick({0xFAFAFA, 0xF4F1EB, 0x191919}, warm);
    selected = pick({0xE8E8E8, 0xE8E5DC, 0x353535}, warm);
    border = pick({0xE5E5E5, 0xE0DCD3, 0x2F2F2F}, warm);
    orange = adaptive(0xF16139, 0xF16139);
    danger = pick({0xB42318, 0xB42318, 0xFF8A80}, warm);
    dangerSoft = pick({0xFDECEA, 0xFDECEA, 0x3A1F1D}, warm);
    success = pick({0x1F7A4D, 0x2F7D4F, 0x80C598}, warm);
    successSoft = pick({0xE8F5EE, 0xE7F3EC, 0x1B2E22}, warm);
    warning = pick({0x9A5B0C, 0x9A5B0C, 0xEFB763}, warm);
    warningSoft = pick({0xFDF3E2, 0xFBF0DE, 0x33281A}, warm);
    quietSoft = pick({0xEDEDED, 0xE5E2DA, 0x2C2C2C}, warm);
    codeBackground = pick({0xF5F5F5, 0xF3F1EC, 0x262626}, warm);
    inlineCode = pick({0x3D3D3D, 0x3D3B36, 0xD4D4D4}, warm);
    BrandRow row = brandRow(brandChoice, orange);
    brand = row.brand;
    onBrand = row.onBrand;
    spectrum = row.spectrum;
}

// A separate static copy of the plain prismAurora palette, which is also palette()'s fallback.
const Ink &Ink::standard()
{
    static const Ink value = palette(false, Brand::prismAurora);
    return value;
}

Ink Ink::palette(bool warm, Brand brand)
{
    // The cache is filled by building each palette directly; callers always
    // get a copy of the cached value.
    static thread_local int building = 0;
    // The counter is thread-local, so only calls made on the thread running cache()'s initialiser
    // bypass the table; other threads wait on that static until it is ready.
    if (building)
        return Ink(warm, brand);
    ++building;
    const QHash<QString, Ink> &map = cache();
    --building;
    const auto it = map.find(cacheKey(warm, brand));
    // A key missing from the table falls back to the plain prismAurora palette.
    return it == map.end() ? Ink(false, Brand::prismAurora) : *it;
}

QStringList Ink::cacheKeys()
{
    QStringList keys = cache().keys();
    // Sorted because QHash hands out its keys in no fixed order.
    keys.sort();
    return keys;
}

// Interpolates each 8-bit channel linearly along two legs: fractions up to 0.7 run from the low to
// the middle colour, and fractions above it from the middle to the high one. Example: 0.35 gives t
// = 0.5, halfway from low to middle; 0.85 gives t = (0.85 - 0.7) / 0.3 = 0.5, halfway from middle
// to high. The first mix is the light value, the second the dark.
InkColor Ink::usageTint(double fraction)
{
    const double f = std::clamp(fraction, 0.0, 1.0);
    auto mix = [f](quint32 low, quint32 middle, quint32 high) {
        quint32 from = low, to = middle;
        double t = f / 0.7;
        if (f > 0.7) {
            from = middle;
            to = high;
            t = (f - 0.7) / 0.3;
        }
        auto channel = [t](quint32 a, quint32 b, int shift) {
            const double x = double((a >> shift) & 0xFF), y = double((b >> shift) & 0xFF);
            return (x + t * (y - x)) / 255.0;
        };
        return QColor::fromRgbF(float(channel(from, to, 16)), float(channel(from, to, 8)),
                                float(channel(from, to, 0)));
    };
    return {mix(0x31744D, 0xAC6B14, 0xB93238), mix(0x80C598, 0xEFB763, 0xFF817B)};
}

QBrush Ink::brandFill(bool dark, const QRectF &rect) const
{
    // A spectrum of one entry or none draws the brand colour flat.
    if (spectrum.size() < 2)
        return QBrush(brand.resolve(dark));
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    // Stops are spaced evenly from 0 to 1: three entries sit at 0, 0.5 and 1.
    for (int i = 0; i < spectrum.size(); ++i)
        gradient.setColorAt(double(i) / double(spectrum.size() - 1), spectrum.at(i).resolve(dark));
    return QBrush(gradient);
}

// Returns a pointer to member, so callers can read the role from whichever palette is current. A
// role value outside the listed cases falls back to text.
InkColor Ink::*Ink::field(InkRole role)
{
    switch (role) {
    case InkRole::paper:
        return &Ink::paper;
    case InkRole::surface:
        return &Ink::surface;
    case InkRole::composer:
        return &Ink::composer;
    case InkRole::text:
        return &Ink::text;
    case InkRole::muted:
        return &Ink::muted;
    case InkRole::line:
        return &Ink::line;
    case InkRole::accent:
        return &Ink::accent;
    case InkRole::pinAction:
        return &Ink::pinAction;
    case InkRole::sidebar:
        return &Ink::sidebar;
    case InkRole::page:
        return &Ink::page;
    case InkRole::selected:
        return &Ink::selected;
    case InkRole::border:
        return &Ink::border;
    case InkRole::orange:
        return &Ink::orange;
    case InkRole::brand:
        return &Ink::brand;
    case InkRole::onBrand:
        return &Ink::onBrand;
    case InkRole::danger:
        return &Ink::danger;
    case InkRole::dangerSoft:
        return &Ink::dangerSoft;
    case InkRole::success:
        return &Ink::success;
    case InkRole::successSoft:
        return &Ink::successSoft;
    case InkRole::warning:
        return &Ink::warning;
    case InkRole::warningSoft:
        return &Ink::warningSoft;
    case InkRole::quietSoft:
        return &Ink::quietSoft;
    case InkRole::codeBackground:
        return &Ink::codeBackground;
    case InkRole::inlineCode:
        return &Ink::inlineCode;
    }
    return &Ink::text;
}

// Each pair is background, then foreground. The brand tone puts paper on a text-coloured
// background; a value outside the listed cases reads as quiet.
std::pair<InkColor, InkColor> Ink::colors(Tone tone) const
{
    switch (tone) {
    case Tone::brand:
        return {text, paper};
    case Tone::danger:
        return {dangerSoft, danger};
    case Tone::success:
        return {successSoft, success};
    case Tone::warning:
        return {warningSoft, warning};
    case Tone::quiet:
        return {quietSoft, muted};
    }
    return {quietSoft, muted};
}

// Uses neither palette nor appearance: pending and unavailable take the first colour, and every
// other health takes the second.
QColor indicatorColor(BackupHealth health)
{
    const bool red = health == BackupHealth::pending || health == BackupHealth::unavailable;
    return red ? QColor(0xFF, 0x3B, 0x30) : QColor(0x34, 0xC7, 0x59);
}
