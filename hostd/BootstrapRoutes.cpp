#include "HostServer.h"

#include <QJsonArray>
#include <QSysInfo>

void registerBootstrapRoutes(HostServer &server)
{
    server.route("GET", QStringLiteral("bootstrap"), [&server](const HostRequest &, const QStringList &) {
        const QJsonObject demo{
            {QStringLiteral("id"), QStringLiteral("demo")},
            {QStringLiteral("label"), QStringLiteral("Demo")},
            {QStringLiteral("engine"), QStringLiteral("claude")},
            {QStringLiteral("demo"), true},
        };
        return HostResponse::json(QJsonObject{
            {QStringLiteral("protocol"), 2},
            {QStringLiteral("hostName"), QSysInfo::machineHostName()},
            {QStringLiteral("accounts"), QJsonArray{demo}},
            {QStringLiteral("currentAccountId"), QStringLiteral("demo")},
            {QStringLiteral("dataDir"), server.config().dataDir.isEmpty() ? QJsonValue() : QJsonValue(true)},
        });
    });
}
