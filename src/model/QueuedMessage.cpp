/*
 * Decodes one queued message from the host's JSON; every member except error is read as required,
 * including the attachment list.
 */
#include "model/QueuedMessage.h"

#include "platform/JsonReader.h"

QueuedMessage QueuedMessage::fromJson(const JsonReader &json)
{
    QueuedMessage m;
    m.id = json.required<QString>("id");
    m.prompt = json.required<QString>("prompt");
    m.display = json.required<QString>("display");
    m.state = json.required<QString>("state");
    m.queuedAt = json.required<QString>("queuedAt");
    m.attachments = json.required<QList<QString>>("attachments");
    m.error = json.optional<QString>("error");
    return m;
}
