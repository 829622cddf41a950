/*
 * Holds the state of the form that adds a model service: chosen preset, standard, key, base URL,
 * name, probe reply, listed and picked models, consent and the busy flag. The expected order is
 * appear to settle a preset, then probeBody once canProbe allows, then applyProbe with the reply
 * to fill the model list, then picks and typed names, then addBody once canAdd allows. Choosing
 * another preset or standard discards the probe and model lists, since they were read for the
 * previous address. The "custom" preset takes a typed base URL and offers both standards.
 */
#include "accounts/core/AddServiceForm.h"

#include "accounts/core/ModelServiceRules.h"
#include "text/Localization.h"

#include <QJsonArray>

namespace {
// Keys below 8 characters (trimmed, as perceivedLength counts) can be neither probed nor added.
// Names above 40 block adding.
constexpr int kAddServiceKeyMinimum = 8;
constexpr int kAddServiceNameMaximum = 40;
} // namespace

AddServiceForm::AddServiceForm(QList<ModelServicePreset> list) : presets(std::move(list)) {}

void AddServiceForm::appear()
{
    // A presetID that still matches a listed preset is kept, so calling appear again keeps the
    // current choice.
    for (const ModelServicePreset &each : presets)
        if (each.id == presetID)
            return;
    // An empty preset list falls back to "custom".
    choosePreset(presets.isEmpty() ? QStringLiteral("custom") : presets.first().id);
}

void AddServiceForm::choosePreset(const QString &id)
{
    presetID = id;
    key.clear();
    // Custom, and presets without standards, default to "anthropic".
    QString next = QStringLiteral("anthropic");
    if (!isCustom())
        if (const ModelServicePreset *chosen = preset(); chosen && !chosen->standards().isEmpty())
            next = chosen->standards().first();
    probe.reset();
    listed.clear();
    picked.clear();
    filter.clear();
    // Consent has to be given again for the new preset.
    consent = false;
    // chooseStandard runs only when the standard changes; the resets it would make were just done
    // above.
    if (next != standard)
        chooseStandard(next);
}

void AddServiceForm::chooseStandard(const QString &value)
{
    standard = value;
    probe.reset();
    listed.clear();
    picked.clear();
    filter.clear();
}

const ModelServicePreset *AddServiceForm::preset() const
{
    for (const ModelServicePreset &each : presets)
        if (each.id == presetID)
            return &each;
    return nullptr;
}

bool AddServiceForm::keyless() const
{
    const ModelServicePreset *chosen = preset();
    return chosen && chosen->isKeyless();
}

QStringList AddServiceForm::standardsOnOffer() const
{
    if (isCustom())
        return {QStringLiteral("anthropic"), QStringLiteral("openai")};
    const ModelServicePreset *chosen = preset();
    return chosen ? chosen->standards() : QStringList();
}

QString AddServiceForm::url() const
{
    if (isCustom())
        return modelservices::trimmed(baseURL);
    const ModelServicePreset *chosen = preset();
    // A preset with no address for the current standard gives an empty URL, which blocks both
    // probing and adding.
    return chosen ? chosen->address(standard).value_or(QString()) : QString();
}

QStringList AddServiceForm::ordered() const
{
    return modelservices::picks::ordered(listed, picked);
}

bool AddServiceForm::canProbe() const
{
    const bool keyReady =
        keyless() || modelservices::perceivedLength(modelservices::trimmed(key)) >= kAddServiceKeyMinimum;
    return keyReady && !url().isEmpty() && !busy;
}

bool AddServiceForm::canAdd() const
{
    // Adding needs at least one ordered pick, consent, a long enough key unless keyless, a URL, a
    // name within the limit, and no request in flight.
    if (ordered().isEmpty() || !consent)
        return false;
    if (!keyless() && modelservices::perceivedLength(modelservices::trimmed(key)) < kAddServiceKeyMinimum)
        return false;
    if (url().isEmpty())
        return false;
    if (modelservices::perceivedLength(name) > kAddServiceNameMaximum)
        return false;
    return !busy;
}

std::optional<QJsonObject> AddServiceForm::probeBody() const
{
    const ModelServicePreset *chosen = preset();
    // When presetID matches no preset there is no body, so neither a probe nor an add can be sent.
    if (!chosen)
        return std::nullopt;
    // A keyless vendor gets an empty key, never one typed for another.
    QJsonObject body{{QStringLiteral("preset"), chosen->id},
                     {QStringLiteral("standard"), standard},
                     {QStringLiteral("apiKey"), keyless() ? QString() : modelservices::trimmed(key)}};
    // Only custom sends a baseUrl; a preset is sent by its ID and standard.
    if (isCustom())
        body.insert(QStringLiteral("baseUrl"), url());
    return body;
}

