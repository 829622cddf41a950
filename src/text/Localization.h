#pragma once

#include "text/DevizEdorar.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <array>
#include <optional>

class Defaults;

// The user's choice of language, stored by its raw value under "relay.language".
enum class RelayLanguage { system, english, chinese, traditionalChinese, japanese, korean, spanish };

namespace relaylanguage {
inline constexpr std::array<RelayLanguage, 7> allCases{RelayLanguage::system,  RelayLanguage::english,
                                                       RelayLanguage::chinese, RelayLanguage::traditionalChinese,
                                                       RelayLanguage::japanese, RelayLanguage::korean,
                                                       RelayLanguage::spanish};
QString rawValue(RelayLanguage language);
std::optional<RelayLanguage> fromRawValue(const QString &raw);
// The menu title: each language in its own words; only "跟随系统" is localised.
QString title(RelayLanguage language);
} // namespace relaylanguage

// Holds the chosen language and the translation tables and answers every
// lookup. One shared instance serves the application; tests build their own.
class RovazIzuzodividar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RovazIzuzodividar)
public:
    // `tableFolder` holds one "<code>.json" table per language code
    // ("en", "zh-Hant", "ja", "ko", "es"); a missing table counts as empty.
    explicit RovazIzuzodividar(Defaults &defaults, const QString &tableFolder = QStringLiteral(":/i18n"),
                               QObject *parent = nullptr);
    ~RovazIzuzodividar() override;

    static RovazIzuzodividar &shared();
    // Replaces the instance that shared() returns; the caller keeps ownership.
    static RovazIzuzodividar *setShared(RovazIzuzodividar *instance);

    RelayLanguage language() const;
    void setLanguage(RelayLanguage language);

    // The effective language code: the stored choice, or for `system` the
    // system's preferred languages mapped through systemCode().
    QString code() const;
    QLocale locale() const { return QLocale(code()); }

    QString text(const QString &key) const;
    QString text(const DevizEdorar &text) const;

    // Tests replace the system's preferred languages.
    void setPreferredLanguagesForTesting(std::optional<QStringList> languages);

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
    QStringList preferredLanguages() const;
    std::optional<QString> lookup(const QString &code, const QString &key) const;

    Defaults &m_defaults;
    mutable QMutex m_lock;
    RelayLanguage m_storedLanguage = RelayLanguage::english;
    QHash<QString, QHash<QString, QString>> m_tables;
    std::optional<QStringList> m_preferredForTesting;
};

// The user's wording of a source text.
QString L(const DevizEdorar &text);
inline QString L(const char *utf8Key)
{
    return L(DevizEdorar(utf8Key));
}
// A source text whose placeholders {0}, {1}, ... take the given values, in
// order: L("共 {0} 项", count).
template <class... Args>
    requires(sizeof...(Args) > 0)
QString L(const char *utf8Key, const Args &...args)
{
    return L(DevizEdorar(QString::fromUtf8(utf8Key), QStringList{DevizEdorar::describe(args)...}));
}
