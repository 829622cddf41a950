#include "app/LibraryScreens.h"

#include "app/DesktopSheets.h"
#include "library/ArchivedList.h"
#include "library/BatchSessionView.h"
#include "workspace/Workspace.h"

namespace libraryscreens {

namespace {
// Shown inside the window's sheet slot, which closes it when it ends.
QWidget *inSlot(QDialog *sheet, const DesktopSheetContext &context)
{
    sheet->setWindowFlags(Qt::Widget);
    const auto close = context.setSheet;
    QObject::connect(sheet, &QDialog::finished, sheet, [close] {
        if (close)
            close(std::nullopt);
    });
    return sheet;
}
} // namespace

void install()
{
    desktopsheets::provide(DesktopSheet::batch, [](const DesktopSheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        BatchSessionScope scope = BatchSessionScope::all();
        if (context.batchProject)
            for (const ProjectGroup &group : context.workspace->projects())
                if (group.id == *context.batchProject)
                    scope = BatchSessionScope::project(group);
        return inSlot(new BatchSessionView(*context.workspace, context.host, scope), context);
    });
    desktopsheets::provide(DesktopSheet::archive, [](const DesktopSheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        return inSlot(new ArchivedList(*context.workspace, context.host), context);
    });
}

} // namespace libraryscreens
