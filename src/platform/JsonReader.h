#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <concepts>
#include <limits>
#include <optional>
#include <stdexcept>

// A record that does not decode. `path` names the member, for example
// "turns[3].tools[0].name".
class DecodingError : public std::runtime_error
{
public:
    DecodingError(QString path, QString reason);
    const QString &path() const noexcept { return m_path; }
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

class JsonReader;

template <class T>
concept JsonRecord = requires(const JsonReader &reader) {
    { T::fromJson(reader) } -> std::convertible_to<T>;
};

// How one JSON value becomes a C++ value. Specialised below for the scalar
// types; records with `static T fromJson(const JsonReader &)` and lists of
// anything decodable work through the generic forms.
template <class T>
struct JsonDecode;

// Puts `prefix` before the path of an error raised under it and throws again.
[[noreturn]] void rethrowUnder(const DecodingError &error, const QString &prefix);

// Strict decoding over one JSON object. Missing and null are the same for
// `optional`; a value of the wrong type is an error everywhere except in
// `lenient`, where it reads as no value.
//
// Paths cost nothing while decoding succeeds: a member is decoded under an
// empty path and an error gets the member's path put before its own on the
// way out. A path handed to `decode` is the whole path of that value.
class JsonReader
{
public:
    JsonReader() = default;
    explicit JsonReader(QJsonObject object, QString path = {});

    // Parses bytes that must hold one JSON object.
    static JsonReader parse(const QByteArray &bytes);
    // Parses bytes that must hold one JSON value of any kind.
    static QJsonValue parseValue(const QByteArray &bytes);

    const QJsonObject &object() const noexcept { return m_object; }
    const QString &path() const noexcept { return m_path; }

    bool contains(QLatin1String key) const { return m_object.contains(key); }
    // Present and not null.
    bool has(QLatin1String key) const;
    QJsonValue value(QLatin1String key) const { return m_object.value(key); }

    template <class T>
    T required(const char *key) const
    {
        const QLatin1String k(key);
        const QJsonValue v = m_object.value(k);
        if (v.isUndefined())
            throw DecodingError(memberPath(k), QStringLiteral("missing"));
        return member<T>(v, k);
    }

    template <class T>
    std::optional<T> optional(const char *key) const
    {
        const QLatin1String k(key);
        const QJsonValue v = m_object.value(k);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return member<T>(v, k);
    }

    template <class T>
    T defaulted(const char *key, T fallback) const
    {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // A member whose content does not match reads as no value instead of
    // failing the whole record.
    template <class T>
    std::optional<T> lenient(const char *key) const
    {
        try {
            return optional<T>(key);
        } catch (const DecodingError &) {
            return std::nullopt;
        }
    }

    QString memberPath(QLatin1String key) const;

private:
    template <class T>
    T member(const QJsonValue &v, QLatin1String key) const
    {
        try {
            return JsonDecode<T>::decode(v, QString());
        } catch (const DecodingError &error) {
            rethrowUnder(error, memberPath(key));
        }
    }

    QJsonObject m_object;
    QString m_path;
};

QString jsonTypeName(const QJsonValue &value);
[[noreturn]] void throwJsonType(const QString &path, const char *expected, const QJsonValue &value);

template <>
struct JsonDecode<QString>
{
    static QString decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isString())
            throwJsonType(path, "string", v);
        return v.toString();
    }
};

template <>
struct JsonDecode<bool>
{
    static bool decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isBool())
            throwJsonType(path, "bool", v);
        return v.toBool();
    }
};

template <>
struct JsonDecode<double>
{
    static double decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isDouble())
            throwJsonType(path, "number", v);
        return v.toDouble();
    }
};

// Whole numbers: a JSON number with a fractional part is not an integer.
qint64 decodeJsonInteger(const QJsonValue &v, const QString &path, qint64 min, qint64 max);

template <>
struct JsonDecode<qint64>
{
    static qint64 decode(const QJsonValue &v, const QString &path)
    {
        return decodeJsonInteger(v, path, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    }
};

template <>
struct JsonDecode<int>
{
    static int decode(const QJsonValue &v, const QString &path)
    {
        return int(decodeJsonInteger(v, path, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
};

template <>
struct JsonDecode<QJsonValue>
{
    static QJsonValue decode(const QJsonValue &v, const QString &) { return v; }
};

template <>
struct JsonDecode<QJsonObject>
{
    static QJsonObject decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isObject())
            throwJsonType(path, "object", v);
        return v.toObject();
    }
};

template <>
struct JsonDecode<QJsonArray>
{
    static QJsonArray decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isArray())
            throwJsonType(path, "array", v);
        return v.toArray();
    }
};

template <>
struct JsonDecode<JsonReader>
{
    static JsonReader decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isObject())
            throwJsonType(path, "object", v);
        return JsonReader(v.toObject(), path);
    }
};

template <JsonRecord T>
struct JsonDecode<T>
{
    static T decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isObject())
            throwJsonType(path, "object", v);
        return T::fromJson(JsonReader(v.toObject(), path));
    }
};

template <class T>
struct JsonDecode<QList<T>>
{
    static QList<T> decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isArray())
            throwJsonType(path, "array", v);
        const QJsonArray array = v.toArray();
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            try {
                out.append(JsonDecode<T>::decode(array.at(i), QString()));
            } catch (const DecodingError &error) {
                rethrowUnder(error, path + u'[' + QString::number(i) + u']');
            }
        }
        return out;
    }
};

// Decodes a whole reply body as one record (or list of records).
template <class T>
T decodeJson(const QByteArray &bytes)
{
    return JsonDecode<T>::decode(JsonReader::parseValue(bytes), QString());
}
