/*
 * Registers the recovery sheet, which builds a RecoveryCenter over the window's workspace and host
 * and clears the sheet slot when the centre finishes.
 */
#include "app/RecoveryScreens.h"

#include "window/WindowScreens.h"
#include "approvals/RecoveryCenter.h"
#include "outbox/OutboxSender.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace recoveryscreens {

void add(WindowScreens &screens, OutboxSender &outbox)
{
    // Guarded so that, once the outbox sender is destroyed, `handling` reports false instead of
    // reaching it.
    QPointer<OutboxSender> sender(&outbox);
    screens.sheets.insert(SheetKind::recovery, [sender](const SheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        // The records of the window's own host, inside the window's sheet
        // slot, which closes when the centre is done.
        RecoveryCenter::Operations operations;
        operations.workspace = context.workspace;
        operations.handling = [sender](const QString &request) {
            return sender && sender->isHandling(request);
        };
        auto *center =
            new RecoveryCenter(context.workspace->sessionLists(), std::move(operations), context.host);
        // Qt::Widget embeds the dialog in the sheet slot instead of giving it a top-level window.
        center->setWindowFlags(Qt::Widget);
        const auto close = context.setSheet;
        QObject::connect(center, &QDialog::finished, center, [close] {
            if (close)
                close(std::nullopt);
        });
        return center;
    });
}

} // namespace recoveryscreens
