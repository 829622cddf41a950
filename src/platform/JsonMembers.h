#pragma once

#include "platform/JsonReader.h"

#include <QLatin1StringView>
#include <concepts>
#include <tuple>
#include <type_traits>
#include <utility>

// How a C++ value is written as JSON: the mirror of JsonDecode for the types
// records hold. Records with `QJsonObject toJson() const` and lists of
// anything writable work through the generic forms.
template <class T>
struct JsonEncode;

template <class T>
concept JsonWritable = requires(const T &value) {
    { value.toJson() } -> std::convertible_to<QJsonObject>;
};

// Scalars and JSON values are written as they are.
template <class T>
struct JsonEncodeAsIs
{
    static QJsonValue encode(const T &value) { return QJsonValue(value); }
};

template <>
struct JsonEncode<QString> : JsonEncodeAsIs<QString>
{
};
template <>
struct JsonEncode<bool> : JsonEncodeAsIs<bool>
{
};
template <>
struct JsonEncode<double> : JsonEncodeAsIs<double>
{
};
template <>
struct JsonEncode<qint64> : JsonEncodeAsIs<qint64>
{
};
template <>
struct JsonEncode<int> : JsonEncodeAsIs<int>
{
};
template <>
struct JsonEncode<QJsonValue> : JsonEncodeAsIs<QJsonValue>
{
};
template <>
struct JsonEncode<QJsonObject> : JsonEncodeAsIs<QJsonObject>
{
};
template <>
struct JsonEncode<QJsonArray> : JsonEncodeAsIs<QJsonArray>
{
};

template <JsonWritable T>
struct JsonEncode<T>
{
    static QJsonValue encode(const T &value) { return value.toJson(); }
};

template <class T>
struct JsonEncode<QList<T>>
{
    static QJsonValue encode(const QList<T> &list)
    {
        QJsonArray array;
        for (const T &element : list)
            array.append(JsonEncode<T>::encode(element));
        return array;
    }
};

// One list of a record's members serves both directions, so the member names,
// which members may be absent and how absence is written cannot drift apart
// between decoding and encoding:
//
//     constexpr auto toolMembers = std::tuple{
//         requiredMember("id", &Tool::id),
//         optionalMember("result", &Tool::result),
//     };
//     Tool Tool::fromJson(const JsonReader &json) { return decodeMembers<Tool>(json, toolMembers); }
//     QJsonObject Tool::toJson() const { return encodeMembers(*this, toolMembers); }
//
// Members decode in list order, so the first one that fails names the error.
// Each kind reads as the JsonReader call of the same name:
//   required   must be present and not null; always written.
//   optional   missing and null read as absent (an std::optional or anything
//              that reads like one); absent is left out, never written as null.
//   defaulted  missing and null keep the value the record starts with; always
//              written.
//   lenient    as optional, and a value that does not decode reads as absent.
enum class JsonPresence { required, optional, defaulted, lenient };

// The value inside an optional-like member: std::optional<T> and the like.
template <class Field>
using JsonOptionalValue = std::remove_cvref_t<decltype(*std::declval<const Field &>())>;

template <JsonPresence Presence, class Record, class Field>
struct JsonMember
{
    const char *key;
    Field Record::*field;

    void decodeInto(const JsonReader &json, Record &record) const
    {
        if constexpr (Presence == JsonPresence::required) {
            record.*field = json.required<Field>(key);
        } else if constexpr (Presence == JsonPresence::optional) {
            record.*field = json.optional<JsonOptionalValue<Field>>(key);
        } else if constexpr (Presence == JsonPresence::lenient) {
            record.*field = json.lenient<JsonOptionalValue<Field>>(key);
        } else {
            if (auto value = json.optional<Field>(key))
                record.*field = std::move(*value);
        }
    }

    void encodeInto(const Record &record, QJsonObject &object) const
    {
        const Field &value = record.*field;
        if constexpr (Presence == JsonPresence::optional || Presence == JsonPresence::lenient) {
            if (value)
                object.insert(QLatin1StringView(key), JsonEncode<JsonOptionalValue<Field>>::encode(*value));
        } else {
            object.insert(QLatin1StringView(key), JsonEncode<Field>::encode(value));
        }
    }
};

template <class Record, class Field>
constexpr JsonMember<JsonPresence::required, Record, Field> requiredMember(const char *key,
                                                                           Field Record::*field)
{
    return {key, field};
}

template <class Record, class Field>
constexpr JsonMember<JsonPresence::optional, Record, Field> optionalMember(const char *key,
                                                                           Field Record::*field)
{
    return {key, field};
}

template <class Record, class Field>
constexpr JsonMember<JsonPresence::defaulted, Record, Field> defaultedMember(const char *key,
                                                                             Field Record::*field)
{
    return {key, field};
}

template <class Record, class Field>
constexpr JsonMember<JsonPresence::lenient, Record, Field> lenientMember(const char *key,
                                                                         Field Record::*field)
{
    return {key, field};
}

// A record read member by member from `json`; it starts default-constructed.
template <class Record, class... Members>
Record decodeMembers(const JsonReader &json, const std::tuple<Members...> &members)
{
    Record record;
    std::apply([&](const Members &...member) { (member.decodeInto(json, record), ...); }, members);
    return record;
}

template <class Record, class... Members>
QJsonObject encodeMembers(const Record &record, const std::tuple<Members...> &members)
{
    QJsonObject object;
    std::apply([&](const Members &...member) { (member.encodeInto(record, object), ...); }, members);
    return object;
}
