#pragma once

#include "platform/JsonMembers.h"

#include <QMap>
#include <QSet>

// Objects read as maps from member name to a decoded value; every value
// must decode. Written back as objects of the same members.
template <class T>
struct JsonDecode<QMap<QString, T>>
{
    static QMap<QString, T> decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isObject())
            throwJsonType(path, "object", v);
        const QJsonObject object = v.toObject();
        QMap<QString, T> out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            try {
                out.insert(it.key(), JsonDecode<T>::decode(it.value(), QString()));
            } catch (const DecodingError &error) {
                rethrowUnder(error, path.isEmpty() ? it.key() : path + u'.' + it.key());
            }
        }
        return out;
    }
};

template <class T>
struct JsonEncode<QMap<QString, T>>
{
    static QJsonValue encode(const QMap<QString, T> &map)
    {
        QJsonObject object;
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), JsonEncode<T>::encode(it.value()));
        return object;
    }
};

// Arrays read as sets: repeated elements collapse.
template <class T>
struct JsonDecode<QSet<T>>
{
    static QSet<T> decode(const QJsonValue &v, const QString &path)
    {
        const QList<T> list = JsonDecode<QList<T>>::decode(v, path);
        return QSet<T>(list.begin(), list.end());
    }
};
