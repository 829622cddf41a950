/*
 * Maps each permission mode to its wire value through a table checked at compile time, and to a
 * localized title and detail, a symbol name, a capability flag and a rank. The selection functions
 * build on these. supported() turns an engine's flags into a list, clamp() and fallback() pick one
 * mode from such a list, and notice() decides which mode, if any, to tell the user about.
 */
#include "model/PermissionMode.h"

#include "platform/RawValues.h"
#include "text/Localization.h"

namespace permissionmode {

namespace {
constexpr auto kRawValues = rawvalues::table<PermissionMode>({
    {PermissionMode::ask, u"default"},
    {PermissionMode::acceptEdits, u"acceptEdits"},
    {PermissionMode::plan, u"plan"},
    {PermissionMode::auto_, u"auto"},
    {PermissionMode::full, u"full"},
});
// Compilation fails if any case of allCases lacks a raw value.
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(PermissionMode mode)
{
    return rawvalues::rawValue(kRawValues, mode);
}

std::optional<PermissionMode> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::ask:
        return L("每步询问");
    case PermissionMode::acceptEdits:
        return L("允许编辑");
    case PermissionMode::plan:
        return L("仅规划");
    case PermissionMode::auto_:
        return L("自动判定");
    case PermissionMode::full:
        return L("完全放行");
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

QString detail(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::ask:
        return L("每个需要权限的操作都发到手机确认");
    case PermissionMode::acceptEdits:
        return L("改文件直接执行，其他操作发到手机确认");
    case PermissionMode::plan:
        return L("只读和规划，不改任何文件");
    case PermissionMode::auto_:
        return L("由 CLI 自带的安全判定决定，不弹确认");
    case PermissionMode::full:
        return L("不做任何确认，命令和改动直接执行");
    }
    return {};
}

QString symbol(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::ask:
        return QStringLiteral("hand.raised");
    case PermissionMode::acceptEdits:
        return QStringLiteral("pencil");
    case PermissionMode::plan:
        return QStringLiteral("list.bullet");
    case PermissionMode::auto_:
        return QStringLiteral("wand.and.stars");
    case PermissionMode::full:
        return QStringLiteral("exclamationmark.shield");
    }
    return {};
}

QString capabilityKey(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::ask:
        return QStringLiteral("permissionDefault");
    case PermissionMode::acceptEdits:
        return QStringLiteral("permissionAcceptEdits");
    case PermissionMode::plan:
        return QStringLiteral("planMode");
    case PermissionMode::auto_:
        return QStringLiteral("permissionAuto");
    case PermissionMode::full:
        return QStringLiteral("permissionFull");
    }
    return {};
}

// Ranks do not follow declaration order: plan is lowest and ask comes above it, which clamp()
// relies on.
int rank(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::plan:
        return 0;
    case PermissionMode::ask:
        return 1;
    case PermissionMode::acceptEdits:
        return 2;
    case PermissionMode::auto_:
        return 3;
    case PermissionMode::full:
        return 4;
    }
    return 0;
}

// With flags that include permissionFull, whatever its value, only modes whose flag is true are
// kept, in allCases order. For example, {permissionFull: false, planMode: true, permissionDefault:
// true} gives [ask, plan]. Without permissionFull, only an explicit planMode of false narrows the
// standard pair.
QList<PermissionMode> supported(const std::optional<QMap<QString, bool>> &capabilities)
{
    const QList<PermissionMode> standard{PermissionMode::acceptEdits, PermissionMode::plan};
    if (!capabilities || capabilities->isEmpty())
        return standard;
    const QMap<QString, bool> &flags = *capabilities;
    if (flags.contains(QStringLiteral("permissionFull"))) {
        QList<PermissionMode> out;
        for (PermissionMode mode : allCases) {
            if (flags.value(capabilityKey(mode), false))
                out.append(mode);
        }
        return out;
    }
    const auto plan = flags.constFind(QStringLiteral("planMode"));
    if (plan != flags.constEnd() && !plan.value())
        return {PermissionMode::acceptEdits};
    return standard;
}

// For example, wanted acceptEdits (rank 2) with modes [plan, full] gives plan. Wanted plan with
// modes [acceptEdits] gives nullopt, since every mode ranks above it.
std::optional<PermissionMode> clamp(PermissionMode wanted, const QList<PermissionMode> &modes)
{
    std::optional<PermissionMode> best;
    for (PermissionMode mode : modes) {
        if (rank(mode) > rank(wanted))
            continue;
        if (!best || rank(mode) > rank(*best))
            best = mode;
    }
    return best;
}

// The preference order differs from rank: auto beats full, and acceptEdits beats ask.
PermissionMode fallback(const QList<PermissionMode> &modes)
{
    if (modes.isEmpty())
        return PermissionMode::acceptEdits;
    for (PermissionMode mode : {PermissionMode::auto_, PermissionMode::full, PermissionMode::acceptEdits,
                                PermissionMode::ask, PermissionMode::plan}) {
        if (modes.contains(mode))
            return mode;
    }
    return PermissionMode::acceptEdits;
}

bool asksPerStep(const QList<PermissionMode> &modes)
{
    return modes.contains(PermissionMode::ask) || modes.contains(PermissionMode::acceptEdits);
}

// When a per-step mode is offered, only auto is worth a notice. Otherwise the fallback is
// reported, so [plan, full] gives full and [plan] gives plan.
std::optional<PermissionMode> notice(const QList<PermissionMode> &modes)
{
    if (modes.isEmpty())
        return std::nullopt;
    const PermissionMode f = fallback(modes);
    if (asksPerStep(modes))
        return f == PermissionMode::auto_ ? std::optional(f) : std::nullopt;
    return f;
}

} // namespace permissionmode
