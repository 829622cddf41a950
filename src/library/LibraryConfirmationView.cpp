/*
 * Turns a LibraryConfirmation state value into the library's rename, confirm and error dialogs and
 * an undo toast. Each action (choose, save, confirm, cancel, dismissError, undo) asks the state
 * for its next step; apply stores the new state and, when the step carries a request, starts a
 * host operation. That operation is a coroutine that outlives its dialog, is counted in m_running
 * and reports to finished(), which folds success or failure into the state, may post the undo
 * toast and emits settled. Every state change passes through setState, which emits itemCleared
 * when the item goes away and calls present() to match the shown dialog to the state.
 */
#include "library/LibraryConfirmationView.h"

#include "library/core/ConversationLibrary.h"
#include "outbox/HapticOperation.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Toasts.h"

#include <QLabel>
#include <QLineEdit>
#include <QUuid>
#include <QVBoxLayout>

using Dialog = LibraryConfirmation::Dialog;
using Request = LibraryConfirmation::Request;

namespace {
QCoro::Task<> organizeOn(QPointer<ConversationLibrary> library, LibraryChoice choice,
                         std::optional<QString> title, SavedHost host)
{
    // With the library gone this returns without error, so the run counts it as a success.
    if (library)
        co_await library->organize(std::move(choice), std::move(title), std::move(host));
}
} // namespace

struct LibraryConfirmationRun
{
    // One host operation of the modifier; it keeps running when its dialog
    // closed and reports to the modifier only while that still exists.
    static QCoro::Task<> run(QPointer<LibraryConfirmationView> view,
                             LibraryConfirmationView::Organize organize, Request request, SavedHost host)
    {
        // Each run gets a fresh brace-less UUID string. Success finishes with the action kind for
        // an undo and the success kind otherwise.
        const HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                        request.committing);
        std::optional<QString> error;
        try {
            co_await organize(request.choice, request.title, host);
            operation.finish(request.undo ? HapticKind::action : HapticKind::success);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            error = failureDescription(failure);
            operation.fail(failure);
        }
        // A result arriving after the view is gone is dropped.
        if (view)
            view->finished(request, error);
    }
};

LibraryConfirmationView::LibraryConfirmationView(ConversationLibrary &library, SavedHost host,
                                                 QWidget *screen)
    : LibraryConfirmationView(
          [kept = QPointer<ConversationLibrary>(&library)](LibraryChoice choice, std::optional<QString> title,
                                                           SavedHost on) {
              // The library is held weakly, so a run started before the library went away does
              // nothing.
              return organizeOn(kept, std::move(choice), std::move(title), std::move(on));
          },
          std::move(host), screen)
{}

LibraryConfirmationView::LibraryConfirmationView(Organize organize, SavedHost host, QWidget *screen)
    : QObject(screen), m_organize(std::move(organize)), m_host(std::move(host)), m_screen(screen),
      m_toastHost(new ToastHost(screen, Binding<std::optional<KitToast>>{
                                            [this] { return m_toast; },
                                            [this](std::optional<KitToast> toast) { m_toast = toast; }}))
{
    setObjectName(QStringLiteral("libraryConfirmation"));
}

LibraryConfirmationView::~LibraryConfirmationView()
{
    if (m_dialog)
        m_dialog->deleteLater();
}

void LibraryConfirmationView::choose(std::optional<LibraryChoice> choice)
{
    apply(m_state.chosen(std::move(choice)));
}

void LibraryConfirmationView::save()
{
    // The field is not bound to the state, so its text is copied in just before saving.
    if (m_titleField)
        m_state.newTitle = m_titleField->text();
    apply(m_state.save());
}

void LibraryConfirmationView::confirm()
{
    apply(m_state.confirm());
}

void LibraryConfirmationView::cancel()
{
    // Cancel and dismissing an error only change the state and never start a request.
    setState(m_state.cancelled());
}

void LibraryConfirmationView::dismissError()
{
    setState(m_state.errorDismissed());
}

void LibraryConfirmationView::undo()
{
    apply(m_state.undo());
}

void LibraryConfirmationView::apply(LibraryConfirmation::Step step)
{
    setState(std::move(step.state));
    // The state and dialog are updated before the request starts.
    if (step.request)
        run(*step.request);
}

void LibraryConfirmationView::setState(LibraryConfirmation state)
{
    // Only the change from an item to none signals itemCleared.
    const bool cleared = m_state.item && !state.item;
    m_state = std::move(state);
    if (cleared)
        emit itemCleared();
    present();
}

void LibraryConfirmationView::run(Request request)
{
    // Counted before starting: an organize that finishes without suspending calls finished()
    // before run returns.
    ++m_running;
    LibraryConfirmationRun::run(QPointer(this), m_organize, std::move(request), m_host);
}

