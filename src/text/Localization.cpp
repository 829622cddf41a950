/*
 * Turns text keys into the chosen interface language. One Translator, reached through shared(),
 * stores the choice in the application defaults and resolves the system choice from the preferred
 * languages. It reads each language's JSON tables lazily: readAhead may start background reads,
 * and the first lookup in a language waits for that read or reads the files itself. Japanese,
 * Korean and Spanish fall back to English; any other miss returns the key itself, and numbered
 * placeholders are then filled in.
 */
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
#include <algorithm>
#include <future>
#include <map>

namespace {
const QString kLanguageKey = QStringLiteral("app.language");
const QChar kMissing(u'\x01');

// A function-local static, so the default instance is built on first use.
Translator &applicationTexts()
{
    static Translator instance;
    return instance;
}

constinit SharedInstance<Translator> g_shared(&applicationTexts);

// A language's table is "<code>.json" together with any "<code>.<part>.json"
// beside it, so each part of the application can keep its own file.
QHash<QString, QString> loadTable(const QString &folder, const QString &code)
{
    // The base "<code>.json" is read first, then the part files in name order, as in "en.json",
    // "en.chat.json", "en.settings.json". A later file's value replaces an earlier one for the
    // same key.
    QHash<QString, QString> table;
    const QDir dir(folder);
    QStringList files = dir.entryList({code + QStringLiteral(".*.json")}, QDir::Files, QDir::Name);
    files.prepend(code + QStringLiteral(".json"));
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        // A missing or unreadable file is skipped; content that is not a JSON object gives an
        // empty object, and values that are not strings are ignored.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.value().isString())
                table.insert(it.key(), it.value().toString());
    }
    return table;
}

// Spanish, Japanese and Korean read English where their own table has no
// entry.
bool fallsBackToEnglish(const QString &code)
{
    return code == u"ja" || code == u"ko" || code == u"es";
}
} // namespace

struct Translator::Reading
{
    std::map<QString, std::future<QHash<QString, QString>>> tables;
};

namespace language {
namespace {
constexpr auto kRawValues = rawvalues::table<Language>({
    {Language::system, u"system"},
    {Language::english, u"en"},
    {Language::chinese, u"zh-Hans"},
    {Language::traditionalChinese, u"zh-Hant"},
    {Language::japanese, u"ja"},
    {Language::korean, u"ko"},
    {Language::spanish, u"es"},
});
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(Language language)
{
    return rawvalues::rawValue(kRawValues, language, Language::english);
}

std::optional<Language> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(Language language)
{
    switch (language) {
    case Language::system:
        // Only the system choice is translated; the language names are fixed texts, the same in
        // every interface language.
        return L("跟随系统");
    case Language::english:
        return QStringLiteral("English");
    case Language::chinese:
        return QStringLiteral("简体中文");
    case Language::traditionalChinese:
        return QStringLiteral("繁體中文");
    case Language::japanese:
        return QStringLiteral("日本語");
    case Language::korean:
        return QStringLiteral("한국어");
    case Language::spanish:
        return QStringLiteral("Español");
    }
    return QString();
}
} // namespace language

Translator::Translator(const QString &tableFolder, SystemLanguages preferredLanguages, QObject *parent)
    : QObject(parent), m_tableFolder(tableFolder), m_reading(std::make_unique<Reading>()),
      m_preferredLanguages(std::move(preferredLanguages))
{
    // A stored value that names no language becomes English; with nothing stored, m_storedLanguage
    // keeps the value from its declaration.
    if (auto stored = Defaults::shared().string(kLanguageKey))
        m_storedLanguage = language::fromRawValue(*stored).value_or(Language::english);
    // A language's table is read when a text is first asked for in it: a
    // start reads only the one it shows.
    watchSystemLocale();
}

void Translator::watchSystemLocale()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // The notice reaches the application object on its own thread; an
    // instance first asked for elsewhere moves there to hear it.
    if (thread() != application->thread() && !parent())
        moveToThread(application->thread());
    // A translator with a parent cannot be moved, so if it lives on another thread it installs no
    // filter and does not hear locale changes.
    if (thread() != application->thread())
        return;
    // From another thread, the filter is installed later through the event loop of the
    // translator's thread, which by now is the application's.
    if (QThread::currentThread() == application->thread())
        application->installEventFilter(this);
    else
        QMetaObject::invokeMethod(
            this, [this, application] { application->installEventFilter(this); }, Qt::QueuedConnection);
}

bool Translator::eventFilter(QObject *watched, QEvent *event)
{
    // Nothing changes but what the system answers for "跟随系统": the views
    // that read a text or the code draw again.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance() &&
        language() == Language::system)
        emit languageChanged();
    return QObject::eventFilter(watched, event);
}

Translator::~Translator()
{
    g_shared.forget(this);
}

Translator &Translator::shared()
{
    return g_shared.get();
}

Translator *Translator::setShared(Translator *instance)
{
    return g_shared.replace(instance);
}

Language Translator::language() const
{
    QMutexLocker lock(&m_lock);
    return m_storedLanguage;
}

