#pragma once

#include "library/core/LibraryConfirmation.h"
#include "model/KitToast.h"
#include "model/SavedHost.h"
#include "ui-kit/KitState.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include <QDialog>
class ConversationLibrary;
class QLineEdit;
class QWidget;
class ToastHost;

// Watches a screen's pending library choice: a rename asks for the name, an
// archive is applied at once and offers an undo toast, the other actions ask
// first; every choice goes to the host through `organize` and a failure
// is shown in the dialog "操作未完成". The screen owns this object (a child of
// its widget) and hands it each choice its menus make.
class LibraryConfirmationView final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibraryConfirmationView)
public:
    // Applies a choice on `host` (with the new title of a rename); throws
    // the failure.
    using Organize =
        std::function<QCoro::Task<>(LibraryChoice, std::optional<QString> title, SavedHost host)>;

    LibraryConfirmationView(Organize organize, SavedHost host, QWidget *screen);
    // Each choice goes to `library`, held weakly: once it is gone a choice
    // does nothing.
    LibraryConfirmationView(ConversationLibrary &library, SavedHost host, QWidget *screen);
    ~LibraryConfirmationView() override;

    // The screen's pending choice became `choice`.
    void choose(std::optional<LibraryChoice> choice);
    const LibraryConfirmation &state() const { return m_state; }
    // The dialog on screen now (rename, confirmation or error), if any.
    QDialog *dialog() const { return m_dialog; }
    const std::optional<KitToast> &toast() const { return m_toast; }
    ToastHost *toastHost() const { return m_toastHost; }
    // Host operations started here that have not ended yet.
    int running() const { return m_running; }

    // The rename dialog's "保存", the confirmation's action button, "取消" of
    // either, "好" of the error dialog and the toast's "撤销".
    void save();
    void confirm();
    void cancel();
    void dismissError();
    void undo();

signals:
    // The pending choice was cleared (by a dialog or by an archive starting).
    void itemCleared();
    // A host operation ended, successfully or not.
    void settled();

private:
    void apply(LibraryConfirmation::Step step);
    void setState(LibraryConfirmation state);
    void present();
    void run(LibraryConfirmation::Request request);
    void finished(const LibraryConfirmation::Request &request, std::optional<QString> error);
    friend struct LibraryConfirmationRun;

    const Organize m_organize;
    SavedHost m_host;
    QPointer<QWidget> m_screen;
    LibraryConfirmation m_state;
    std::optional<KitToast> m_toast;
    ToastHost *m_toastHost;
    QPointer<QDialog> m_dialog;
    LibraryConfirmation::Dialog m_shown = LibraryConfirmation::Dialog::none;
    QLineEdit *m_titleField = nullptr;
    int m_running = 0;
};
