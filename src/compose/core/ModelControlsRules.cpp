/*
 * Derives what the model, thinking and permission controls show from plain values. Identity
 * strings decide when a list load or notice check restarts, and menuKey decides when a menu is
 * rebuilt. view combines inputs, state, the remembered selection and list, and the accounts into
 * one ModelControlsView. The label, tag, vendor, menu and thinking-chip functions read only that
 * view, so they reflect their sources as of the last view call. Permission rows, notices and
 * editor chips come from the permission modes and inputs alone.
 */
#include "compose/core/ModelControlsRules.h"

#include "text/Localization.h"

#include <QRegularExpression>
#include <QSet>

namespace {
// The catalog value of the CLI default: it is looked up for the default row's capabilities and is
// left out of the listed options.
const QString defaultValue = QStringLiteral("default");
const QString adaptive = QStringLiteral("adaptive");
const QString disabled = QStringLiteral("disabled");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Exact match on value; an absent catalog or no match gives nullopt.
std::optional<ModelChoice> entry(const std::optional<ModelCatalog> &catalog, const QString &value)
{
    if (!catalog)
        return std::nullopt;
    for (const ModelChoice &choice : catalog->models)
        if (choice.value == value)
            return choice;
    return std::nullopt;
}

ModelMenuEntry divider()
{
    ModelMenuEntry out;
    out.kind = ModelMenuEntry::Kind::divider;
    return out;
}
} // namespace

