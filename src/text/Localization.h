#pragma once

#include "text/LocalizedText.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// The user's choice of language, stored by its raw value under "app.language".
enum class Language { system, english, chinese, traditionalChinese, japanese, korean, spanish };

namespace language {
inline constexpr std::array<Language, 7> allCases{Language::system,  Language::english,
                                                       Language::chinese, Language::traditionalChinese,
                                                       Language::japanese, Language::korean,
                                                       Language::spanish};
QString rawValue(Language language);
std::optional<Language> fromRawValue(const QString &raw);
// The menu title: each language in its own words; only "跟随系统" is localised.
QString title(Language language);
} // namespace language

// Holds the chosen language and the translation tables and answers every
// lookup. One shared instance serves the application; tests build their own.
// The choice is read from and written to the shared preferences.
class Translator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Translator)
public:
    // The system's preferred languages, most wanted first, read at every
    // lookup of "跟随系统".
    using SystemLanguages = std::function<QStringList()>;
    // The system's own list (QLocale::system()).
    static QStringList systemLanguages();

    // `tableFolder` holds one "<code>.json" table per language code
    // ("en", "zh-Hant", "ja", "ko", "es"); a missing table counts as empty.
    explicit Translator(const QString &tableFolder = QStringLiteral(":/i18n"),
                        SystemLanguages preferredLanguages = &Translator::systemLanguages,
                        QObject *parent = nullptr);
    ~Translator() override;

    static Translator &shared();
    // Replaces the instance that shared() returns; the caller keeps ownership.
    static Translator *setShared(Translator *instance);

    Language language() const;
    void setLanguage(Language language);

    // The effective language code: the stored choice, or for `system` the
    // system's preferred languages mapped through systemCode().
    QString code() const;
    QLocale locale() const { return QLocale(code()); }

    // Starts reading the tables the current language draws on, on a thread
    // of their own: a start asks for its first text only once its window is
    // being built, and finds them read, or waits for the rest.
    void readAhead();

    QString text(const QString &key) const;
    QString text(const LocalizedText &text) const;
    // The entry "<context>|<key>" where the language (or its fallback) has
    // one, else text(key).
    QString text(const QString &key, const QString &context) const;

    static QString systemCode(const QStringList &preferredLanguages);
    // Fills "{n}" placeholders of `tmpl` from `arguments`, left to right, once
    // each; placeholders without an argument stay as written.
    static QString fillPlaceholders(const QString &tmpl, const QStringList &arguments);

signals:
    void languageChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Follows the application's notice that the system locale changed, so
    // that "跟随系统" redraws in the new system language at once.
    void watchSystemLocale();
    std::optional<QString> lookup(const QString &code, const QString &key) const;
    // The entry for `key` in the current language or its fallback, if any.
    std::optional<QString> translation(const QString &key) const;

    mutable QMutex m_lock;
    Language m_storedLanguage = Language::english;
    const QString m_tableFolder;
    // Read on first use, language by language; the ones read ahead are
    // taken from their thread on first use.
    mutable QMutex m_tablesLock;
    mutable QHash<QString, QHash<QString, QString>> m_tables;
    struct Reading;
    const std::unique_ptr<Reading> m_reading;
    const SystemLanguages m_preferredLanguages;
};

// Where a text stands, for a short source text whose wording differs by
// use ("提交" heads a list of commits in one place and submits a form in
// another). Its entries are keyed "<context>|<source text>".
struct TextContext
{
    explicit TextContext(const char *utf8) : name(QString::fromUtf8(utf8)) {}
    QString name;
};

// The user's wording of a source text.
QString L(const LocalizedText &text);
// The wording of a source text in `context`: the context's own entry, else
// the text's usual wording: L("提交", TextContext("github.write")).
QString L(const char *utf8Key, const TextContext &context);
inline QString L(const char *utf8Key)
{
    return L(LocalizedText(utf8Key));
}
// A source text whose placeholders {0}, {1}, ... take the given values, in
// order: L("共 {0} 项", count).
template <class... Args>
    requires(sizeof...(Args) > 0)
QString L(const char *utf8Key, const Args &...args)
{
    return L(LocalizedText(QString::fromUtf8(utf8Key), QStringList{LocalizedText::describe(args)...}));
}