void LibraryConfirmationView::finished(const Request &request, std::optional<QString> error)
{
    --m_running;
    if (error) {
        setState(m_state.failed(*error));
    } else {
        LibraryConfirmation next = m_state.succeeded(request);
        // A new toast is posted only when the state's toast changed. Its action holds a weak
        // pointer, so tapping undo after the view is gone does nothing.
        if (next.toast && next.toast != m_state.toast) {
            KitToast toast;
            toast.message = next.toast->message;
            toast.actionTitle = next.toast->actionTitle;
            toast.symbol = QStringLiteral("archivebox");
            QPointer<LibraryConfirmationView> self(this);
            toast.action = [self] {
                if (self)
                    self->undo();
            };
            m_toast = toast;
        }
        setState(std::move(next));
        // The toast host is refreshed after the new state is set.
        m_toastHost->refresh();
    }
    // Emitted after success and failure alike.
    emit settled();
}

void LibraryConfirmationView::present()
{
    const Dialog wanted = m_state.dialog();
    // The same dialog still on screen is kept, so a rename field keeps what was typed. When the
    // wanted dialog was never built, for lack of a screen, it is tried again.
    if (wanted == m_shown && (m_dialog || wanted == Dialog::none))
        return;
    if (m_dialog) {
        QDialog *old = m_dialog;
        m_dialog = nullptr;
        m_titleField = nullptr;
        // The old sheet is disconnected before it is hidden, so none of its signals reach this
        // view.
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    m_shown = wanted;
    // m_shown is set even without a screen, but with m_dialog null the check above retries on the
    // next present().
    if (wanted == Dialog::none || !m_screen)
        return;

    auto *sheet = new KitSheet(m_state.dialogTitle(), std::nullopt, std::nullopt, 420, false, m_screen);
    // Closing only hides the sheet; it is deleted here or by the destructor, never by Qt on close.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *message = new PlainLabel(m_state.dialogMessage(), sheet);
    message->setObjectName(QStringLiteral("libraryDialogMessage"));
    message->setWordWrap(true);
    message->setFont(fonts::styledFont(13));
    message->setForegroundRole(QPalette::PlaceholderText);
    sheet->fields()->addWidget(message);

    switch (wanted) {
    case Dialog::rename: {
        sheet->setObjectName(QStringLiteral("renameSessionDialog"));
        QPointer<LibraryConfirmationView> self(this);
        // Starts with the state's proposed title; the callback passed here calls save() through a
        // weak pointer.
        m_titleField = new TextRoleField(
            L("会话名称"), m_state.newTitle, false, QStringLiteral("renameSessionField"),
            [self] {
                if (self)
                    self->save();
            },
            sheet);
        m_titleField->setObjectName(QStringLiteral("renameSessionField"));
        m_titleField->setAccessibleName(L("会话名称"));
        sheet->fields()->insertWidget(0, m_titleField);
        auto *cancel = new KitButton(L("取消"), ButtonRole::secondary, false, false, sheet);
        cancel->setObjectName(QStringLiteral("renameSessionCancel"));
        cancel->setAccessibleName(L("取消"));
        auto *save = new KitButton(L("保存"), ButtonRole::primary, false, false, sheet);
        save->setObjectName(QStringLiteral("renameSessionSave"));
        save->setAccessibleName(L("保存"));
        connect(cancel, &QAbstractButton::clicked, this, &LibraryConfirmationView::cancel);
        connect(save, &QAbstractButton::clicked, this, &LibraryConfirmationView::save);
        sheet->addAction(cancel);
        sheet->addAction(save);
        m_titleField->selectAll();
        m_titleField->setFocus();
        break;
    }
    case Dialog::confirm: {
        sheet->setObjectName(QStringLiteral("libraryConfirmDialog"));
        auto *cancel = new KitButton(L("取消"), ButtonRole::secondary, false, false, sheet);
        cancel->setObjectName(QStringLiteral("libraryConfirmCancel"));
        cancel->setAccessibleName(L("取消"));
        auto *action =
            new KitButton(m_state.confirmLabel(),
                          m_state.confirmDestructive() ? ButtonRole::destructive : ButtonRole::primary, false,
                          false, sheet);
        action->setObjectName(QStringLiteral("libraryConfirmAction"));
        action->setAccessibleName(m_state.confirmLabel());
        connect(cancel, &QAbstractButton::clicked, this, &LibraryConfirmationView::cancel);
        connect(action, &QAbstractButton::clicked, this, &LibraryConfirmationView::confirm);
        sheet->addAction(cancel);
        sheet->addAction(action);
        // Keyboard focus starts on the cancel button, not on the action.
        cancel->setFocus();
        break;
    }
    case Dialog::error: {
        sheet->setObjectName(QStringLiteral("libraryErrorDialog"));
        auto *ok = new KitButton(L("好"), ButtonRole::primary, false, false, sheet);
        ok->setObjectName(QStringLiteral("libraryErrorOK"));
        ok->setAccessibleName(L("好"));
        connect(ok, &QAbstractButton::clicked, this, &LibraryConfirmationView::dismissError);
        sheet->addAction(ok);
        ok->setFocus();
        break;
    }
    case Dialog::none:
        break;
    }
    // Escape or the window's close button close the dialog like "取消" (or "好").
    connect(sheet, &QDialog::rejected, this, [this, wanted] {
        if (m_shown != wanted)
            return;
        if (wanted == Dialog::error)
            dismissError();
        else
            cancel();
    });
    m_dialog = sheet;
    // open() shows the sheet window-modal and returns at once.
    sheet->open();
}
