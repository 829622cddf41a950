/*
 * Holds the service editor's editable state as plain data and derives what the editor shows and
 * sends. `appear`, also called by the constructor, seeds the name, the known models and the ticks
 * from the stored service. `ordered` then feeds `canSave`, `saveBody` and `summary`, so all three
 * agree on which models are enabled and which is the default. `applyRefresh` and `addTyped` change
 * the known list, and `addTyped` also the ticks, without touching the stored service.
 */
#include "accounts/core/ServiceEditorForm.h"

#include "accounts/core/ModelServiceRules.h"
#include "text/Localization.h"

#include <QJsonArray>

ServiceEditorForm::ServiceEditorForm(ModelService stored) : service(std::move(stored))
{
    appear();
}

void ServiceEditorForm::appear()
{
    name = service.name;
    known = service.known();
    // Ticks are rebuilt from the stored models, so unsaved ticks are lost each time the sheet
    // appears.
    picked = QSet<QString>(service.models.cbegin(), service.models.cend());
}

QStringList ServiceEditorForm::ordered() const
{
    // A tick on a name outside `known` is dropped, so it is neither counted, saved nor chosen as
    // the default.
    return modelservices::picks::ordered(known, picked);
}

bool ServiceEditorForm::canSave() const
{
    return !ordered().isEmpty() && !modelservices::trimmed(name).isEmpty() && !busy;
}

QJsonObject ServiceEditorForm::saveBody() const
{
    QJsonObject body{{QStringLiteral("name"), modelservices::trimmed(name)},
                     {QStringLiteral("models"), QJsonArray::fromStringList(ordered())},
                     {QStringLiteral("available"), QJsonArray::fromStringList(known)}};
    // A key of only white space counts as none, and the body then leaves the stored key alone.
    const QString newKey = modelservices::trimmed(key);
    if (!newKey.isEmpty())
        body.insert(QStringLiteral("apiKey"), newKey);
    return body;
}

void ServiceEditorForm::applyRefresh(const ModelServiceProbe &reply)
{
    if (!reply.ok) {
        // A failed reply leaves `known` and `note` as they were.
        error = reply.message ? L(LocalizedText(*reply.message)) : L("验证不了");
        return;
    }
    known = ModelService::merged(reply.models, known);
    note = reply.listed ? L("读到 {0} 个模型。", QString::number(reply.models.size()))
                        : L("这家没有可读的模型列表，请手动填写模型名。");
}

void ServiceEditorForm::addTyped(const QString &typedName)
{
    const auto added = modelservices::picks::typedName(typedName);
    if (!added)
        return;
    // Typing a name already listed adds no second row, but the name is ticked either way.
    if (!known.contains(*added))
        known.append(*added);
    picked.insert(*added);
}

QString ServiceEditorForm::summary() const
{
    const QStringList enabled = ordered();
    if (enabled.isEmpty())
        return L("至少启用一个模型。");
    // Because `ordered` follows `known`, the default named here is the first enabled model in list
    // order, not the first one ticked.
    return L("已启用 {0} 个，默认是 {1}。停用的模型不会出现在模型菜单里。", QString::number(enabled.size()),
             enabled.first());
}

QString ServiceEditorForm::thinkingText() const
{
    if (service.thinking.value_or(false))
        return L("支持：在对话的思考菜单里可以打开或关闭思考。");
    return L("Razedu 不能开关这家的思考；模型有思考档位时，思考菜单里只列出档位。");
}
