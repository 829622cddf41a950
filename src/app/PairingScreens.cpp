#include "app/PairingScreens.h"

#include "window/core/AppNotifications.h"
#include "window/WindowScreens.h"
#include "approvals/ApprovalRecordView.h"
#include "pairing/HostPairingView.h"
#include "pairing/RemoteWizardView.h"
#include "workspace/Workspace.h"

#include <QDialog>
#include <QPointer>

namespace pairingscreens {

namespace {
// The host form in the window's sheet slot, or, on first run, in a dialog of
// its own; it closes whichever holds it when it is done.
QWidget *pairingForm(const SheetContext &context, bool manage)
{
    if (!context.workspace)
        return nullptr;
    const std::optional<SavedHost> editing = manage ? context.workspace->selected() : std::nullopt;
    if (manage && !editing)
        return nullptr;
    auto *view = new HostPairingView(std::make_shared<WorkspaceHostPairing>(*context.workspace), editing);
    QPointer<HostPairingView> held(view);
    const auto close = context.setSheet;
    QObject::connect(view, &HostPairingView::done, view, [held, close] {
        if (close)
            close(std::nullopt);
        // A stored host may replace the window that opened the sheet; the
        // dialog closes all the same.
        if (held)
            if (auto *dialog = qobject_cast<QDialog *>(held->window()); dialog && dialog->isVisible())
                dialog->close();
    });
    return view;
}
} // namespace

void add(WindowScreens &screens, AppNotifications &notifications)
{
    screens.sheets.insert(SheetKind::add,
                          [](const SheetContext &context) { return pairingForm(context, false); });
    screens.sheets.insert(SheetKind::manage,
                          [](const SheetContext &context) { return pairingForm(context, true); });
    screens.remoteWizard = [notifications = &notifications](RemoteConnection &remote,
                                                            Workspace &workspace) -> QWidget * {
        RemoteWizardView::Options options;
        options.openChat = [notifications] { notifications->requestWindow(QStringLiteral("chat")); };
        options.openApprovalRecord = [relay = workspace.relay()](QWidget *parent, const Pairing &pairing) {
            auto *record = new ApprovalRecordView(pairing, relay, parent);
            record->setAttribute(Qt::WA_DeleteOnClose);
            record->open();
        };
        return new RemoteWizardView(remote, &workspace, std::move(options));
    };
}

} // namespace pairingscreens
