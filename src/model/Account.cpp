/*
 * Decodes account records from host JSON and derives the names, titles, plan and billing texts
 * shown for them. Engine identifiers are looked up in the otherEngines table, and an absent engine
 * or "claude" falls back to Claude's names. For API accounts, apiService picks one entry of
 * api.services, and apiAgentName and apiCurrentLine build on that choice. listed orders accounts
 * by engineRank, which reads the fixed engineOrder list. Every method only reads the decoded
 * fields; the one shared state is the static order list.
 */
#include "model/Account.h"

#include "model/HostInfo.h"
#include "model/detail/Text.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"

#include <algorithm>

namespace {
// Treats a missing engine field exactly like an explicit "claude", so a record without an engine
// is a Claude account everywhere this is used.
bool isClaudeOrAbsent(const std::optional<QString> &engine)
{
    return !engine || *engine == u"claude";
}

// The engines other than Claude with their product and short names.
struct EngineNames
{
    QStringView engine;
    QLatin1StringView product;
    QLatin1StringView shortName;
};

// Matching is exact and case-sensitive. "claude" has no row, so otherEngine returns null for it.
// Product and short name differ only for "cursor" and "copilot".
constexpr EngineNames otherEngines[] = {
    {u"codex", QLatin1StringView("Codex"), QLatin1StringView("Codex")},
    {u"antigravity", QLatin1StringView("Antigravity"), QLatin1StringView("Antigravity")},
    {u"cursor", QLatin1StringView("Cursor Agent"), QLatin1StringView("Cursor")},
    {u"copilot", QLatin1StringView("GitHub Copilot"), QLatin1StringView("Copilot")},
    {u"deepseek", QLatin1StringView("DeepSeek"), QLatin1StringView("DeepSeek")},
    {u"grok", QLatin1StringView("Grok"), QLatin1StringView("Grok")},
};

// The names of `engine` when it is one of the other engines; none for Claude,
// an absent engine and an unknown one, which all go by Claude's names.
const EngineNames *otherEngine(const std::optional<QString> &engine)
{
    if (!engine)
        return nullptr;
    // Linear scan where the first exact match wins; "Codex" with a capital letter finds nothing
    // and falls through to null.
    for (const EngineNames &names : otherEngines) {
        if (*engine == names.engine)
            return &names;
    }
    return nullptr;
}
} // namespace

// Example: absent or "claude" gives "Claude Code", "cursor" gives "Cursor Agent", and an unlisted
// value such as "foo" gives plain "Claude" rather than "Claude Code".
QString AgentNames::product(const std::optional<QString> &engine)
{
    if (isClaudeOrAbsent(engine))
        return QStringLiteral("Claude Code");
    if (const EngineNames *names = otherEngine(engine))
        return names->product;
    return QStringLiteral("Claude");
}

// Needs no isClaudeOrAbsent test: otherEngine already returns null for an absent engine and for
// "claude", so both end on "Claude", as does any unlisted engine.
QString AgentNames::shortName(const std::optional<QString> &engine)
{
    if (const EngineNames *names = otherEngine(engine))
        return names->shortName;
    return QStringLiteral("Claude");
}

// Forwards to modeltext::planLabel; both Account::displayPlan and AccountUsage::displayPlan reach
// it through this function.
QString planLabel(const QString &text)
{
    return modeltext::planLabel(text);
}

Account::Avatar Account::Avatar::fromJson(const JsonReader &json)
{
    return Avatar{json.optional<QString>("preset"), json.required<QString>("version")};
}

Account::Provider Account::Provider::fromJson(const JsonReader &json)
{
    return Provider{json.required<QString>("id"), json.required<QString>("name"), json.optional<QString>("model")};
}

// disabled stays optional; every caller reads it with value_or(false), so a service without the
// key counts as enabled.
Account::API::Service Account::API::Service::fromJson(const JsonReader &json)
{
    Service s;
    s.id = json.required<QString>("id");
    s.name = json.required<QString>("name");
    s.presetName = json.required<QString>("presetName");
    s.standard = json.required<QString>("standard");
    s.preset = json.optional<QString>("preset");
    s.billing = json.optional<QString>("billing");
    s.models = json.required<QList<QString>>("models");
    s.disabled = json.optional<bool>("disabled");
    return s;
}

