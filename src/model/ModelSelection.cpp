#include "model/ModelSelection.h"

#include "model/detail/JsonMaps.h"

#include <QRegularExpression>

namespace {
bool isEffortWord(const QString &word)
{
    static const QStringList words{QStringLiteral("none"), QStringLiteral("minimal"), QStringLiteral("low"),
                                   QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("xhigh"),
                                   QStringLiteral("max"), QStringLiteral("ultra")};
    return words.contains(word);
}
} // namespace

QMap<QString, QString> ModelSelection::json() const
{
    QMap<QString, QString> out;
    if (model)
        out.insert(QStringLiteral("model"), *model);
    if (effort)
        out.insert(QStringLiteral("effort"), *effort);
    if (thinking)
        out.insert(QStringLiteral("thinking"), *thinking);
    return out;
}

QJsonObject ModelSelection::toJson() const
{
    QJsonObject object;
    const auto fields = json();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

ModelSelection ModelSelection::fromJson(const JsonReader &json)
{
    return ModelSelection{json.optional<QString>("model"), json.optional<QString>("effort"),
                          json.optional<QString>("thinking")};
}

ModelSelection::Checked ModelSelection::checked(const ModelCatalog &catalog) const
{
    if (catalog.stale.value_or(false))
        return {*this, std::nullopt};
    if (const auto found = row(catalog.models))
        return {found->named.fitted(found->choice), std::nullopt};
    if (!model || *model == u"default")
        return {ModelSelection{}, std::nullopt};
    if (catalog.complete.value_or(false))
        return {ModelSelection{}, model};
    return {*this, std::nullopt};
}

ModelSelection ModelSelection::fitted(const ModelChoice &choice) const
{
    ModelSelection out = *this;
    if (out.effort && !choice.efforts.contains(*out.effort))
        out.effort.reset();
    if (out.thinking && ((*out.thinking == u"adaptive" && !choice.adaptive) ||
                         (*out.thinking == u"disabled" && !choice.off)))
        out.thinking.reset();
    return out;
}

std::optional<ModelSelection::Row> ModelSelection::row(const QList<ModelChoice> &models) const
{
    const QString key = model.value_or(QStringLiteral("default"));
    for (const ModelChoice &choice : models) {
        if (choice.value == key)
            return Row{choice, *this};
    }
    for (const ModelChoice &choice : models) {
        if (!choice.ids)
            continue;
        for (auto it = choice.ids->begin(); it != choice.ids->end(); ++it) {
            if (it.value() == key)
                return Row{choice, ModelSelection{choice.value, effort ? effort : it.key(), thinking}};
        }
        if (effort) {
            const QString withEffort = key + u'-' + *effort;
            for (auto it = choice.ids->begin(); it != choice.ids->end(); ++it) {
                if (it.value() == withEffort)
                    return Row{choice, ModelSelection{choice.value, it.key(), thinking}};
            }
        }
    }
    const QString lowerKey = key.toLower();
    for (const ModelChoice &choice : models) {
        const QString prefix = choice.value.toLower() + u'-';
        if (!lowerKey.startsWith(prefix))
            continue;
        const QString rest = lowerKey.mid(prefix.size());
        const bool offered = choice.efforts.contains(rest);
        if (!offered && !isEffortWord(rest))
            continue;
        std::optional<QString> chosen = effort;
        if (!chosen && offered)
            chosen = rest;
        return Row{choice, ModelSelection{choice.value, chosen, thinking}};
    }
    return std::nullopt;
}

QString ModelSelection::displayName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^api-[0-9A-Fa-f]+/(.+)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const auto match = pattern.match(name);
    return match.hasMatch() ? match.captured(1) : name;
}

std::optional<QString> ModelChoice::tag() const
{
    if (!source)
        return std::nullopt;
    return source->toUpper();
}

QJsonObject ModelChoice::toJson() const
{
    QJsonObject object{{QStringLiteral("value"), value},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("efforts"), QJsonArray::fromStringList(efforts)},
                       {QStringLiteral("adaptive"), adaptive},
                       {QStringLiteral("off"), off}};
    if (ids) {
        QJsonObject map;
        for (auto it = ids->begin(); it != ids->end(); ++it)
            map.insert(it.key(), it.value());
        object.insert(QStringLiteral("ids"), map);
    }
    if (group)
        object.insert(QStringLiteral("group"), *group);
    if (source)
        object.insert(QStringLiteral("source"), *source);
    if (vendor)
        object.insert(QStringLiteral("vendor"), *vendor);
    return object;
}

ModelChoice ModelChoice::fromJson(const JsonReader &json)
{
    ModelChoice c;
    c.value = json.required<QString>("value");
    c.name = json.required<QString>("name");
    c.efforts = json.required<QList<QString>>("efforts");
    c.adaptive = json.required<bool>("adaptive");
    c.off = json.required<bool>("off");
    c.ids = json.optional<QMap<QString, QString>>("ids");
    c.group = json.optional<QString>("group");
    c.source = json.optional<QString>("source");
    c.vendor = json.optional<QString>("vendor");
    return c;
}

QJsonObject ModelCatalog::toJson() const
{
    QJsonArray list;
    for (const ModelChoice &choice : models)
        list.append(choice.toJson());
    QJsonObject object{{QStringLiteral("models"), list}, {QStringLiteral("selection"), selection.toJson()}};
    if (complete)
        object.insert(QStringLiteral("complete"), *complete);
    if (stale)
        object.insert(QStringLiteral("stale"), *stale);
    if (note)
        object.insert(QStringLiteral("note"), *note);
    return object;
}

ModelCatalog ModelCatalog::fromJson(const JsonReader &json)
{
    ModelCatalog c;
    c.models = json.required<QList<ModelChoice>>("models");
    c.selection = json.required<ModelSelection>("selection");
    c.complete = json.optional<bool>("complete");
    c.stale = json.optional<bool>("stale");
    c.note = json.optional<QString>("note");
    return c;
}
