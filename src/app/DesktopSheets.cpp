/*
 * Maps each DesktopSheet kind to a fixed string and back, and gives the size each kind's sheet
 * opens at. Both directions read one table, so a string and its kind always match. At compile time
 * covers() checks the table against allCases, so an enum case left out of the table fails the
 * build. size() works from selfSized(). Settings has a fixed minimum and ideal size. The other
 * self-sized kinds get no sizes at all, and every remaining kind gets only a 470 by 420 minimum.
 */
#include "app/DesktopSheets.h"

#include "platform/RawValues.h"

#include <QHash>
#include <QSize>

namespace desktopsheet {
namespace {
constexpr auto kRawValues = rawvalues::table<DesktopSheet>({
    {DesktopSheet::unionFocus, u"unionFocus"},
    {DesktopSheet::automations, u"automations"},
    {DesktopSheet::recovery, u"recovery"},
    {DesktopSheet::diagnostics, u"diagnostics"},
    {DesktopSheet::github, u"github"},
    {DesktopSheet::add, u"add"},
    {DesktopSheet::manage, u"manage"},
    {DesktopSheet::project, u"project"},
    {DesktopSheet::usage, u"usage"},
    {DesktopSheet::archive, u"archive"},
    {DesktopSheet::accounts, u"accounts"},
    {DesktopSheet::modelServices, u"modelServices"},
    {DesktopSheet::avatar, u"avatar"},
    {DesktopSheet::batch, u"batch"},
    {DesktopSheet::licenses, u"licenses"},
    {DesktopSheet::unionImport, u"unionImport"},
    {DesktopSheet::settings, u"settings"},
});
// If covers() finds the table and allCases out of step, this assertion stops compilation.
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(DesktopSheet sheet)
{
    return rawvalues::rawValue(kRawValues, sheet);
}

std::optional<DesktopSheet> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

const QSet<DesktopSheet> &selfSized()
{
    static const QSet<DesktopSheet> kinds{DesktopSheet::unionFocus, DesktopSheet::automations, DesktopSheet::batch,
                                          DesktopSheet::avatar,     DesktopSheet::project,     DesktopSheet::usage,
                                          DesktopSheet::unionImport, DesktopSheet::settings,  DesktopSheet::modelServices};
    return kinds;
}

SheetSize size(DesktopSheet sheet)
{
    // Settings is tested before selfSized() because it is also in that set. Moved below that test,
    // it would return the empty size like the other self-sized kinds.
    if (sheet == DesktopSheet::settings)
        return {QSize(640, 640), QSize(700, 780)};
    if (!selfSized().contains(sheet))
        return {QSize(470, 420), std::nullopt};
    return {};
}
} // namespace desktopsheet