// services is optional, and callers treat a missing list like an empty one: apiService and
// apiServicesLine return nullopt, and apiBillingLine reports pay as you go.
Account::API Account::API::fromJson(const JsonReader &json)
{
    API a;
    a.service = json.required<QString>("service");
    a.preset = json.required<QString>("preset");
    a.presetName = json.required<QString>("presetName");
    a.standard = json.required<QString>("standard");
    a.models = json.required<QList<QString>>("models");
    a.runner = json.optional<QString>("runner");
    a.services = json.optional<QList<Service>>("services");
    return a;
}

// Either api or provider being present makes isAPIService true; the two are decoded independently,
// so both may be present.
Account Account::fromJson(const JsonReader &json)
{
    Account a;
    a.engine = json.optional<QString>("engine");
    a.avatar = json.optional<Avatar>("avatar");
    a.provider = json.optional<Provider>("provider");
    a.api = json.optional<API>("api");
    a.id = json.required<QString>("id");
    a.label = json.required<QString>("label");
    a.configDir = json.required<QString>("configDir");
    a.demo = json.required<bool>("demo");
    a.signedIn = json.required<bool>("signedIn");
    a.email = json.optional<QString>("email");
    a.subscriptionType = json.optional<QString>("subscriptionType");
    a.planName = json.optional<QString>("planName");
    a.disabled = json.optional<bool>("disabled");
    return a;
}

const QStringList &Account::engineOrder()
{
    // Function-local static, built once on first call. Its size (7) is also the rank given to
    // engines not in the list, which places them after "claude".
    static const QStringList order{QStringLiteral("deepseek"), QStringLiteral("antigravity"), QStringLiteral("codex"),
                                   QStringLiteral("cursor"),   QStringLiteral("copilot"),     QStringLiteral("grok"),
                                   QStringLiteral("claude")};
    return order;
}

QList<Account> Account::listed(const QList<Account> &accounts)
{
    QList<Account> out = accounts;
    // stable_sort keeps the host's order among accounts of equal rank; for example, two Codex
    // accounts keep their relative positions.
    std::stable_sort(out.begin(), out.end(),
                     [](const Account &a, const Account &b) { return a.engineRank() < b.engineRank(); });
    return out;
}

int Account::engineRank() const
{
    // An absent engine is looked up as "claude" and ranks 6; an unknown engine gets indexOf -1,
    // which maps to 7, below every listed one.
    const qsizetype index = engineOrder().indexOf(engine.value_or(QStringLiteral("claude")));
    return index < 0 ? int(engineOrder().size()) : int(index);
}

QString Account::engineName() const
{
    // Any account with an api block is named "API" whatever its engine; a provider-only account
    // still gets the product name.
    return api ? QStringLiteral("API") : AgentNames::product(engine);
}

QString Account::shortEngineName() const
{
    // A Claude API account is named after its service, preset or provider. Passing nullopt makes
    // apiService fall back to the first enabled service.
    if (isAPIService() && isClaudeOrAbsent(engine))
        return apiAgentName(std::nullopt);
    return AgentNames::shortName(engine);
}

std::optional<QString> Account::displayPlan() const
{
    // An explicit planName wins over the subscriptionType code, which is only run through
    // planLabel when no name was sent.
    if (planName)
        return planName;
    if (subscriptionType)
        return planLabel(*subscriptionType);
    return std::nullopt;
}

std::optional<Account::API::Service> Account::apiService(const std::optional<QString> &model) const
{
    // With api present but no services, this returns nullopt, and apiAgentName then uses
    // api->presetName.
    if (!api || !api->services)
        return std::nullopt;
    const QList<API::Service> &services = *api->services;
    if (model) {
        // Example: model "a/x" tries the service with id "a", and takes it even if that service is
        // switched off; if no id matches, the enabled fallback below applies.
        const QStringList pieces = modeltext::splitOnceDroppingEmpty(*model, u'/');
        if (!pieces.isEmpty()) {
            for (const API::Service &service : services) {
                if (service.id == pieces.first())
                    return service;
            }
        }
    }
    // This fallback ignores the model. When every service is switched off, the result is nullopt.
    for (const API::Service &service : services) {
        if (!service.disabled.value_or(false))
            return service;
    }
    return std::nullopt;
}

