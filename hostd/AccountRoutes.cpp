#include "AccountRoutes.h"

#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QJsonArray>

namespace {
QJsonObject apiModelService(const QString &id, const QString &name, const QString &preset,
                            const QString &presetName, const QStringList &models, bool disabled,
                            const QString &billing)
{
    QJsonObject service{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("preset"), preset},
        {QStringLiteral("presetName"), presetName},
        {QStringLiteral("standard"), QStringLiteral("openai")},
        {QStringLiteral("models"), QJsonArray::fromStringList(models)},
    };
    if (disabled)
        service.insert(QStringLiteral("disabled"), true);
    if (!billing.isEmpty())
        service.insert(QStringLiteral("billing"), billing);
    return service;
}
} // namespace

std::optional<QJsonObject> apiModelsAccount()
{
    if (qEnvironmentVariable("VIRUREVOR_HOST_API_SERVICES") != u"1")
        return std::nullopt;
    const QJsonArray services{
        apiModelService(QStringLiteral("ds"), QStringLiteral("DeepSeek"), QStringLiteral("deepseek"),
                        QStringLiteral("DeepSeek"),
                        {QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner")}, false,
                        QString()),
        apiModelService(QStringLiteral("kimi"), QStringLiteral("Kimi"), QStringLiteral("kimi"),
                        QStringLiteral("Kimi"), {QStringLiteral("kimi-k2")}, true, QStringLiteral("plan")),
        apiModelService(QStringLiteral("or"), QStringLiteral("OpenRouter"), QStringLiteral("openrouter"),
                        QStringLiteral("OpenRouter"), {QStringLiteral("qwen3-coder")}, false,
                        QStringLiteral("plan")),
    };
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("api")},
        {QStringLiteral("label"), QStringLiteral("API 模型")},
        {QStringLiteral("configDir"), QStringLiteral("~/.demo/api")},
        {QStringLiteral("demo"), false},
        {QStringLiteral("signedIn"), true},
        {QStringLiteral("api"), QJsonObject{{QStringLiteral("service"), QStringLiteral("pool")},
                                            {QStringLiteral("preset"), QStringLiteral("pool")},
                                            {QStringLiteral("presetName"), QStringLiteral("API 模型")},
                                            {QStringLiteral("standard"), QStringLiteral("openai")},
                                            {QStringLiteral("models"), QJsonArray{}},
                                            {QStringLiteral("services"), services}}},
    };
}

// This computer's CLI accounts, API services, usage and sign-in.
void registerAccountRoutes(HostServer &server, HostState &state)
{
    Q_UNUSED(server);
    Q_UNUSED(state);
}
