#pragma once

#include "pairing/core/HostPairingForm.h"
#include "ui-kit/Look.h"

#include <QPointer>

class ErrorLine;
class KitButton;
class QLabel;
class QLineEdit;
#include <QMessageBox>
class QPushButton;
class QVBoxLayout;
class SpinningRing;

// The host pairing form: adds a host from a pasted pairing link, or edits the
// alias, address and token of a saved host, or removes it. It shows the
// state of a HostPairingForm and passes the user's input to it; `done` tells
// the opener to close it.
class HostPairingView final : public KitWidget
{
    Q_OBJECT
public:
    HostPairingView(std::shared_ptr<HostPairingOperations> operations, std::optional<SavedHost> editing,
                    std::optional<RelayInvite> invite = std::nullopt, QWidget *parent = nullptr);
    ~HostPairingView() override;

    HostPairingForm &form() { return *m_form; }
    // The open question, if any: "切换连接？" or the removal confirmation.
    QMessageBox *switchAlert() const { return m_switchAlert; }
    QMessageBox *removalConfirmation() const { return m_removal; }
    // Takes a text as if it had been pasted.
    void paste(const QString &text);

signals:
    void done();

protected:
    void refresh() override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    // Asks for the height the form needs at its width, and has the window
    // around it grow to give it.
    void fitHeight();
    void askSwitch();
    void askRemoval();

    HostPairingForm *m_form;
    bool m_appeared = false;
    QLabel *m_title = nullptr;
    QWidget *m_menus = nullptr;
    QWidget *m_addSection = nullptr;
    QLabel *m_addHeader = nullptr;
    QLabel *m_addFooter = nullptr;
    KitButton *m_paste = nullptr;
    QWidget *m_busyRow = nullptr;
    SpinningRing *m_ring = nullptr;
    QWidget *m_editSection = nullptr;
    QLineEdit *m_alias = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_token = nullptr;
    // What each field holds, above it: a prefilled field's placeholder is
    // gone, so the caption is what still names it.
    QLabel *m_aliasCaption = nullptr;
    QLabel *m_addressCaption = nullptr;
    QLabel *m_tokenCaption = nullptr;
    QLabel *m_accountHeader = nullptr;
    QLabel *m_accountText = nullptr;
    QLabel *m_supportedCLIs = nullptr;
    KitButton *m_remove = nullptr;
    ErrorLine *m_error = nullptr;
    KitButton *m_cancel = nullptr;
    KitButton *m_save = nullptr;
    QPointer<QMessageBox> m_switchAlert;
    QPointer<QMessageBox> m_removal;
    // The sheet the form is shown in, whose frame may not close it while a
    // save runs.
    QPointer<QWidget> m_frame;
};