QString Account::apiAgentName(const std::optional<QString> &model) const
{
    // Preference order: the chosen service's presetName, then the api block's presetName, then the
    // provider name, then the literal "API".
    if (const auto service = apiService(model))
        return service->presetName;
    if (api) {
        // The pooled account's own name comes untranslated from the host.
        if (api->presetName == u"API 模型")
            return L("API 模型");
        return api->presetName;
    }
    if (provider)
        return provider->name;
    return QStringLiteral("API");
}

QString Account::agentName(const std::optional<QString> &model) const
{
    // Same choice as shortEngineName, except that the model is passed on, so the named service
    // follows the model's "/" prefix.
    if (isAPIService() && isClaudeOrAbsent(engine))
        return apiAgentName(model);
    return AgentNames::shortName(engine);
}

std::optional<QString> Account::apiCurrentLine(const std::optional<QString> &model) const
{
    const auto service = apiService(model);
    if (!service)
        return std::nullopt;
    // Example: model "a/x" served by service "a" gives presetName, separator, "x". A model without
    // a second piece uses the service's first model; an empty model list leaves presetName alone.
    QStringList parts{service->presetName};
    const QStringList pieces = model ? modeltext::splitOnceDroppingEmpty(*model, u'/') : QStringList();
    if (pieces.size() == 2)
        parts.append(pieces.at(1));
    else if (!service->models.isEmpty())
        parts.append(service->models.first());
    return parts.join(modeltext::joinSeparator());
}

QString Account::apiTitle() const
{
    // The pooled account is marked by its preset; hosts that mark it by
    // its service are read alike.
    if (api && (api->preset == u"pool" || api->service == u"pool"))
        return label.isEmpty() ? L("API 模型") : Translator::shared().text(label);
    // The base is the api presetName, else the provider name, else the label itself. When the
    // label is empty or equals the base, the label is not appended a second time.
    const QString base = api ? api->presetName : provider ? provider->name : label;
    if (base == label || label.isEmpty())
        return base;
    return base + modeltext::joinSeparator() + label;
}

QString Account::apiBillingLine() const
{
    // Only enabled services are counted (absent disabled counts as enabled), and only a billing
    // value of exactly "plan" counts as plan quota.
    int enabled = 0;
    int plan = 0;
    if (api && api->services) {
        for (const API::Service &service : *api->services) {
            if (service.disabled.value_or(false))
                continue;
            ++enabled;
            if (service.billing == u"plan")
                ++plan;
        }
    }
    // No enabled services, or none on a plan, gives the pay-as-you-go text. All on a plan gives
    // the plan text. A mix gives both, joined with " / ".
    if (enabled == 0 || plan == 0)
        return L("按量计费");
    if (plan == enabled)
        return L("套餐额度");
    return L("套餐额度") + QStringLiteral(" / ") + L("按量计费");
}

std::optional<QString> Account::apiServicesLine() const
{
    if (!api || !api->services)
        return std::nullopt;
    QStringList names;
    for (const API::Service &service : *api->services) {
        if (!service.disabled.value_or(false))
            names.append(service.name);
    }
    if (names.isEmpty())
        return std::nullopt;
    return names.join(modeltext::joinSeparator());
}

QString Account::taggedTitle(const QString &title) const
{
    const QString tag = sourceTag();
    // Example: a CLI account with title "Work" gives "CLI", the separator, then "Work"; a title
    // already starting with "CLI" comes back unchanged.
    if (title.startsWith(tag))
        return title;
    return tag + modeltext::joinSeparator() + title;
}

bool Account::canSignInOnHost(const HostInfo *info) const
{
    // Accounts already signed in, demonstration accounts, API accounts (api or provider present)
    // and DeepSeek are excluded before the host is looked at.
    if (signedIn || demo || isAPIService() || engine == u"deepseek")
        return false;
    // A null info pointer, or a host whose remoteLogin is absent or false, both refuse.
    if (!info || !info->remoteLogin.value_or(false))
        return false;
    // The engine is passed as is, possibly absent, so the host decides which tool a Claude account
    // needs.
    return info->cliInstalled(engine);
}
