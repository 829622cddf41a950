#pragma once

#include "platform/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <optional>

// Member access for the large records (transcripts), where a decoded reply
// holds hundreds of thousands of members. Errors name only the member; each
// enclosing record prefixes its own part of the path while the error passes
// through, so no path text is built for members that decode.
namespace members {

[[noreturn]] void missing(const char *key);
[[noreturn]] void wrongType(const char *key, const char *expected, const QJsonValue &value);
QString indexed(const char *key, qsizetype index);

inline QJsonValue get(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1StringView(key));
}

// The JSON type of a plain member (a string or a bool): how to test for it,
// take it, and name it in an error.
template <class T> struct Plain;

template <> struct Plain<QString>
{
    static constexpr const char *name = "string";
    static bool holds(const QJsonValue &v) { return v.isString(); }
    static QString take(const QJsonValue &v) { return v.toString(); }
};

template <> struct Plain<bool>
{
    static constexpr const char *name = "bool";
    static bool holds(const QJsonValue &v) { return v.isBool(); }
    static bool take(const QJsonValue &v) { return v.toBool(); }
};

template <class T> T requiredPlain(const QJsonObject &object, const char *key)
{
    const QJsonValue v = get(object, key);
    if (Plain<T>::holds(v))
        return Plain<T>::take(v);
    if (v.isUndefined())
        missing(key);
    wrongType(key, Plain<T>::name, v);
}

// Missing or null: no value.
template <class T> std::optional<T> optionalPlain(const QJsonObject &object, const char *key)
{
    const QJsonValue v = get(object, key);
    if (Plain<T>::holds(v))
        return Plain<T>::take(v);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    wrongType(key, Plain<T>::name, v);
}

inline QString string(const QJsonObject &object, const char *key)
{
    return requiredPlain<QString>(object, key);
}

inline std::optional<QString> optionalString(const QJsonObject &object, const char *key)
{
    return optionalPlain<QString>(object, key);
}

inline bool boolean(const QJsonObject &object, const char *key)
{
    return requiredPlain<bool>(object, key);
}

inline std::optional<bool> optionalBoolean(const QJsonObject &object, const char *key)
{
    return optionalPlain<bool>(object, key);
}

qint64 integerValue(const QJsonValue &v, const char *key);

inline qint64 integer(const QJsonObject &object, const char *key)
{
    const QJsonValue v = get(object, key);
    if (v.isUndefined())
        missing(key);
    return integerValue(v, key);
}

inline std::optional<qint64> optionalInteger(const QJsonObject &object, const char *key)
{
    const QJsonValue v = get(object, key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return integerValue(v, key);
}

inline QJsonObject object(const QJsonValue &v, const char *key)
{
    if (!v.isObject())
        wrongType(key, "object", v);
    return v.toObject();
}

// A nested record under `key`, decoded by `decode(const QJsonObject &)`.
template <class Decode>
auto record(const QJsonObject &parent, const char *key, Decode decode)
{
    const QJsonValue v = get(parent, key);
    if (v.isUndefined())
        missing(key);
    const QJsonObject o = object(v, key);
    try {
        return decode(o);
    } catch (const DecodingError &error) {
        ::rethrowUnder(error, QString::fromLatin1(key));
    }
}

template <class Decode>
auto optionalRecord(const QJsonObject &parent, const char *key, Decode decode) -> std::optional<decltype(decode(parent))>
{
    const QJsonValue v = get(parent, key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const QJsonObject o = object(v, key);
    try {
        return decode(o);
    } catch (const DecodingError &error) {
        ::rethrowUnder(error, QString::fromLatin1(key));
    }
}

// A list of records under a present array value.
template <class Decode>
auto recordsOf(const QJsonValue &v, const char *key, Decode decode) -> QList<decltype(decode(QJsonObject()))>
{
    if (!v.isArray())
        wrongType(key, "array", v);
    const QJsonArray array = v.toArray();
    QList<decltype(decode(QJsonObject()))> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isObject())
            throwJsonType(indexed(key, i), "object", element);
        try {
            out.append(decode(element.toObject()));
        } catch (const DecodingError &error) {
            ::rethrowUnder(error, indexed(key, i));
        }
    }
    return out;
}

template <class Decode>
auto records(const QJsonObject &parent, const char *key, Decode decode)
{
    const QJsonValue v = get(parent, key);
    if (v.isUndefined())
        missing(key);
    return recordsOf(v, key, decode);
}

template <class Decode>
auto optionalRecords(const QJsonObject &parent, const char *key, Decode decode)
    -> std::optional<decltype(recordsOf(QJsonValue(), key, decode))>
{
    const QJsonValue v = get(parent, key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return recordsOf(v, key, decode);
}

QStringList stringsOf(const QJsonValue &v, const char *key);

inline std::optional<QStringList> optionalStrings(const QJsonObject &parent, const char *key)
{
    const QJsonValue v = get(parent, key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return stringsOf(v, key);
}

// `T::decode` over the object a reader holds; an error gets the reader's
// path put before its member path.
template <class T> T decodeUnderReader(const JsonReader &json)
{
    try {
        return T::decode(json.object());
    } catch (const DecodingError &error) {
        if (json.path().isEmpty())
            throw;
        ::rethrowUnder(error, json.path());
    }
}

// Writing: absent optionals are left out, never written as null.
template <class T>
void put(QJsonObject &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object.insert(QLatin1StringView(key), *value);
}

inline void putStrings(QJsonObject &object, const char *key, const std::optional<QStringList> &value)
{
    if (value)
        object.insert(QLatin1StringView(key), QJsonArray::fromStringList(*value));
}

template <class T>
QJsonArray arrayOf(const QList<T> &list)
{
    QJsonArray array;
    for (const T &element : list)
        array.append(element.toJson());
    return array;
}

template <class T>
void putRecords(QJsonObject &object, const char *key, const std::optional<QList<T>> &value)
{
    if (value)
        object.insert(QLatin1StringView(key), arrayOf(*value));
}

template <class Optional>
void putRecord(QJsonObject &object, const char *key, const Optional &value)
{
    if (value)
        object.insert(QLatin1StringView(key), value->toJson());
}

} // namespace members
