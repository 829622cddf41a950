#include "app/DiagnosticScreens.h"

#include "window/WindowScreens.h"
#include "app/LicensesView.h"
#include "pairing/DiagnosticsView.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace diagnosticscreens {

namespace {
// Shown inside the window's sheet slot, which closes with the sheet.
void closesTheSlot(QDialog *sheet, const SheetContext &context)
{
    sheet->setWindowFlags(Qt::Widget);
    const auto close = context.setSheet;
    QObject::connect(sheet, &QDialog::finished, sheet, [close] {
        if (close)
            close(std::nullopt);
    });
}
} // namespace

DiagnosticsView::Operations operations(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    DiagnosticsView::Operations operations;
    operations.facts = [alive](const SavedHost &host) {
        if (alive)
            return connectiondiagnostics::gather(host, *alive);
        connectiondiagnostics::Facts facts;
        facts.host = host;
        return facts;
    };
    operations.watch = [alive](QObject *receiver, std::function<void()> changed) {
        if (!alive)
            return;
        for (auto signal : {&Workspace::infoChanged, &Workspace::reachableAtChanged})
            QObject::connect(alive, signal, receiver, changed);
    };
    operations.relay = [alive]() -> std::shared_ptr<RelayTransport> {
        return alive ? alive->relay() : nullptr;
    };
    return operations;
}

void add(WindowScreens &screens)
{
    screens.sheets.insert(SheetKind::diagnostics, [](const SheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        auto *view = new DiagnosticsView(operations(*context.workspace), context.host);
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
