/*
 * Asks the user to confirm in person with an application-modal warning box, and resolves to true
 * only when the confirm button was the one clicked. installIfMissing registers one shared instance
 * as the presence check when none is set yet.
 */
#include "approvals/UserPresenceDialog.h"

#include "text/Localization.h"
#include "ui-kit/DialogEnd.h"
#include "ui-kit/PlainLabel.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

QCoro::Task<bool> UserPresenceDialog::confirm(QString reason)
{
    auto *box = new QMessageBox(QMessageBox::Warning, L("本人确认"), reason, QMessageBox::NoButton,
                                QApplication::activeWindow());
    box->setObjectName(QStringLiteral("userPresence"));
    // The box goes once closed; its answer is taken while it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(L("确认是你本人在这台电脑前批准这次操作。"));
    showPlainly(box);
    QPushButton *yes = box->addButton(L("是我本人，批准"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("userPresenceConfirm"));
    QPushButton *no = box->addButton(L("取消"), QMessageBox::RejectRole);
    no->setObjectName(QStringLiteral("userPresenceCancel"));
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    box->setWindowModality(Qt::ApplicationModal);
    // Shared with the click handler because the box deletes itself on close. It starts false, so a
    // close without a click reads as no.
    auto confirmed = std::make_shared<bool>(false);
    // With the box as context, the connection ends when the box is destroyed.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [confirmed, yes](QAbstractButton *clicked) { *confirmed = clicked == yes; });
    box->open();
    // Closed by its window's frame or with the window under it: no answer,
    // which is no.
    co_await dialogEnd(box);
    co_return *confirmed;
}

void UserPresenceDialog::installIfMissing()
{
    // A function-local static lives until the program ends, so the pointer handed to setShared
    // stays valid. It is built on the first call.
    static UserPresenceDialog dialog;
    if (!UserPresence::installed())
        UserPresence::setShared(&dialog);
}
