#pragma once

#include "host-client/HostClient.h"
#include "host-service/detail/LocalHostFacts.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// Small pieces of the requests that the local host service makes.

// A reply that may be JSON null: none for null, the record otherwise. A body
// that is not JSON or not the record fails like any undecodable reply.
template <class T> std::optional<T> decodeOptional(const QByteArray &body)
{
    if (isJsonNull(body))
        return std::nullopt;
    return HostClient::decodeReply<T>(body);
}

// A request with a JSON body. Built outside the coroutines, like the
// helpers below: braced lists inside a coroutine body trip the compiler.
inline HostRequestOptions jsonOptions(const char *method, QJsonObject body)
{
    HostRequestOptions options;
    options.method = QString::fromLatin1(method);
    options.json = std::move(body);
    return options;
}

inline QJsonObject actionBody(const char *action)
{
    return QJsonObject{{QStringLiteral("action"), QString::fromLatin1(action)}};
}

inline Query singleQuery(const char *name, const QString &value)
{
    return Query{QueryItem{QString::fromLatin1(name), value}};
}
