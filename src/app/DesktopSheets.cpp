#include "app/DesktopSheets.h"

#include <QHash>
#include <QSize>

namespace desktopsheet {
QString rawValue(DesktopSheet sheet)
{
    switch (sheet) {
    case DesktopSheet::unionFocus: return QStringLiteral("unionFocus");
    case DesktopSheet::automations: return QStringLiteral("automations");
    case DesktopSheet::recovery: return QStringLiteral("recovery");
    case DesktopSheet::diagnostics: return QStringLiteral("diagnostics");
    case DesktopSheet::github: return QStringLiteral("github");
    case DesktopSheet::add: return QStringLiteral("add");
    case DesktopSheet::manage: return QStringLiteral("manage");
    case DesktopSheet::project: return QStringLiteral("project");
    case DesktopSheet::usage: return QStringLiteral("usage");
    case DesktopSheet::archive: return QStringLiteral("archive");
    case DesktopSheet::accounts: return QStringLiteral("accounts");
    case DesktopSheet::modelServices: return QStringLiteral("modelServices");
    case DesktopSheet::avatar: return QStringLiteral("avatar");
    case DesktopSheet::batch: return QStringLiteral("batch");
    case DesktopSheet::licenses: return QStringLiteral("licenses");
    case DesktopSheet::unionImport: return QStringLiteral("unionImport");
    case DesktopSheet::settings: return QStringLiteral("settings");
    }
    return {};
}

std::optional<DesktopSheet> fromRawValue(const QString &raw)
{
    for (DesktopSheet sheet : allCases)
        if (rawValue(sheet) == raw)
            return sheet;
    return std::nullopt;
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
    if (sheet == DesktopSheet::settings)
        return {QSize(640, 640), QSize(700, 780)};
    if (!selfSized().contains(sheet))
        return {QSize(470, 420), std::nullopt};
    return {};
}
} // namespace desktopsheet

namespace desktopsheets {
namespace {
QHash<int, Factory> &factories()
{
    static QHash<int, Factory> table;
    return table;
}
} // namespace

void provide(DesktopSheet sheet, Factory factory)
{
    factories().insert(int(sheet), std::move(factory));
}

bool available(DesktopSheet sheet)
{
    return factories().contains(int(sheet));
}

QWidget *build(DesktopSheet sheet, const DesktopSheetContext &context)
{
    const auto found = factories().constFind(int(sheet));
    if (found == factories().constEnd())
        return nullptr;
    return (*found)(context);
}

void clearForTesting()
{
    factories().clear();
}
} // namespace desktopsheets
