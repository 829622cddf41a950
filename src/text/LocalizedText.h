#pragma once

#include <QString>
#include <QStringList>
#include <concepts>
#include <type_traits>

// A localisable text: the Chinese source wording (also the lookup key) with
// each interpolated value replaced by a numbered placeholder "{n}", and the
// values, already turned into text, in the order they occur.
struct LocalizedText
{
    QString key;
    QStringList arguments;

    LocalizedText() = default;
    // A plain literal: the key is the literal, no arguments. Placeholders
    // written in it stay as written.
    LocalizedText(const char *utf8) : key(QString::fromUtf8(utf8)) {}
    LocalizedText(QString text) : key(std::move(text)) {}
    LocalizedText(QString k, QStringList args) : key(std::move(k)), arguments(std::move(args)) {}

    bool operator==(const LocalizedText &) const = default;

    // Builds the key and arguments the way an interpolated literal does:
    // literal segments go to the key unchanged, each value adds "{n}" to the
    // key and its plain description to the arguments.
    struct StringInterpolation
    {
        QString key;
        QStringList arguments;
        void appendLiteral(const QString &segment) { key += segment; }
        void appendLiteral(const char *segment) { key += QString::fromUtf8(segment); }
        template <class T>
        void appendValue(const T &value)
        {
            key += u'{' + QString::number(arguments.size()) + u'}';
            arguments.append(describe(value));
        }
        LocalizedText build() const { return LocalizedText(key, arguments); }
    };

    // The plain textual description of a value, without locale formatting.
    static QString describe(const QString &value) { return value; }
    static QString describe(const char *value) { return QString::fromUtf8(value); }
    static QString describe(QStringView value) { return value.toString(); }
    static QString describe(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    template <class T>
        requires std::is_arithmetic_v<T> && (!std::same_as<T, bool>)
    static QString describe(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return QString::number(value, 'g', 17);
        else
            return QString::number(value);
    }
};