namespace modelcontrols {

QString catalogKey(const ModelControlsInputs &inputs)
{
    // With no session the last part is empty, giving "ctx/acct/"; view ignores a fetched list
    // whose key differs.
    return inputs.host.contextID() + u'/' + inputs.account + u'/' + inputs.session.value_or(QString());
}

QString listKey(const ModelControlsInputs &inputs)
{
    // Keyed by host and account only, so one remembered list serves every session of that account.
    return inputs.host.id() + u'/' + inputs.account;
}

QString goneKey(const QString &catalogKey, const QString &gone)
{
    return catalogKey + gone;
}

QString catalogIdentity(const ModelControlsInputs &inputs, bool active, int request, int retry)
{
    // Any change of host, account, session, editor, active, request or retry gives a new identity,
    // so raising either counter yields a fresh one.
    return QStringList{inputs.host.id(),        inputs.account,   inputs.session.value_or(QString()),
                       boolText(inputs.editor), boolText(active), QString::number(request),
                       QString::number(retry)}
        .join(u'-');
}

QString noticeIdentity(const ModelControlsInputs &inputs, const QList<PermissionMode> &supported)
{
    QStringList raw;
    for (PermissionMode mode : supported)
        raw.append(permissionmode::rawValue(mode));
    // Supported modes enter as raw values in the given order, so the same set in another order
    // gives another identity.
    return QStringList{inputs.host.contextID(), inputs.account, inputs.engine.value_or(QString()),
                       boolText(inputs.editor), raw.join(u',')}
        .join(u'-');
}

QList<std::pair<QString, QString>> catalogQuery(const ModelControlsInputs &inputs, int request, int refreshed)
{
    QList<std::pair<QString, QString>> query{{QStringLiteral("account"), inputs.account}};
    if (inputs.session)
        query.append({QStringLiteral("session"), *inputs.session});
    // Refresh is asked only while the counters differ, e.g. request 3 with refreshed 2 adds
    // refresh=1; equal counters leave it out.
    if (request != refreshed)
        query.append({QStringLiteral("refresh"), QStringLiteral("1")});
    return query;
}

ModelControlsView view(const ModelControlsInputs &inputs, const ModelControlsState &state,
                       const std::optional<ModelSelection> &remembered,
                       const std::optional<ModelCatalog> &rememberedList, const QList<Account> &accounts)
{
    ModelControlsView out;
    out.error = state.error;
    // A list fetched for an earlier account or session is dropped here.
    if (state.fetchedCatalog && state.fetchedFor == catalogKey(inputs))
        out.catalog = state.fetchedCatalog;
    if (out.catalog)
        out.shown = out.catalog;
    else if (!inputs.account.isEmpty())
        out.shown = rememberedList;

    // With neither a remembered selection nor a catalog, selection stays default-constructed and
    // selectionKnown stays false.
    if (remembered) {
        out.selection = *remembered;
        out.selectionKnown = true;
    } else if (out.catalog) {
        out.selection = out.catalog->selection.checked(*out.catalog).selection;
        out.selectionKnown = true;
    }
    // The workspace's own choice counts as made even when it names no model
    // ("default" then), the host's choice only once reconciled.
    const QString selected = out.selection.model.value_or(defaultValue);
    // A selected value missing from the shown list leaves currentModel empty, which modelMenu
    // turns into an unlisted row and showsThinking treats as no thinking chip.
    if (out.shown)
        out.currentModel = entry(out.shown, selected);

    const bool staleCatalog = out.catalog && out.catalog->stale.value_or(false);
    // An error or a stale catalog outranks the catalog's own note; a missing stale flag counts as
    // not stale.
    if (state.error || staleCatalog)
        out.listNote = L("暂时读不到模型列表，已选的模型不变");
    else if (out.shown && out.shown->note == u"cliKnown")
        out.listNote = L("CLI 自带的型号，能否使用取决于套餐");
    else if (out.shown && out.shown->note == u"usedHere")
        out.listNote = L("只列出在这台电脑上用过的型号");

    for (const Account &account : accounts)
        if (account.id == inputs.account) {
            out.accountRecord = account;
            break;
        }

    QSet<QString> sources;
    if (out.shown)
        for (const ModelChoice &choice : out.shown->models)
            if (choice.source)
                sources.insert(*choice.source);
    // Tags appear when any model comes from "api" or models come from two or more sources; choices
    // without a source are not counted.
    out.showsTags = sources.contains(QStringLiteral("api")) || sources.size() >= 2;
    out.refreshOffered = !out.catalog || state.error || staleCatalog;
    return out;
}

QString readableModelName(const QString &identifier)
{
    // E.g. "claude-opus-4-1-xyz" splits after its prefix into "4", "1", "xyz" and reads "Opus
    // 4.1"; "claude-haiku-3-123" stays unchanged because its second piece has three digits.
    for (const QString &family :
         {QStringLiteral("opus"), QStringLiteral("sonnet"), QStringLiteral("haiku")}) {
        const QString prefix = QStringLiteral("claude-") + family + u'-';
        if (!identifier.startsWith(prefix))
            continue;
        const QStringList pieces = identifier.mid(prefix.size()).split(u'-', Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            continue;
        const auto numeric = [](const QString &piece) {
            return !piece.isEmpty() &&
                   std::all_of(piece.begin(), piece.end(), [](QChar c) { return c.isDigit(); });
        };
        if (numeric(pieces[0]) && numeric(pieces[1]) && pieces[1].size() <= 2) {
            const QString name = family.left(1).toUpper() + family.mid(1);
            return name + u' ' + pieces[0] + u'.' + pieces[1];
        }
    }
    return identifier;
}

QString strippedName(const QString &name)
{
    static const QRegularExpression bracketed(
        QStringLiteral("\\s*\\((?:Low|Medium|High|Extra high|Max|Thinking)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dashed(QStringLiteral("-(?:low|medium|high|xhigh|max)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = name;
    out.remove(bracketed);
    // Both patterns run in turn: "x-high (Max)" loses " (Max)", then "-high", leaving "x".
    out.remove(dashed);
    return out;
}

QString effortTitle(const QString &effort)
{
    if (effort == u"none")
        return L("不思考");
    if (effort == u"minimal")
        return L("极低");
    if (effort == u"low")
        return L("低");
    if (effort == u"medium")
        return L("中");
    if (effort == u"high")
        return L("高");
    if (effort == u"xhigh")
        return L("超高");
    if (effort == u"max")
        return L("最高");
    if (effort.isEmpty())
        return effort;
    // Unknown efforts get a capital first letter: "turbo" becomes "Turbo".
    return effort.left(1).toUpper() + effort.mid(1);
}

QString modelLabel(const ModelControlsView &view)
{
    if (!view.selection.model)
        return L("默认模型");
    const QString name =
        view.currentModel ? view.currentModel->name : ModelSelection::displayName(*view.selection.model);
    return strippedName(name);
}

std::optional<QString> modelTag(const ModelControlsView &view)
{
    if (!view.showsTags)
        return std::nullopt;
    // The current model's source uppercased, else the account's own tag; nothing while tags are
    // off.
    if (view.currentModel && view.currentModel->source)
        return view.currentModel->source->toUpper();
    if (view.accountRecord)
        return view.accountRecord->sourceTag();
    return std::nullopt;
}

std::optional<ModelChoice> chipVendor(const ModelControlsView &view)
{
    if (view.currentModel && view.currentModel->vendor)
        return view.currentModel;
    // An API-service account on its default model borrows the vendor of the first listed model
    // that has one.
    if (view.accountRecord && view.accountRecord->isAPIService() && !view.selection.model && view.shown)
        for (const ModelChoice &choice : view.shown->models)
            if (choice.vendor)
                return choice;
    return std::nullopt;
}

QString modelOptionTitle(const ModelControlsView &view, const ModelChoice &choice)
{
    const QString name = strippedName(choice.name);
    // E.g. source "api" and name "Opus (High)" give "API · Opus".
    if (view.showsTags && choice.source)
        return choice.source->toUpper() + QStringLiteral(" · ") + name;
    return name;
}

QList<ModelMenuEntry> modelMenu(const ModelControlsView &view)
{
    QList<ModelMenuEntry> out;
    const ModelSelection &current = view.selection;

    ModelMenuEntry first;
    first.title = view.accountRecord && view.accountRecord->isAPIService() ? L("默认模型（第一个启用的）")
                                                                           : L("跟随 CLI 默认");
    first.checked = !current.model;
    // The default row carries the current effort and thinking, fitted to the "default" entry when
    // the list has one; otherwise choosing it clears all three parts.
    if (const auto own = entry(view.shown, defaultValue))
        first.selection = ModelSelection{std::nullopt, current.effort, current.thinking}.fitted(*own);
    else
        first.selection = ModelSelection{};
    first.id = QStringLiteral("modelOption.default");
    out.append(first);

    // A selected model absent from the list still gets a checked row, so the current choice stays
    // visible.
    if (current.model && !view.currentModel) {
        ModelMenuEntry unlisted;
        unlisted.kind = ModelMenuEntry::Kind::unlisted;
        unlisted.title = strippedName(ModelSelection::displayName(*current.model));
        unlisted.checked = true;
        unlisted.id = QStringLiteral("modelOption.unlisted");
        out.append(unlisted);
    }

    QList<ModelChoice> listed;
    if (view.shown)
        for (const ModelChoice &choice : view.shown->models)
            if (choice.value != defaultValue)
                listed.append(choice);
    const auto option = [&](const ModelChoice &choice) {
        ModelMenuEntry item;
        item.title = modelOptionTitle(view, choice);
        item.checked = current.model == choice.value;
        // The checked row shows no vendor image.
        if (!item.checked && choice.vendor)
            item.vendor = choice.vendor;
        // Switching model carries effort and thinking over, trimmed by fitted to what that model
        // supports.
        item.selection = ModelSelection{choice.value, current.effort, current.thinking}.fitted(choice);
        item.id = QStringLiteral("modelOption.") + choice.value;
        return item;
    };
    const bool grouped =
        std::any_of(listed.begin(), listed.end(), [](const ModelChoice &c) { return c.group.has_value(); });
    // Sections appear only if at least one choice names a group; then choices without one share
    // the fallback heading.
    if (!grouped) {
        for (const ModelChoice &choice : listed)
            out.append(option(choice));
    } else {
        // Sections follow the order groups first appear, e.g. groups B, A, B give sections B then
        // A, each listing its choices in list order.
        QStringList order;
        for (const ModelChoice &choice : listed) {
            const QString key = choice.group.value_or(L("其他"));
            if (!order.contains(key))
                order.append(key);
        }
        for (const QString &key : order) {
            ModelMenuEntry section;
            section.kind = ModelMenuEntry::Kind::section;
            section.title = key;
            out.append(section);
            for (const ModelChoice &choice : listed)
                if (choice.group.value_or(L("其他")) == key)
                    out.append(option(choice));
        }
    }

    // The note and the refresh entry each get a divider before them.
    if (view.listNote) {
        out.append(divider());
        ModelMenuEntry note;
        note.kind = ModelMenuEntry::Kind::note;
        note.title = *view.listNote;
        note.id = QStringLiteral("modelListNote");
        out.append(note);
    }
    if (view.refreshOffered) {
        out.append(divider());
        ModelMenuEntry refresh;
        refresh.title = L("刷新主机模型列表");
        refresh.refresh = true;
        refresh.id = QStringLiteral("modelListRefresh");
        out.append(refresh);
    }
    return out;
}

bool showsThinking(const ModelControlsView &view)
{
    return view.currentModel &&
           (!view.currentModel->efforts.isEmpty() || view.currentModel->adaptive || view.currentModel->off);
}

QString thinkingLabel(const ModelSelection &selection)
{
    // Disabled outranks an effort, and an effort outranks adaptive, so effort "high" with adaptive
    // thinking reads as the effort's title.
    if (selection.thinking == disabled)
        return L("思考关");
    if (selection.effort)
        return effortTitle(*selection.effort);
    if (selection.thinking == adaptive)
        return L("自适应");
    return L("模型默认");
}

QList<ModelMenuEntry> thinkingMenu(const ModelChoice &model, const ModelSelection &selection)
{
    QList<ModelMenuEntry> out;
    ModelMenuEntry plain;
    plain.title = L("模型默认");
    // Checked only when neither effort nor thinking is set; choosing it clears both and keeps the
    // model.
    plain.checked = !selection.effort && !selection.thinking;
    plain.selection = ModelSelection{selection.model, std::nullopt, std::nullopt};
    plain.id = QStringLiteral("thinkingOption.default");
    out.append(plain);
    for (const QString &effort : model.efforts) {
        ModelMenuEntry item;
        item.title = effortTitle(effort);
        // An effort row is never checked while thinking is disabled; choosing it clears disabled
        // but keeps adaptive.
        item.checked = selection.effort == effort && selection.thinking != disabled;
        item.selection = ModelSelection{selection.model, effort,
                                        selection.thinking == disabled ? std::nullopt : selection.thinking};
        item.id = QStringLiteral("thinkingOption.") + effort;
        out.append(item);
    }
    if (model.adaptive || model.off)
        out.append(divider());
    if (model.adaptive) {
        ModelMenuEntry item;
        item.title = L("自适应思考");
        item.checked = selection.thinking == adaptive;
        // The adaptive row toggles: chosen while checked it clears thinking, otherwise it sets
        // adaptive; the effort is kept either way.
        item.selection = ModelSelection{selection.model, selection.effort,
                                        item.checked ? std::nullopt : std::optional(adaptive)};
        item.id = QStringLiteral("thinkingOption.adaptive");
        out.append(item);
    }
    if (model.off) {
        ModelMenuEntry item;
        item.title = L("关闭思考");
        item.checked = selection.thinking == disabled;
        // Turning thinking off also clears the effort.
        item.selection = ModelSelection{selection.model, std::nullopt, disabled};
        item.id = QStringLiteral("thinkingOption.disabled");
        out.append(item);
    }
    return out;
}

QList<PermissionRow> permissionRows(PermissionMode current, const QList<PermissionMode> &supported)
{
    QList<PermissionRow> rows;
    // Every mode gets a row in allCases order; unsupported ones stay listed, disabled, with the
    // unsupported detail.
    for (PermissionMode mode : permissionmode::allCases) {
        PermissionRow row;
        row.mode = mode;
        row.title = permissionmode::title(mode);
        row.enabled = supported.contains(mode);
        row.detail = row.enabled ? permissionmode::detail(mode) : L("这个 CLI 不支持");
        row.checked = mode == current;
        row.id = QStringLiteral("permissionMode.") + permissionmode::rawValue(mode);
        rows.append(row);
    }
    return rows;
}

bool asksBeforeChoosing(PermissionMode chosen, PermissionMode current)
{
    // Only a move into full asks; choosing full while full already holds does not.
    return chosen == PermissionMode::full && current != PermissionMode::full;
}

QString noticeTitle(PermissionMode notice)
{
    switch (notice) {
    case PermissionMode::plan:
        return L("这个 CLI 默认仅规划");
    case PermissionMode::full:
        return L("这个 CLI 默认完全放行");
    default:
        return L("这个 CLI 默认自动判定");
    }
}

// clang-format off
// Each message is one literal: it is the key of its translations.
QString noticeMessage(PermissionMode notice, const QList<PermissionMode> &supported)
{
    // The plan hint is added, after a blank line, only when the CLI supports plan.
    const QString hint = supported.contains(PermissionMode::plan)
        ? QStringLiteral("\n\n") + L("只想让它阅读和规划，可在权限菜单里换成「仅规划」。")
        : QString();
    switch (notice) {
    case PermissionMode::plan:
        return L("它不能在每一步之前把确认发到手机，所以默认只读和规划，不改任何文件。要它改文件或运行命令，在权限菜单里换一种模式。");
    case PermissionMode::full:
        return L("它不能在每一步之前把确认发到手机，也没有自动判定，所以默认不做任何确认：命令、修改和删除文件会直接执行，也可能访问网络。只在你信任这个项目和这条指令时使用。") + hint;
    default:
        // For the remaining modes the message depends on asksPerStep of the supported list.
        if (permissionmode::asksPerStep(supported))
            return L("现在默认交给 CLI 自带的安全判定：它认为安全的命令和改动直接执行，判定有风险的会被拦下，都不再发到手机确认。想在改动前确认，可在权限菜单换回「允许编辑」或「每步询问」。");
        return L("它不能在每一步之前把确认发到手机，所以默认交给 CLI 自带的安全判定：它认为安全的命令和改动会直接执行，不再询问。") + hint;
    }
}
// clang-format on

QString goneMessage(const std::optional<QString> &gone)
{
    return L("这个 CLI 不再提供「{0}」，已改用 CLI 默认。可以在模型菜单里另选一个。",
             ModelSelection::displayName(gone.value_or(QString())));
}

QList<EditorStatusChip> editorChips(const ModelControlsInputs &inputs)
{
    QList<EditorStatusChip> chips;
    // The last-reply chip needs a non-empty editor model; the owner chip is always added, naming
    // the desktop app or VS Code by desktopEditor.
    if (inputs.editorModel && !inputs.editorModel->isEmpty())
        chips.append({L("最近回复模型 · ") + readableModelName(*inputs.editorModel), QStringLiteral("cpu"),
                      QStringLiteral("editorModelStatus"), L("最近回复模型"), *inputs.editorModel});
    const QString owner = inputs.desktopEditor ? L("由 Claude 桌面版管理") : L("由 VS Code 管理");
    chips.append(
        {owner, QStringLiteral("desktopcomputer"), QStringLiteral("editorModelOwner"), owner, QString()});
    return chips;
}

QString selectionText(const std::optional<ModelSelection> &selection)
{
    // Each missing part becomes "~", so a selection with only model "m" reads "m|~|~".
    if (!selection)
        return QStringLiteral("-");
    return QStringList{selection->model.value_or(QStringLiteral("~")),
                       selection->effort.value_or(QStringLiteral("~")),
                       selection->thinking.value_or(QStringLiteral("~"))}
        .join(u'|');
}

QStringList menuKey(const ModelControlsInputs &inputs, const ModelControlsView &view,
                    const QStringList &lookParts, const QStringList &parts)
{
    // An unknown selection reads "-", so it differs from a known all-default one, "~|~|~".
    QStringList key{inputs.account, inputs.session.value_or(QString()),
                    selectionText(view.selectionKnown ? std::optional(view.selection) : std::nullopt)};
    key += lookParts;
    key += parts;
    return key;
}

} // namespace modelcontrols
