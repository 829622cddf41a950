/*
 * Encodes and decodes model selections, model choices and the model catalog through per-type
 * member tables, and reconciles a saved selection with a catalog. checked() finds the selection's
 * catalog row with row(). row() looks for an exact value first, then an alias in a choice's ids,
 * then a "<value>-<effort>" name. fitted() then drops an effort or thinking setting that the
 * chosen model does not offer. displayName strips an "api-<hex>/" prefix from a model name for
 * display.
 */
#include "model/ModelSelection.h"

#include "model/detail/JsonMaps.h"

#include <QRegularExpression>

namespace {
// A fixed vocabulary that lets the prefix match in row() accept a suffix the choice does not list
// among its efforts.
bool isEffortWord(const QString &word)
{
    static const QStringList words{QStringLiteral("none"), QStringLiteral("minimal"), QStringLiteral("low"),
                                   QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("xhigh"),
                                   QStringLiteral("max"), QStringLiteral("ultra")};
    return words.contains(word);
}

constexpr auto selectionMembers = std::tuple{
    optionalMember("model", &ModelSelection::model),
    optionalMember("effort", &ModelSelection::effort),
    optionalMember("thinking", &ModelSelection::thinking),
};

constexpr auto choiceMembers = std::tuple{
    requiredMember("value", &ModelChoice::value),
    requiredMember("name", &ModelChoice::name),
    requiredMember("efforts", &ModelChoice::efforts),
    requiredMember("adaptive", &ModelChoice::adaptive),
    requiredMember("off", &ModelChoice::off),
    optionalMember("ids", &ModelChoice::ids),
    optionalMember("group", &ModelChoice::group),
    optionalMember("source", &ModelChoice::source),
    optionalMember("vendor", &ModelChoice::vendor),
};

constexpr auto catalogMembers = std::tuple{
    requiredMember("models", &ModelCatalog::models),
    requiredMember("selection", &ModelCatalog::selection),
    optionalMember("complete", &ModelCatalog::complete),
    optionalMember("stale", &ModelCatalog::stale),
    optionalMember("note", &ModelCatalog::note),
};
} // namespace

// Only members that are set appear, so an empty selection yields an empty map.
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
    return encodeMembers(*this, selectionMembers);
}

ModelSelection ModelSelection::fromJson(const JsonReader &json)
{
    return decodeMembers<ModelSelection>(json, selectionMembers);
}

// The cases are tried in order. A stale catalog keeps the selection as is. A matched row is fitted
// to its choice. No model or "default" becomes the empty selection. A complete catalog without a
// match clears the selection and returns the model name as the second member. Otherwise the
// selection is kept.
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

// Example: effort "high" with efforts ["low","medium"] is dropped. Thinking "adaptive" is dropped
// when the choice is not adaptive, and "disabled" is dropped when it has no off; any other
// thinking value is kept.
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
    // A selection without a model looks up the row whose value is "default".
    const QString key = model.value_or(QStringLiteral("default"));
    for (const ModelChoice &choice : models) {
        if (choice.value == key)
            return Row{choice, *this};
    }
    for (const ModelChoice &choice : models) {
        if (!choice.ids)
            continue;
        for (auto it = choice.ids->begin(); it != choice.ids->end(); ++it) {
            // Example: a choice "m" with ids {"high": "m-hi"} matches model "m-hi" and gives
            // selection {m, high}, unless the selection already has an effort, which is kept.
            if (it.value() == key)
                return Row{choice, ModelSelection{choice.value, effort ? effort : it.key(), thinking}};
        }
        if (effort) {
            // Example: model "x" with effort "low" matches an ids entry whose value is "x-low",
            // and that entry's key becomes the effort.
            const QString withEffort = key + u'-' + *effort;
            for (auto it = choice.ids->begin(); it != choice.ids->end(); ++it) {
                if (it.value() == withEffort)
                    return Row{choice, ModelSelection{choice.value, it.key(), thinking}};
            }
        }
    }
    // Only this last pass ignores case. Example: "M-High" against choice "m" leaves rest "high".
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
        // The suffix becomes the effort only when the choice offers it and the selection had no
        // effort; an effort word the choice does not offer leaves the effort as it was.
        if (!chosen && offered)
            chosen = rest;
        return Row{choice, ModelSelection{choice.value, chosen, thinking}};
    }
    return std::nullopt;
}

QString ModelSelection::displayName(const QString &name)
{
    // Example: "api-1F/foo/bar" becomes "foo/bar", while names without that prefix come back
    // unchanged; DotMatchesEverythingOption lets the captured rest span line breaks.
    static const QRegularExpression pattern(QStringLiteral("^api-[0-9A-Fa-f]+/(.+)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const auto match = pattern.match(name);
    return match.hasMatch() ? match.captured(1) : name;
}

// The source in upper case, or no tag when no source was sent.
std::optional<QString> ModelChoice::tag() const
{
    if (!source)
        return std::nullopt;
    return source->toUpper();
}

QJsonObject ModelChoice::toJson() const
{
    return encodeMembers(*this, choiceMembers);
}

ModelChoice ModelChoice::fromJson(const JsonReader &json)
{
    return decodeMembers<ModelChoice>(json, choiceMembers);
}

QJsonObject ModelCatalog::toJson() const
{
    return encodeMembers(*this, catalogMembers);
}

ModelCatalog ModelCatalog::fromJson(const JsonReader &json)
{
    return decodeMembers<ModelCatalog>(json, catalogMembers);
}
