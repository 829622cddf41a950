/*
 * Registers the diagnostics and licenses sheet builders in the window's screen set. Each built
 * dialog is turned into an embedded widget that clears the window's sheet slot when it finishes.
 */
#include "app/DiagnosticScreens.h"

#include "app/LicensesView.h"
#include "pairing/DiagnosticsView.h"
#include "window/WindowScreens.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace diagnosticscreens {

namespace {
// Shown inside the window's sheet slot, which closes with the sheet.
void closesTheSlot(QDialog *sheet, const SheetContext &context)
{
    // Makes the dialog a plain child widget rather than its own top-level window.
    sheet->setWindowFlags(Qt::Widget);
    const auto close = context.setSheet;
    // The sheet is the receiver, so the connection ends with it; the callback is copied in.
    QObject::connect(sheet, &QDialog::finished, sheet, [close] {
        if (close)
            close(std::nullopt);
    });
}
} // namespace

void add(WindowScreens &screens)
{
    screens.sheets.insert(SheetKind::diagnostics, [](const SheetContext &context) -> QWidget * {
        // Diagnostics needs a workspace, so there is no sheet without one.
        if (!context.workspace)
            return nullptr;
        auto *view = new DiagnosticsView(*context.workspace, context.host);
        closesTheSlot(view, context);
        return view;
    });
    screens.sheets.insert(SheetKind::licenses, [](const SheetContext &context) -> QWidget * {
        auto *view = new LicensesView();
        closesTheSlot(view, context);
        return view;
    });
}

} // namespace diagnosticscreens
