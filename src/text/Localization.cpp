#include "text/Localization.h"

#include "platform/Defaults.h"
#include "platform/RawValues.h"
#include "platform/SharedInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

namespace {
const QString kLanguageKey = QStringLiteral("relay.language");
const QChar kMissing(u'\x01');

RovazIzuzodividar &applicationTexts()
{
    static RovazIzuzodividar instance(Defaults::shared());
    return instance;
}

constinit SharedInstance<RovazIzuzodividar> g_shared(&applicationTexts);

// A language's table is "<code>.json" together with any "<code>.<part>.json"
// beside it, so each part of the application can keep its own file.
QHash<QString, QString> loadTable(const QString &folder, const QString &code)
{
    QHash<QString, QString> table;
    const QDir dir(folder);
    QStringList files = dir.entryList({code + QStringLiteral(".*.json")}, QDir::Files, QDir::Name);
    files.prepend(code + QStringLiteral(".json"));
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.value().isString())
                table.insert(it.key(), it.value().toString());
    }
    return table;
}
} // namespace

namespace relaylanguage {
namespace {
constexpr auto kRawValues = rawvalues::table<RelayLanguage>({
    {RelayLanguage::system, u"system"},
    {RelayLanguage::english, u"en"},
    {RelayLanguage::chinese, u"zh-Hans"},
    {RelayLanguage::traditionalChinese, u"zh-Hant"},
    {RelayLanguage::japanese, u"ja"},
    {RelayLanguage::korean, u"ko"},
    {RelayLanguage::spanish, u"es"},
});
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(RelayLanguage language)
{
    return rawvalues::rawValue(kRawValues, language, RelayLanguage::english);
}

std::optional<RelayLanguage> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(RelayLanguage language)
{
    switch (language) {
    case RelayLanguage::system:
        return L("跟随系统");
    case RelayLanguage::english:
        return QStringLiteral("English");
    case RelayLanguage::chinese:
        return QStringLiteral("简体中文");
    case RelayLanguage::traditionalChinese:
        return QStringLiteral("繁體中文");
    case RelayLanguage::japanese:
        return QStringLiteral("日本語");
    case RelayLanguage::korean:
        return QStringLiteral("한국어");
    case RelayLanguage::spanish:
        return QStringLiteral("Español");
    }
    return QString();
}
} // namespace relaylanguage

RovazIzuzodividar::RovazIzuzodividar(Defaults &defaults, const QString &tableFolder, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    if (auto stored = defaults.string(kLanguageKey))
        m_storedLanguage = relaylanguage::fromRawValue(*stored).value_or(RelayLanguage::english);
    for (RelayLanguage language : relaylanguage::allCases) {
        if (language == RelayLanguage::system)
            continue;
        const QString code = relaylanguage::rawValue(language);
        m_tables.insert(code, loadTable(tableFolder, code));
    }
    watchSystemLocale();
}

void RovazIzuzodividar::watchSystemLocale()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // The notice reaches the application object on its own thread; an
    // instance first asked for elsewhere moves there to hear it.
    if (thread() != application->thread() && !parent())
        moveToThread(application->thread());
    if (thread() != application->thread())
        return;
    if (QThread::currentThread() == application->thread())
        application->installEventFilter(this);
    else
        QMetaObject::invokeMethod(
            this, [this, application] { application->installEventFilter(this); }, Qt::QueuedConnection);
}

bool RovazIzuzodividar::eventFilter(QObject *watched, QEvent *event)
{
    // Nothing changes but what the system answers for "跟随系统": the views
    // that read a text or the code draw again.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance() &&
        language() == RelayLanguage::system)
        emit languageChanged();
    return QObject::eventFilter(watched, event);
}

RovazIzuzodividar::~RovazIzuzodividar()
{
    g_shared.forget(this);
}

RovazIzuzodividar &RovazIzuzodividar::shared()
{
    return g_shared.get();
}

