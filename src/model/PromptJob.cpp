/*
 * Serializes a prompt job into the JSON body posted to the host: kind, account, prompt and request
 * ID are always present, and each optional member is added only when it is set.
 */
#include "model/PromptJob.h"

#include <QJsonArray>

QJsonObject PromptJob::toJson() const
{
    QJsonObject body{{QStringLiteral("kind"), QStringLiteral("prompt")},
                     {QStringLiteral("accountId"), accountId},
                     {QStringLiteral("prompt"), prompt},
                     {QStringLiteral("requestId"), requestId}};
    if (sessionId)
        body.insert(QStringLiteral("sessionId"), *sessionId);
    if (cwd)
        body.insert(QStringLiteral("cwd"), *cwd);
    if (permissionMode)
        body.insert(QStringLiteral("permissionMode"), *permissionMode);
    // An empty list is left out rather than sent as an empty array.
    if (!attachments.isEmpty())
        body.insert(QStringLiteral("attachments"), QJsonArray::fromStringList(attachments));
    // The live desktop target is two members together; a job without liveDesktop sends neither, so
    // the host sees no liveTarget key at all.
    if (liveDesktop) {
        body.insert(QStringLiteral("liveTarget"), QStringLiteral("desktop"));
        body.insert(QStringLiteral("inline"), true);
    }
    if (selection)
        body.insert(QStringLiteral("selection"), selection->toJson());
    if (delivery)
        body.insert(QStringLiteral("delivery"), *delivery);
    return body;
}