std::optional<QJsonObject> AddServiceForm::addBody() const
{
    std::optional<QJsonObject> body = probeBody();
    if (!body)
        return std::nullopt;
    // "models" is the picks in the order picks::ordered gives them from the list; "available" is
    // the whole list.
    body->insert(QStringLiteral("models"), QJsonArray::fromStringList(ordered()));
    body->insert(QStringLiteral("available"), QJsonArray::fromStringList(listed));
    body->insert(QStringLiteral("consent"), consent);
    const QString typed = modelservices::trimmed(name);
    // A blank name is left out of the body.
    if (!typed.isEmpty())
        body->insert(QStringLiteral("name"), typed);
    return body;
}

void AddServiceForm::applyProbe(const ModelServiceProbe &reply)
{
    probe = reply;
    // A failed reply is kept for probeFailure, while the lists from before stay as they were.
    if (!reply.ok)
        return;
    listed = reply.models;
    // The first listed model is picked when nothing was, so a successful probe with models leaves
    // at least one pick.
    if (picked.isEmpty() && !listed.isEmpty())
        picked = {listed.first()};
}

void AddServiceForm::addTyped(const QString &typedName)
{
    // A name that typedName rejects changes nothing; an accepted one joins the list when missing
    // and is picked.
    const auto added = modelservices::picks::typedName(typedName);
    if (!added)
        return;
    if (!listed.contains(*added))
        listed.append(*added);
    picked.insert(*added);
}

QString AddServiceForm::toggleAllText() const
{
    // The sizes decide: 3 listed with 3 picked offers clearing, and 3 with 2 picked offers
    // selecting all.
    return picked.size() == listed.size() ? L("全不选") : L("全选");
}

void AddServiceForm::toggleAll()
{
    // Equal sizes clear every pick; otherwise every listed model is picked.
    if (picked.size() == listed.size())
        picked.clear();
    else
        picked = QSet<QString>(listed.cbegin(), listed.cend());
}

QString AddServiceForm::title() const
{
    if (isCustom())
        return L("自定义");
    const ModelServicePreset *chosen = preset();
    return chosen ? L(LocalizedText(chosen->name)) : QString();
}

QString AddServiceForm::badgeName() const
{
    if (isCustom())
        return name.isEmpty() ? L("自定义") : name;
    return title();
}

bool AddServiceForm::showsStandardTag() const
{
    // Custom always offers two standards, so this holds exactly for presets.
    return !isCustom() || standardsOnOffer().size() == 1;
}

QString AddServiceForm::consentText() const
{
    QString vendor;
    if (isCustom())
        vendor = name.isEmpty() ? L("这家服务") : name;
    else
        vendor = title();
    const ModelServicePreset *chosen = preset();
    // Plan presets get the wording about the plan's quota, others the pay-per-use wording.
    if (chosen && chosen->isPlan())
        return L("我知道提示词、代码和文件内容会发给 {0}，用的是我的套餐额度", vendor);
    return L("我知道：提示词、代码和文件内容会发给 {0}，由它按量计费", vendor);
}

std::optional<QString> AddServiceForm::probeStatus() const
{
    if (!probe || !probe->ok)
        return std::nullopt;
    // The reply's listed flag tells a vendor with a readable model list from one without.
    if (probe->listed)
        return L("Key 有效，读到 {0} 个模型", QString::number(listed.size()));
    return L("Key 有效，这家没有可读的模型列表");
}

std::optional<QString> AddServiceForm::probeFailure() const
{
    if (!probe || probe->ok)
        return std::nullopt;
    // A failure without a message gets a generic text.
    return probe->message ? L(LocalizedText(*probe->message)) : L("验证不了");
}

QString AddServiceForm::modelsFooter() const
{
    if (probe && probe->listed)
        return L("勾选的模型会出现在对话的模型菜单里，列表里第一个勾选的是默认。以后可以在「编辑」里改。");
    return L("这家没有可读的模型列表，请手动填写模型名。");
}

QList<QPair<QString, QList<ModelServicePreset>>> AddServiceForm::groupedPresets() const
{
    QList<QPair<QString, QList<ModelServicePreset>>> groups;
    // Groups follow the order of regions(); regions without members are skipped and custom is
    // never grouped.
    for (const auto &[regionKey, regionTitle] : modelservices::regions()) {
        QList<ModelServicePreset> members;
        for (const ModelServicePreset &each : presets)
            if (each.region == regionKey && each.id != u"custom")
                members.append(each);
        if (!members.isEmpty())
            groups.append({regionTitle, members});
    }
    return groups;
}