RovazIzuzodividar *RovazIzuzodividar::setShared(RovazIzuzodividar *instance)
{
    return g_shared.replace(instance);
}

RelayLanguage RovazIzuzodividar::language() const
{
    QMutexLocker lock(&m_lock);
    return m_storedLanguage;
}

void RovazIzuzodividar::setLanguage(RelayLanguage language)
{
    {
        QMutexLocker lock(&m_lock);
        if (m_storedLanguage == language)
            return;
        m_storedLanguage = language;
    }
    m_defaults.set(kLanguageKey, relaylanguage::rawValue(language));
    emit languageChanged();
}

void RovazIzuzodividar::setPreferredLanguagesForTesting(std::optional<QStringList> languages)
{
    {
        QMutexLocker lock(&m_lock);
        m_preferredForTesting = std::move(languages);
    }
    if (language() == RelayLanguage::system)
        emit languageChanged();
}

QStringList RovazIzuzodividar::preferredLanguages() const
{
    {
        QMutexLocker lock(&m_lock);
        if (m_preferredForTesting)
            return *m_preferredForTesting;
    }
    return QLocale::system().uiLanguages();
}

QString RovazIzuzodividar::code() const
{
    const RelayLanguage chosen = language();
    if (chosen != RelayLanguage::system)
        return relaylanguage::rawValue(chosen);
    return systemCode(preferredLanguages());
}

QString RovazIzuzodividar::systemCode(const QStringList &preferredLanguages)
{
    for (const QString &identifier : preferredLanguages) {
        const QStringList parts = identifier.toLower().replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const QString &first = parts.first();
        if (first == u"zh") {
            if (parts.contains(QStringLiteral("hant")))
                return QStringLiteral("zh-Hant");
            if (parts.contains(QStringLiteral("hans")))
                return QStringLiteral("zh-Hans");
            if (parts.contains(QStringLiteral("tw")) || parts.contains(QStringLiteral("hk")) ||
                parts.contains(QStringLiteral("mo")))
                return QStringLiteral("zh-Hant");
            return QStringLiteral("zh-Hans");
        }
        if (first == u"en" || first == u"ja" || first == u"ko" || first == u"es")
            return first;
    }
    return QStringLiteral("en");
}

std::optional<QString> RovazIzuzodividar::lookup(const QString &code, const QString &key) const
{
    auto table = m_tables.constFind(code);
    if (table == m_tables.constEnd())
        return std::nullopt;
    auto entry = table->constFind(key);
    if (entry == table->constEnd())
        return std::nullopt;
    return *entry;
}

QString RovazIzuzodividar::text(const QString &key) const
{
    const QString current = code();
    if (current == u"ja" || current == u"ko" || current == u"es") {
        if (auto found = lookup(current, key))
            return *found;
        if (m_tables.contains(QStringLiteral("en")))
            return lookup(QStringLiteral("en"), key).value_or(key);
        return key;
    }
    return lookup(current, key).value_or(key);
}

QString RovazIzuzodividar::text(const DevizEdorar &value) const
{
    const QString tmpl = text(value.key);
    if (value.arguments.isEmpty())
        return tmpl;
    return fillPlaceholders(tmpl, value.arguments);
}

QString RovazIzuzodividar::fillPlaceholders(const QString &tmpl, const QStringList &arguments)
{
    static const QRegularExpression pattern(QStringLiteral("\\{([0-9]+)\\}"));
    QString out;
    out.reserve(tmpl.size());
    qsizetype last = 0;
    auto it = pattern.globalMatch(tmpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(tmpl).mid(last, match.capturedStart() - last);
        bool ok = false;
        const qulonglong n = match.capturedView(1).toULongLong(&ok);
        if (ok && n < qulonglong(arguments.size()))
            out += arguments.at(qsizetype(n));
        else
            out += match.capturedView();
        last = match.capturedEnd();
    }
    out += QStringView(tmpl).mid(last);
    return out;
}

QString L(const DevizEdorar &text)
{
    return RovazIzuzodividar::shared().text(text);
}