// Setting the current value again does nothing: nothing is written and no signal is sent. The
// signal is emitted after the lock is released, so a directly connected slot can call language()
// again.
void Translator::setLanguage(Language language)
{
    {
        QMutexLocker lock(&m_lock);
        if (m_storedLanguage == language)
            return;
        m_storedLanguage = language;
    }
    Defaults::shared().set(kLanguageKey, language::rawValue(language));
    emit languageChanged();
}

QStringList Translator::systemLanguages()
{
    return QLocale::system().uiLanguages();
}

QString Translator::code() const
{
    const Language chosen = language();
    if (chosen != Language::system)
        return language::rawValue(chosen);
    // With the system choice, the code is worked out again on every call, from the injected
    // language list when one was given and otherwise from the system's interface languages.
    return systemCode(m_preferredLanguages ? m_preferredLanguages() : systemLanguages());
}

// The first supported language in the list wins, so "fr-FR", "zh-TW" gives "zh-Hant". Chinese
// without a script reads as Traditional only for the TW, HK or MO regions; any other Chinese reads
// as Simplified.
QString Translator::systemCode(const QStringList &preferredLanguages)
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
    // An empty list, or a list with no supported language, gives English.
    return QStringLiteral("en");
}

void Translator::readAhead()
{
    // Starts background reads for the current language, plus English where it falls back, unless
    // that table is already loaded or being read; it never waits.
    const QString current = code();
    QStringList codes{current};
    if (fallsBackToEnglish(current))
        codes << QStringLiteral("en");
    QMutexLocker lock(&m_tablesLock);
    for (const QString &one : std::as_const(codes)) {
        if (m_tables.contains(one) || m_reading->tables.count(one))
            continue;
        // The thread reads files and builds a table of its own; it touches
        // nothing of the translator.
        m_reading->tables.emplace(one, std::async(std::launch::async, [folder = m_tableFolder, one] {
                                      return loadTable(folder, one);
                                  }));
    }
}

std::optional<QString> Translator::lookup(const QString &code, const QString &key) const
{
    // A table is loaded on first need while m_tablesLock is held, so concurrent lookups wait for
    // that one read instead of reading the files twice.
    QMutexLocker lock(&m_tablesLock);
    auto table = m_tables.constFind(code);
    if (table == m_tables.constEnd()) {
        // Only codes of real languages are loaded, so an unknown code reads no files and adds no
        // empty table.
        const bool known =
            std::any_of(language::allCases.begin(), language::allCases.end(), [&code](Language language) {
                return language != Language::system && language::rawValue(language) == code;
            });
        if (!known)
            return std::nullopt;
        const auto reading = m_reading->tables.find(code);
        if (reading != m_reading->tables.end()) {
            // get() blocks until the background read finishes; the spent future is then erased
            // because the table now lives in m_tables.
            table = m_tables.insert(code, reading->second.get());
            m_reading->tables.erase(reading);
        } else {
            // Without a read ahead, the files are read here on the calling thread.
            table = m_tables.insert(code, loadTable(m_tableFolder, code));
        }
    }
    auto entry = table->constFind(key);
    if (entry == table->constEnd())
        return std::nullopt;
    return *entry;
}

std::optional<QString> Translator::translation(const QString &key) const
{
    const QString current = code();
    if (fallsBackToEnglish(current)) {
        if (auto found = lookup(current, key))
            return found;
        return lookup(QStringLiteral("en"), key);
    }
    return lookup(current, key);
}

QString Translator::text(const QString &key) const
{
    return translation(key).value_or(key);
}

QString Translator::text(const QString &key, const QString &context) const
{
    // A context entry is stored under "context|key"; without one, the plain key's translation is
    // used, and failing that the key itself.
    if (auto found = translation(context + u'|' + key))
        return *found;
    return text(key);
}

QString Translator::text(const LocalizedText &value) const
{
    const QString tmpl = text(value.key);
    // With no arguments the template is returned untouched, so braces in it stay as written.
    if (value.arguments.isEmpty())
        return tmpl;
    return fillPlaceholders(tmpl, value.arguments);
}

QString Translator::fillPlaceholders(const QString &tmpl, const QStringList &arguments)
{
    static const QRegularExpression pattern(QStringLiteral("\\{([0-9]+)\\}"));
    QString out;
    out.reserve(tmpl.size());
    qsizetype last = 0;
    auto it = pattern.globalMatch(tmpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Text between matches is copied unchanged, and each placeholder is replaced once, so
        // braces inside an argument are never expanded.
        out += QStringView(tmpl).mid(last, match.capturedStart() - last);
        bool ok = false;
        const qulonglong n = match.capturedView(1).toULongLong(&ok);
        // A placeholder past the last argument, or too large to read as a number, stays as literal
        // text: "{0} of {2}" with arguments ["3", "5"] gives "3 of {2}".
        if (ok && n < qulonglong(arguments.size()))
            out += arguments.at(qsizetype(n));
        else
            out += match.capturedView();
        last = match.capturedEnd();
    }
    out += QStringView(tmpl).mid(last);
    return out;
}

QString L(const LocalizedText &text)
{
    return Translator::shared().text(text);
}

QString L(const char *utf8Key, const TextContext &context)
{
    return Translator::shared().text(QString::fromUtf8(utf8Key), context.name);
}
