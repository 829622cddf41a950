/*
 * Registers the composer's folder picker and the new-project sheet on the window's screens. The
 * picker is built on demand with the relay captured at registration. The sheet lives inside the
 * window's sheet slot and clears that slot when it is dismissed.
 */
#include "app/ComposeScreens.h"

#include "compose/FolderPicker.h"
#include "compose/NewProjectSheet.h"
#include "library/LibraryNewProjects.h"
#include "library/core/ConversationLibrary.h"
#include "window/WindowScreens.h"

#include <QPointer>

namespace composescreens {

void add(WindowScreens &screens, const std::shared_ptr<RelayTransport> &relay)
{
    screens.folderBrowser = [relay](QWidget *parent, const SavedHost &host, const QStringList &recent,
                                    const QString &selected, bool startAtHome,
                                    std::function<void(QString)> chosen) {
        auto *picker =
            new FolderPicker(host, relay, recent, selected, startAtHome, std::move(chosen), parent);
        // The picker is deleted when it closes, rather than staying under `parent` until the
        // parent goes.
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->open();
    };
    screens.sheets.insert(SheetKind::project, [](const SheetContext &context) -> QWidget * {
        if (!context.library)
            return nullptr;
        auto *sheet = new NewProjectView(context.library->workspace(),
                                         std::make_shared<LibraryNewProjects>(*context.library), context.host,
                                         context.onAddProject);
        // Shown inside the window's sheet slot, which closes it.
        sheet->setWindowFlags(Qt::Widget);
        // setSheet is copied out so the slot callback does not refer to `context`. With `sheet` as
        // the connection's context, the connection ends with the sheet.
        const auto close = context.setSheet;
        QObject::connect(sheet, &QDialog::rejected, sheet, [close] {
            if (close)
                close(std::nullopt);
        });
        return sheet;
    });
}

} // namespace composescreens
