/*
 * Maps sheet kinds to and from their stored names through one table that a static_assert checks
 * against allCases. Also gives each kind the size its sheet opens with.
 */
#include "window/core/SheetKinds.h"

#include "platform/RawValues.h"

#include <QHash>
#include <QSize>

namespace sheetkind {
namespace {
constexpr auto kRawValues = rawvalues::table<SheetKind>({
    {SheetKind::focusInbox, u"focusInbox"},
    {SheetKind::automations, u"automations"},
    {SheetKind::recovery, u"recovery"},
    {SheetKind::diagnostics, u"diagnostics"},
    {SheetKind::github, u"github"},
    {SheetKind::add, u"add"},
    {SheetKind::manage, u"manage"},
    {SheetKind::project, u"project"},
    {SheetKind::usage, u"usage"},
    {SheetKind::archive, u"archive"},
    {SheetKind::accounts, u"accounts"},
    {SheetKind::modelServices, u"modelServices"},
    {SheetKind::avatar, u"avatar"},
    {SheetKind::batch, u"batch"},
    {SheetKind::licenses, u"licenses"},
    {SheetKind::handoffImport, u"handoffImport"},
    {SheetKind::settings, u"settings"},
});
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(SheetKind sheet)
{
    return rawvalues::rawValue(kRawValues, sheet);
}

std::optional<SheetKind> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

const QSet<SheetKind> &selfSized()
{
    // This is a function-local static, built once on the first call and shared by every caller.
    static const QSet<SheetKind> kinds{SheetKind::focusInbox, SheetKind::automations, SheetKind::batch,
                                          SheetKind::avatar,     SheetKind::project,     SheetKind::usage,
                                          SheetKind::handoffImport, SheetKind::settings,  SheetKind::modelServices};
    return kinds;
}

SheetSize size(SheetKind sheet)
{
    // Settings is also in the self-sized set but is checked first, so it alone gets both a minimum
    // and an ideal.
    if (sheet == SheetKind::settings)
        return {QSize(640, 640), QSize(700, 780)};
    // Kinds outside the set get a 470 by 420 minimum and no ideal.
    if (!selfSized().contains(sheet))
        return {QSize(470, 420), std::nullopt};
    // Self-sized kinds get neither, which leaves the size to their own screen.
    return {};
}
} // namespace sheetkind
