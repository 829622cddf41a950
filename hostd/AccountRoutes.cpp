/*
 * Serves the model-service routes: a fixed list of vendor presets, the services the user added,
 * probes of a key or of a stored service, and the synthetic api account built from those services.
 * registerAccountRoutes creates the single ModelServiceStore and points g_modelServices at it, so
 * it must run before any handler here or apiModelsAccount can use the store. Every read or change
 * of the service array happens under the store's mutex, and each change rewrites the whole file
 * through save.
 */
#include "AccountRoutes.h"

#include "HostServer.h"
#include "HostState.h"
#include "JsonFile.h"
#include "Routes.h"

#include <QDir>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>

namespace {
QString accountKey(const char *name)
{
    // Field names are plain ASCII, so Latin-1 conversion is enough for every JSON key built here.
    return QString::fromLatin1(name);
}

// The vendors this host offers: one billed by use with both standards, one
// billed against a plan, one with a long model list, a keyless one on this
// computer and the custom entry.
QJsonArray accountPresets()
{
    // Each preset carries id, name, region and note; base URLs are added per standard under the
    // keys anthropic and openai, and accountAdd picks between them.
    auto preset = [](const char *id, const char *name, const char *region, const char *note) {
        return QJsonObject{{accountKey("id"), QString::fromUtf8(id)},
                           {accountKey("name"), QString::fromUtf8(name)},
                           {accountKey("region"), QString::fromUtf8(region)},
                           {accountKey("note"), QString::fromUtf8(note)}};
    };
    QJsonObject deepseek = preset("deepseek", "DeepSeek", "cn", "DeepSeek 开放平台的 API Key，按用量计费。");
    deepseek.insert(accountKey("anthropic"), QStringLiteral("https://api.deepseek.com/anthropic"));
    deepseek.insert(accountKey("openai"), QStringLiteral("https://api.deepseek.com/v1"));
    QJsonObject kimi = preset("kimi", "Kimi", "cn", "Kimi 编程套餐的 Key，用套餐额度。");
    kimi.insert(accountKey("anthropic"), QStringLiteral("https://api.kimi.com/coding"));
    // A billing value on a preset is copied onto each service added from it.
    kimi.insert(accountKey("billing"), QStringLiteral("plan"));
    QJsonObject openrouter =
        preset("openrouter", "OpenRouter", "global", "一个 Key 用多家模型，按用量计费。");
    openrouter.insert(accountKey("openai"), QStringLiteral("https://openrouter.ai/api/v1"));
    QJsonObject ollama = preset("ollama", "Ollama", "local", "这台电脑上的 Ollama，不需要 Key。");
    ollama.insert(accountKey("openai"), QStringLiteral("http://127.0.0.1:11434/v1"));
    // keyless lets probe and add accept an empty key while still marking the service as having
    // one.
    ollama.insert(accountKey("keyless"), true);
    // The custom preset has no base URL of its own, so accountAdd takes the URL from the request.
    const QJsonObject custom =
        preset("custom", "自定义", "global", "填写兼容 Anthropic 或 OpenAI 标准的接口地址。");
    return {deepseek, kimi, openrouter, ollama, custom};
}

std::optional<QJsonObject> accountPreset(const QString &id)
{
    // The list is rebuilt on each call and searched linearly; an unknown id gives nothing, which
    // probe and add turn into 400.
    for (const QJsonValue &value : accountPresets())
        if (value.toObject().value(accountKey("id")).toString() == id)
            return value.toObject();
    return std::nullopt;
}

// What the vendor's model list holds, and whether it has one at all.
QPair<QStringList, bool> accountVendorModels(const QString &preset)
{
    // The flag is false for presets without a model list, and a probe then leaves models out of
    // its reply.
    if (preset == u"deepseek")
        return {{QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner")}, true};
    if (preset == u"ollama")
        return {{QStringLiteral("qwen3:8b"), QStringLiteral("llama3.1:8b"), QStringLiteral("gpt-oss:20b")},
                true};
    if (preset == u"openrouter") {
        QStringList models;
        // Builds 85 generated names; i=8 gives vendor-1/model-08, since 8 % 7 is 1 and the number
        // is padded to two digits.
        for (int i = 1; i <= 85; ++i)
            models.append(QStringLiteral("vendor-%1/model-%2").arg(i % 7).arg(i, 2, 10, QLatin1Char('0')));
        return {models, true};
    }
    return {{}, false};
}

// The services the user added, in "model-services.json" of the data folder.
// The host keeps whether a service has a key, never the key itself: a key
// reaches this stand-in only to be checked.
class ModelServiceStore final
{
public:
    explicit ModelServiceStore(const QString &dataDir)
        : m_path(QDir(dataDir).filePath(QStringLiteral("model-services.json")))
    {
        // A stored file that readJsonObject returns always wins. Only when none is returned and
        // the variable is 1 are the three seeded services used, and they are saved at once so that
        // later starts read the file. A stored file with an empty list is never reseeded.
        if (auto stored = readJsonObject(m_path)) {
            m_services = stored->value(accountKey("services")).toArray();
        } else if (qEnvironmentVariable("VIRUREVOR_HOST_API_SERVICES") == u"1") {
            m_services = seeded();
            save();
        }
    }

    // Public so the handlers can lock it around indexOf, m_services and save.
    QMutex mutex;
    QJsonArray m_services;

    qsizetype indexOf(const QString &id) const
    {
        for (qsizetype i = 0; i < m_services.size(); ++i)
            if (m_services.at(i).toObject().value(accountKey("id")).toString() == id)
                return i;
        // Returns -1 when no service has the id; callers hold the mutex.
        return -1;
    }

    QString freshId(const QString &preset) const
    {
        QString id = preset;
        // Appends -2, -3 and so on until the id is unused; with custom and custom-2 taken, the
        // result is custom-3.
        for (int n = 2; indexOf(id) >= 0; ++n)
            id = preset + u'-' + QString::number(n);
        return id;
    }

    // Writes the whole array under services, the same shape the constructor reads back.
    void save() { writeJsonObject(m_path, QJsonObject{{accountKey("services"), m_services}}); }

private:
    static QJsonArray seeded()
    {
        auto service = [](const char *id, const char *name, const char *preset, const QStringList &models,
                          bool disabled, const char *billing) {
            QJsonObject record{{accountKey("id"), QString::fromUtf8(id)},
                               {accountKey("name"), QString::fromUtf8(name)},
                               {accountKey("preset"), QString::fromUtf8(preset)},
                               {accountKey("presetName"), QString::fromUtf8(name)},
                               {accountKey("standard"), QStringLiteral("openai")},
                               {accountKey("baseUrl"), QStringLiteral("https://api.example.com/v1")},
                               {accountKey("models"), QJsonArray::fromStringList(models)},
                               {accountKey("disabled"), disabled},
                               {accountKey("hasKey"), true}};
            // An empty billing string has a zero first character, so the field is left out.
            if (*billing)
                record.insert(accountKey("billing"), QString::fromUtf8(billing));
            return record;
        };
        return {service("ds", "DeepSeek", "deepseek",
                        {QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner")}, false, ""),
                service("kimi", "Kimi", "kimi", {QStringLiteral("kimi-k2")}, true, "plan"),
                service("or", "OpenRouter", "openrouter", {QStringLiteral("qwen3-coder")}, false, "plan")};
    }

    QString m_path;
};

// Null until registerAccountRoutes runs; only apiModelsAccount checks for that.
ModelServiceStore *g_modelServices = nullptr;

QStringList accountStrings(const QJsonValue &value)
{
    QStringList out;
    // A value that is not an array gives an empty list, and non-string elements become empty
    // strings.
    for (const QJsonValue &each : value.toArray())
        out.append(each.toString());
    return out;
}

HostResponse accountProbe(const QJsonObject &body)
{
    // With service, the stored record supplies the preset and no key is checked. Otherwise the
    // named preset must exist, and unless it is keyless, a key containing invalid is answered as
    // an auth failure and an empty key as a missing one, both as ok false with status 200.
    QString preset = body.value(accountKey("preset")).toString();
    if (body.contains(accountKey("service"))) {
        // The lock ends with this block, which is enough because accountVendorModels reads no
        // store state.
        QMutexLocker lock(&g_modelServices->mutex);
        const qsizetype at = g_modelServices->indexOf(body.value(accountKey("service")).toString());
        if (at < 0)
            return HostResponse::error(404, QStringLiteral("没有这项服务"));
        preset = g_modelServices->m_services.at(at).toObject().value(accountKey("preset")).toString();
    } else {
        const auto known = accountPreset(preset);
        if (!known)
            return HostResponse::error(400, QStringLiteral("没有这家厂商"));
        const QString key = body.value(accountKey("apiKey")).toString();
        const bool keyless = known->value(accountKey("keyless")).toBool();
        if (!keyless && key.contains(QStringLiteral("invalid")))
            return HostResponse::json(
                QJsonObject{{accountKey("ok"), false},
                            {accountKey("reason"), QStringLiteral("auth")},
                            {accountKey("message"), QStringLiteral("这家没有接受这个 Key")}});
        if (!keyless && key.isEmpty())
            return HostResponse::json(
                QJsonObject{{accountKey("ok"), false}, {accountKey("reason"), QStringLiteral("key")}});
    }
    // A service whose preset has no model list probes as ok, with listed false and no models.
    const auto [models, listed] = accountVendorModels(preset);
    QJsonObject reply{{accountKey("ok"), true}, {accountKey("listed"), listed}};
    if (listed)
        reply.insert(accountKey("models"), QJsonArray::fromStringList(models));
    return HostResponse::json(reply);
}

HostResponse accountAdd(const QJsonObject &body)
{
    const QString presetId = body.value(accountKey("preset")).toString();
    const auto preset = accountPreset(presetId);
    if (!preset)
        return HostResponse::error(400, QStringLiteral("没有这家厂商"));
    // Checks run in the order preset, consent, key, models, base URL, and the first one that fails
    // answers 400 before the store is touched.
    if (!body.value(accountKey("consent")).toBool())
        return HostResponse::error(400, QStringLiteral("需要先同意把内容发给这家"));
    const bool keyless = preset->value(accountKey("keyless")).toBool();
    const QString key = body.value(accountKey("apiKey")).toString();
    if (!keyless && key.isEmpty())
        return HostResponse::error(400, QStringLiteral("缺少 API Key"));
    const QStringList models = accountStrings(body.value(accountKey("models")));
    if (models.isEmpty())
        return HostResponse::error(400, QStringLiteral("至少启用一个模型。"));
    const QString standard = body.value(accountKey("standard")).toString();
    // Any standard other than anthropic, including a missing one, selects the openai URL; a preset
    // with no URL for the chosen standard then fails with a missing address.
    QString baseUrl =
        preset->value(standard == u"anthropic" ? accountKey("anthropic") : accountKey("openai")).toString();
    // For the custom preset the request's baseUrl is used, whatever the standard.
    if (presetId == u"custom")
        baseUrl = body.value(accountKey("baseUrl")).toString();
    if (baseUrl.isEmpty())
        return HostResponse::error(400, QStringLiteral("缺少接口地址"));
    const QString presetName = preset->value(accountKey("name")).toString();
    // freshId and append run under one lock, so two concurrent adds of the same preset cannot get
    // the same id.
    QMutexLocker lock(&g_modelServices->mutex);
    // A missing or non-string name falls back to the preset name, and thinking is true for one
    // preset id only.
    QJsonObject service{{accountKey("id"), g_modelServices->freshId(presetId)},
                        {accountKey("name"), body.value(accountKey("name")).toString(presetName)},
                        {accountKey("preset"), presetId},
                        {accountKey("presetName"), presetName},
                        {accountKey("standard"), standard},
                        {accountKey("baseUrl"), baseUrl},
                        {accountKey("models"), QJsonArray::fromStringList(models)},
                        {accountKey("available"), body.value(accountKey("available")).toArray()},
                        {accountKey("disabled"), false},
                        {accountKey("hasKey"), keyless || !key.isEmpty()},
                        {accountKey("thinking"), presetId == u"deepseek"}};
    if (preset->contains(accountKey("billing")))
        service.insert(accountKey("billing"), preset->value(accountKey("billing")));
    g_modelServices->m_services.append(service);
    g_modelServices->save();
    return HostResponse::json(QJsonObject{{accountKey("service"), service}});
}

HostResponse accountChange(const QString &id, const QJsonObject &body)
{
    // Only the fields present in the body change; preset, standard and baseUrl cannot be changed
    // here.
    QMutexLocker lock(&g_modelServices->mutex);
    const qsizetype at = g_modelServices->indexOf(id);
    if (at < 0)
        return HostResponse::error(404, QStringLiteral("没有这项服务"));
    QJsonObject service = g_modelServices->m_services.at(at).toObject();
    if (body.contains(accountKey("disabled")))
        service.insert(accountKey("disabled"), body.value(accountKey("disabled")).toBool());
    if (body.contains(accountKey("name")))
        service.insert(accountKey("name"), body.value(accountKey("name")).toString());
    if (body.contains(accountKey("models")))
        service.insert(accountKey("models"), body.value(accountKey("models")).toArray());
    if (body.contains(accountKey("available")))
        service.insert(accountKey("available"), body.value(accountKey("available")).toArray());
    // A non-empty apiKey marks the service as having a key; an empty or missing one never clears
    // hasKey.
    if (!body.value(accountKey("apiKey")).toString().isEmpty())
        service.insert(accountKey("hasKey"), true);
    // at returns a copy, so the edited record is written back by index before saving.
    g_modelServices->m_services[at] = service;
    g_modelServices->save();
    return HostResponse::json(QJsonObject{{accountKey("ok"), true}});
}
} // namespace

std::optional<QJsonObject> apiModelsAccount()
{
    // Gives nothing before registerAccountRoutes has run or while no service is stored.
    if (!g_modelServices)
        return std::nullopt;
    QMutexLocker lock(&g_modelServices->mutex);
    if (g_modelServices->m_services.isEmpty())
        return std::nullopt;
    // The pool lists each service as the account chooser reads it.
    QJsonArray services;
    for (const QJsonValue &value : g_modelServices->m_services) {
        const QJsonObject stored = value.toObject();
        QJsonObject entry;
        // Only these fields are copied, and only when present, so baseUrl, available, hasKey and
        // thinking stay out of the pool.
        for (const char *field : {"id", "name", "preset", "presetName", "standard", "models", "billing"})
            if (stored.contains(accountKey(field)))
                entry.insert(accountKey(field), stored.value(accountKey(field)));
        // disabled is written only when true, so an enabled service carries no disabled field.
        if (stored.value(accountKey("disabled")).toBool())
            entry.insert(accountKey("disabled"), true);
        services.append(entry);
    }
    // The outer account is fixed: its api block names the pool with an empty models list, and the
    // per-service lists sit under services.
    return QJsonObject{
        {accountKey("id"), QStringLiteral("api")},
        {accountKey("label"), QStringLiteral("API 模型")},
        {accountKey("configDir"), QStringLiteral("~/.demo/api")},
        {accountKey("demo"), false},
        {accountKey("signedIn"), true},
        {accountKey("api"), QJsonObject{{accountKey("service"), QStringLiteral("pool")},
                                        {accountKey("preset"), QStringLiteral("pool")},
                                        {accountKey("presetName"), QStringLiteral("API 模型")},
                                        {accountKey("standard"), QStringLiteral("openai")},
                                        {accountKey("models"), QJsonArray{}},
                                        {accountKey("services"), services}}},
    };
}

// The API model services of this host: the vendors it offers, the services
// the user added with their keys, probes of a key and of a stored service.
void registerAccountRoutes(HostServer &server, HostState &state)
{
    // One store for the life of the process, as the host state itself.
    static ModelServiceStore store(state.dataDir());
    // The static store is built on the first call, reading the file once; any later call points at
    // the same store.
    g_modelServices = &store;

    server.route("GET", QStringLiteral("model-services"), [](const HostRequest &, const QStringList &) {
        QMutexLocker lock(&g_modelServices->mutex);
        // Stored services are returned as kept, with hasKey but no key.
        return HostResponse::json(QJsonObject{{accountKey("presets"), accountPresets()},
                                              {accountKey("services"), g_modelServices->m_services}});
    });
    server.route("POST", QStringLiteral("model-services/probe"),
                 [](const HostRequest &request, const QStringList &) {
                     // When jsonBody yields no object the body is empty, so the preset lookup
                     // fails with 400.
                     return accountProbe(request.jsonBody().value_or(QJsonObject()));
                 });
    server.route("POST", QStringLiteral("model-services"),
                 [](const HostRequest &request, const QStringList &) {
                     return accountAdd(request.jsonBody().value_or(QJsonObject()));
                 });
    server.route("PATCH", QStringLiteral("model-services/:id"),
                 [](const HostRequest &request, const QStringList &captures) {
                     // The first capture is the :id segment, or an empty string if there is none.
                     return accountChange(captures.value(0), request.jsonBody().value_or(QJsonObject()));
                 });
    server.route("DELETE", QStringLiteral("model-services/:id"),
                 [](const HostRequest &, const QStringList &captures) {
                     QMutexLocker lock(&g_modelServices->mutex);
                     const qsizetype at = g_modelServices->indexOf(captures.value(0));
                     if (at < 0)
                         return HostResponse::error(404, QStringLiteral("没有这项服务"));
                     g_modelServices->m_services.removeAt(at);
                     g_modelServices->save();
                     return HostResponse::json(QJsonObject{{accountKey("ok"), true}});
                 });
}
