#pragma once

#include "model/FocusInboxItem.h"
#include "platform/JsonReader.h"

#include <QJsonObject>

// A card as the host writes it, for the tests of the inbox's records.
namespace focusitemjson {
// The ten required keys; `extra` (a JSON object text) adds or replaces keys.
inline QJsonObject itemJson(const QByteArray &extra = "{}")
{
    QJsonObject object = JsonReader::parse(R"({
        "id": "item-1", "accountId": "acc-1", "accountLabel": "Work", "engine": "codex",
        "bucket": "needs_you", "reason": "awaiting_reply", "activityAt": "2026-01-02T03:04:05Z",
        "session": {"id": "s-1", "accountId": "acc-1", "title": "T", "preview": "P", "projectKey": "k", "userTurns": 1},
        "followed": false, "resolved": false})")
                             .object();
    const QJsonObject more = JsonReader::parse(extra).object();
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

inline FocusInboxItem item(const QByteArray &extra = "{}")
{
    return FocusInboxItem::fromJson(JsonReader(itemJson(extra)));
}
} // namespace focusitemjson
