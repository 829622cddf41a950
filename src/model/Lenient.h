#pragma once

#include "platform/JsonReader.h"

#include <optional>

// An element that decodes when it can: a value that does not match the
// record reads as no value instead of failing the whole reply.
template <class T>
struct Lenient
{
    std::optional<T> value;
};

template <class T>
struct JsonDecode<Lenient<T>>
{
    static Lenient<T> decode(const QJsonValue &v, const QString &path)
    {
        try {
            return Lenient<T>{JsonDecode<T>::decode(v, path)};
        } catch (const DecodingError &) {
            return Lenient<T>{};
        }
    }
};
