/*
 * Decodes the host's replies about API model services, built on JsonReader's required, optional
 * and defaulted lookups. ModelServiceListing reads its lists of presets and services through the
 * element types' own fromJson, and the add reply does the same for its single service.
 * ModelServicePreset and ModelService also answer which endpoints and model names they offer.
 */
#include "model/ModelService.h"

#include "platform/JsonReader.h"

ModelServicePreset ModelServicePreset::fromJson(const JsonReader &json)
{
    ModelServicePreset preset;
    preset.id = json.required<QString>("id");
    preset.name = json.required<QString>("name");
    preset.region = json.required<QString>("region");
    preset.note = json.required<QString>("note");
    preset.anthropic = json.optional<QString>("anthropic");
    preset.openai = json.optional<QString>("openai");
    preset.balance = json.optional<QString>("balance");
    preset.keyless = json.optional<bool>("keyless");
    preset.billing = json.optional<QString>("billing");
    return preset;
}

// Yields an empty list when the preset has neither endpoint.
QStringList ModelServicePreset::standards() const
{
    QStringList out;
    if (anthropic)
        out.append(QStringLiteral("anthropic"));
    if (openai)
        out.append(QStringLiteral("openai"));
    return out;
}

// Any text other than exactly "anthropic", including an empty or misspelt one, selects the OpenAI
// endpoint, which may itself be absent.
std::optional<QString> ModelServicePreset::address(const QString &standard) const
{
    return standard == u"anthropic" ? anthropic : openai;
}

ModelService ModelService::fromJson(const JsonReader &json)
{
    ModelService service;
    service.id = json.required<QString>("id");
    service.name = json.required<QString>("name");
    service.preset = json.required<QString>("preset");
    service.presetName = json.required<QString>("presetName");
    service.standard = json.required<QString>("standard");
    service.baseUrl = json.required<QString>("baseUrl");
    service.models = json.required<QList<QString>>("models");
    // Left absent when the member is missing, so known() then lists only the enabled models.
    if (auto available = json.optional<QList<QString>>("available"))
        service.available = QStringList(*available);
    service.disabled = json.required<bool>("disabled");
    service.hasKey = json.required<bool>("hasKey");
    service.balance = json.optional<QString>("balance");
    service.thinking = json.optional<bool>("thinking");
    service.billing = json.optional<QString>("billing");
    return service;
}

// Membership is checked against `first` alone, so repeats in `second` are all appended: first [a,
// b] and second [b, c, c] give [a, b, c, c].
QStringList ModelService::merged(const QStringList &first, const QStringList &second)
{
    QStringList out = first;
    for (const QString &name : second)
        if (!first.contains(name))
            out.append(name);
    return out;
}

ModelServiceListing ModelServiceListing::fromJson(const JsonReader &json)
{
    ModelServiceListing listing;
    listing.presets = json.required<QList<ModelServicePreset>>("presets");
    listing.services = json.required<QList<ModelService>>("services");
    return listing;
}

ModelServiceProbe ModelServiceProbe::fromJson(const JsonReader &json)
{
    ModelServiceProbe probe;
    probe.ok = json.required<bool>("ok");
    // A reply without these members gives an empty model list and `listed` false instead of
    // failing.
    probe.models = json.defaulted<QList<QString>>("models", {});
    probe.listed = json.defaulted<bool>("listed", false);
    probe.reason = json.optional<QString>("reason");
    probe.message = json.optional<QString>("message");
    return probe;
}

ModelServiceAdded ModelServiceAdded::fromJson(const JsonReader &json)
{
    // The added service is nested under the "service" member, not at the top level.
    return {json.required<ModelService>("service")};
}

ModelServiceChanged ModelServiceChanged::fromJson(const JsonReader &json)
{
    return {json.required<bool>("ok")};
}
