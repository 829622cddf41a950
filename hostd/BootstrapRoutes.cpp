#include "AccountRoutes.h"
#include "HostServer.h"
#include "HostState.h"
#include "LibraryRoutes.h"
#include "LocalAccountRoutes.h"
#include "Routes.h"
#include "SealedRoutes.h"

#include <QJsonArray>
#include <QSysInfo>
#include <QTimeZone>

namespace {
QJsonObject account(const QString &id, const QString &label, bool disabled)
{
    QJsonObject out{
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), label},
        {QStringLiteral("engine"), QStringLiteral("claude")},
        {QStringLiteral("configDir"), QStringLiteral("~/.demo/") + id},
        // The demo engine runs these accounts; they are offered like any
        // signed-in account so that a first run can start a conversation.
        {QStringLiteral("demo"), false},
        {QStringLiteral("signedIn"), true},
        {QStringLiteral("planName"), QStringLiteral("Demo")},
    };
    if (disabled)
        out.insert(QStringLiteral("disabled"), true);
    return out;
}

// The signed-in accounts the host offers, the first one current: "demo",
// or those named in VIRUREVOR_HOST_ACCOUNTS (comma-separated), so that tests
// can choose another account of the same host.
QStringList offeredAccounts()
{
    QStringList ids;
    for (const QString &listed : qEnvironmentVariable("VIRUREVOR_HOST_ACCOUNTS").split(u',')) {
        const QString id = listed.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids.isEmpty() ? QStringList{QStringLiteral("demo")} : ids;
}

QString labelOf(const QString &id)
{
    return id == u"demo" ? QStringLiteral("Demo") : id;
}

HostResponse usage(const QString &accountId)
{
    if (!offeredAccounts().contains(accountId) && accountId != u"demo-off")
        return HostResponse::error(404, QStringLiteral("没有这个账号"));
    return HostResponse::json(QJsonObject{
        {QStringLiteral("plan"), QStringLiteral("demo")},
        {QStringLiteral("windows"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("five_hour")}, {QStringLiteral("usedPercent"), 12.5}},
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("seven_day")}, {QStringLiteral("usedPercent"), 3.0}}}},
        {QStringLiteral("checkedAt"), HostState::nowText()},
        {QStringLiteral("status"), QStringLiteral("ok")},
    });
}
} // namespace

void registerBootstrapRoutes(HostServer &server, HostState &)
{
    server.route("GET", QStringLiteral("bootstrap"), [&server](const HostRequest &request, const QStringList &) {
        if (request.param(QStringLiteral("usage")) == u"1")
            return usage(request.param(QStringLiteral("account")).value_or(QString()));
        const QStringList offered = offeredAccounts();
        QJsonArray accounts;
        for (const QString &id : offered)
            accounts.append(account(id, labelOf(id), false));
        if (request.param(QStringLiteral("includeDisabled")) == u"1")
            accounts.append(account(QStringLiteral("demo-off"), QStringLiteral("Demo (off)"), true));
        if (const auto pool = apiModelsAccount())
            accounts.append(*pool);
        // The host keeps every account's avatar (an empty version before
        // any was chosen).
        for (QJsonValueRef entry : accounts) {
            QJsonObject object = entry.toObject();
            object.insert(QStringLiteral("avatar"), accountAvatar(server, object.value(QStringLiteral("id")).toString()));
            entry = object;
        }
        const QJsonObject permissions{
            {QStringLiteral("permissionDefault"), true}, {QStringLiteral("permissionAcceptEdits"), true},
            {QStringLiteral("planMode"), true},          {QStringLiteral("permissionAuto"), false},
            {QStringLiteral("permissionFull"), true},
            // A queued message can be sent at once (interjected or after a stop).
            {QStringLiteral("queueSendNow"), true},
        };
        QJsonObject reply{
            {QStringLiteral("protocol"), 2},
            {QStringLiteral("build"), QStringLiteral("1")},
            {QStringLiteral("hostName"), QSysInfo::machineHostName()},
            {QStringLiteral("accounts"), accounts},
            {QStringLiteral("currentAccountId"), offered.first()},
            // Devices may be asked to sign high-risk allows (see device-key).
            {QStringLiteral("phoneCeiling"), QJsonObject{{QStringLiteral("default"), QStringLiteral("default")},
                                                         {QStringLiteral("widest"), QStringLiteral("acceptEdits")}}},
            {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("claude"), permissions}}},
            {QStringLiteral("claude"), QJsonObject{{QStringLiteral("path"), QStringLiteral("(built-in demo engine)")},
                                                   {QStringLiteral("version"), QStringLiteral("demo")}}},
        };
        // An account not yet signed in can be signed in here, on this
        // computer, through a login job (LocalAccountRoutes.cpp).
        reply.insert(QStringLiteral("remoteLogin"), true);
        // Scheduled tasks are kept and run here (AutomationRoutes.cpp), in
        // this computer's time zone; VIRUREVOR_HOST_NO_SCHEDULES=1 answers
        // as a host without them.
        if (qEnvironmentVariable("VIRUREVOR_HOST_NO_SCHEDULES") != u"1")
            reply.insert(QStringLiteral("schedules"), true);
        reply.insert(QStringLiteral("macTimeZone"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        // The focus inbox (FocusRoutes.cpp): version 2 unless the host is set
        // to answer as an older one, which names no version.
        reply.insert(QStringLiteral("unionFocus"), true);
        if (qEnvironmentVariable("VIRUREVOR_HOST_OLD_INBOX") != u"1")
            reply.insert(QStringLiteral("inboxVersion"), 2);
        // With more than one account the client may choose any of them.
        if (offered.size() > 1)
            reply.insert(QStringLiteral("accountGateway"), true);
        // This computer's added accounts, what was switched off or signed
        // in, and the account capabilities (LocalAccountRoutes.cpp).
        localaccounts::decorateBootstrap(reply, request.param(QStringLiteral("includeDisabled")) == u"1");
        if (const auto lan = sealedLanCandidates())
            reply.insert(QStringLiteral("lan"), *lan);
        return HostResponse::json(reply);
    });
}
