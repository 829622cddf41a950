#include "EventStreamControl.h"
#include "HostServer.h"
#include "Routes.h"

#include <QJsonObject>

// Test-only control of the job event streams (with the host's test hooks):
// POST "event-streams" {"action": "close" | "silence" (with "ms") | "missing"
// (with "missing": bool) | "reset"}; GET "event-streams" tells how many
// streams were opened and where the last one asked to resume.
void registerEventStreamTestRoutes(HostServer &server, HostState &)
{
    if (!server.config().testHooks)
        return;
    server.route("POST", QStringLiteral("event-streams"),
                 [](const HostRequest &request, const QStringList &) {
                     const QJsonObject body = request.jsonBody().value_or(QJsonObject());
                     const QString action = body.value(QStringLiteral("action")).toString();
                     if (action == u"close")
                         EventStreamControl::closeAll();
                     else if (action == u"silence")
                         EventStreamControl::setSilentForMs(body.value(QStringLiteral("ms")).toInt());
                     else if (action == u"missing")
                         EventStreamControl::setMissing(body.value(QStringLiteral("missing")).toBool(true));
                     else if (action == u"reset")
                         EventStreamControl::reset();
                     else
                         return HostResponse::error(400, QStringLiteral("unknown action"));
                     return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                 });
    server.route("GET", QStringLiteral("event-streams"), [](const HostRequest &, const QStringList &) {
        const EventStreamControl::Opened opened = EventStreamControl::opened();
        return HostResponse::json(QJsonObject{{QStringLiteral("opened"), opened.count},
                                              {QStringLiteral("replyId"), opened.replyId},
                                              {QStringLiteral("offset"), opened.offset}});
    });
}
