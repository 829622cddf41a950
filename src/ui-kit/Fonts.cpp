#include "ui-kit/Fonts.h"

#include "text/Localization.h"
#include "ui-kit/Look.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QResource>
#include <QStringList>
#include <map>
#include <mutex>
#include <tuple>

namespace {
bool g_registered = false;
QString g_family;

QMutex &fontLock()
{
    static QMutex lock;
    return lock;
}

std::map<QString, QFont> &fontCache()
{
    static std::map<QString, QFont> cache;
    return cache;
}

QStringList systemFamilies()
{
    // Text mixes Latin and Chinese; Noto CJK draws both evenly, so it leads
    // and the desktop's default family follows for anything it lacks.
    const QString code = Translator::shared().code();
    QStringList families;
    if (code == u"zh-Hant")
        families << QStringLiteral("Noto Sans CJK TC");
    else if (code == u"ja")
        families << QStringLiteral("Noto Sans CJK JP");
    else if (code == u"ko")
        families << QStringLiteral("Noto Sans CJK KR");
    families << QStringLiteral("Noto Sans CJK SC")
             << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return families;
}

QFont systemFont(double size, FontWeight weight, FontDesign design)
{
    if (design == FontDesign::monospaced)
        return fonts::monospace(size, weight);
    QFont font;
    if (design == FontDesign::serif) {
        font.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("DejaVu Serif")});
        font.setStyleHint(QFont::Serif);
    } else {
        font.setFamilies(systemFamilies());
    }
    fonts::setDesignSize(font, size);
    font.setWeight(fonts::nativeWeight(weight));
    return font;
}

// Whether every letter of a family advances alike, measured rather than
// taken from the family's fixed-pitch flag.
bool advancesAlike(const QString &family)
{
    QFont font(family);
    font.setPixelSize(32);
    font.setKerning(false);
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("i")) == metrics.horizontalAdvance(QStringLiteral("M")) &&
           metrics.horizontalAdvance(QStringLiteral("iiii")) ==
               metrics.horizontalAdvance(QStringLiteral("MMMM")) &&
           metrics.horizontalAdvance(QStringLiteral("l")) == metrics.horizontalAdvance(QStringLiteral("W"));
}

QString pickMonospaceFamily()
{
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QStringList candidates{fixed, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
                           QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono CJK SC")};
    candidates.removeDuplicates();
    for (const QString &family : std::as_const(candidates)) {
        if (QFontDatabase::hasFamily(family) && advancesAlike(family))
            return family;
    }
    // Nothing measured as monospaced: whatever the desktop calls fixed, and
    // the font matcher's own choice for the monospace hint behind it.
    return fixed;
}
} // namespace

namespace fonts {
void setDesignSize(QFont &font, double size)
{
    // One design point is one logical pixel; Qt's points are 1/72 inch at
    // 96 logical dots per inch.
    font.setPointSizeF(size * 72.0 / 96.0);
}

void preload()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *name :
             {"Reading-Regular", "Reading-Medium", "Reading-SemiBold", "Reading-Bold", "Reading-Italic"}) {
            const QString path = QStringLiteral(":/fonts/") + QLatin1String(name) + QStringLiteral(".otf");
            // Stored uncompressed, a face is read where the program holds it
            // instead of from a copy on the heap.
            const QResource resource(path);
            QByteArray data;
            if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
                data = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
            } else {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                data = file.readAll();
            }
            const int id = QFontDatabase::addApplicationFontFromData(data);
            if (id >= 0 && g_family.isEmpty()) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty())
                    g_family = families.first();
            }
        }
        g_registered = !g_family.isEmpty() && QFontDatabase::families().contains(g_family);
    });
}

void preloadIfChosen()
{
    if (Look::shared().typeface() == ReadingTypeface::googleSans)
        preload();
}

bool registered()
{
    preload();
    return g_registered;
}

QString readingFamily()
{
    preload();
    return g_family;
}

QString monospaceFamily()
{
    static const QString family = pickMonospaceFamily();
    return family;
}

QFont monospace(double size, FontWeight weight)
{
    QFont font;
    // Chinese and other wide characters from the CJK family's monospaced
    // face, two columns wide.
    font.setFamilies({monospaceFamily(), QStringLiteral("Noto Sans Mono CJK SC")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    setDesignSize(font, size);
    font.setWeight(nativeWeight(weight));
    return font;
}

QFont::Weight nativeWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight:
        return QFont::ExtraLight;
    case FontWeight::thin:
        return QFont::Thin;
    case FontWeight::light:
        return QFont::Light;
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    case FontWeight::heavy:
        return QFont::ExtraBold;
    case FontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

const QFont &googleSans(double size, FontWeight weight)
{
    const QString key = readingtypeface::cacheKey(size, weight);
    QMutexLocker locker(&fontLock());
    auto it = fontCache().find(key);
    if (it != fontCache().end())
        return it->second;
    preload();
    QFont font;
    if (g_registered) {
        // The reading family first, the system families behind it for any
        // character it does not have (Chinese above all).
        QStringList families{g_family};
        families << systemFamilies();
        font.setFamilies(families);
        setDesignSize(font, size);
        font.setWeight(QFont::Weight(readingtypeface::weightAxis(weight)));
    } else {
        font = systemFont(size, weight, FontDesign::standard);
    }
    return fontCache().emplace(key, font).first->second;
}

QFont native(ReadingTypeface typeface, double size, FontWeight weight)
{
    if (typeface == ReadingTypeface::googleSans && registered())
        return googleSans(size, weight);
    return systemFont(size, weight, FontDesign::standard);
}

QFont font(ReadingTypeface typeface, const FontSpec &spec)
{
    // Lists ask for the same few fonts on every row they paint. A font kept
    // and handed out again keeps the typefaces it has resolved; a new one
    // looks them up once more.
    using Key = std::tuple<int, double, int, int, QString>;
    static std::map<Key, QFont> made;
    const Key key{int(typeface), spec.size, int(spec.weight), int(spec.design),
                  Translator::shared().code()};
    {
        QMutexLocker locker(&fontLock());
        if (const auto found = made.find(key); found != made.end())
            return found->second;
    }
    QFont result;
    if (typeface == ReadingTypeface::googleSans && spec.design == FontDesign::standard && registered()) {
        result = googleSans(spec.size, spec.weight);
        // The weight axis stops at bold; keep the exact weight asked for.
        result.setWeight(nativeWeight(spec.weight));
    } else {
        result = systemFont(spec.size, spec.weight, spec.design);
    }
    QMutexLocker locker(&fontLock());
    // Sizes come from a few styles and settings; a bound keeps a long
    // session of changed settings from growing it.
    if (made.size() >= 256)
        made.clear();
    made.emplace(key, result);
    return result;
}

QFont styledFont(TextStyle style, std::optional<FontWeight> weight, FontDesign design)
{
    const Look &look = Look::shared();
    return font(look.typeface(), styledfont::styled(style, weight, design, look.fontSize(), look.textScale()));
}

QFont styledFont(double size, FontWeight weight, FontDesign design)
{
    const Look &look = Look::shared();
    return font(look.typeface(), styledfont::sized(size, weight, design, look.fontSize()));
}

QFont textRoleFont(const TextRole &role)
{
    const Look &look = Look::shared();
    return font(look.typeface(), role.font(look.fontSize(), look.textScale()));
}

QFont textRoleFont(TextRole::Kind kind)
{
    return textRoleFont(TextRole::of(kind));
}
} // namespace fonts
