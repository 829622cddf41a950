#include "approvals/UserPresenceDialog.h"

#include "text/Localization.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <qcoro/qcorosignal.h>

QCoro::Task<bool> UserPresenceDialog::confirm(QString reason)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, L("本人确认"), reason,
                                                QMessageBox::NoButton, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("userPresence"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(L("确认是你本人在这台电脑前批准这次操作。"));
    QPushButton *yes = box->addButton(L("是我本人，批准"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("userPresenceConfirm"));
    QPushButton *no = box->addButton(L("取消"), QMessageBox::RejectRole);
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    box->setWindowModality(Qt::ApplicationModal);
    box->open();
    const int result = co_await qCoro(box.data(), &QMessageBox::finished);
    Q_UNUSED(result);
    co_return box && box->clickedButton() == yes;
}

void UserPresenceDialog::installIfMissing()
{
    static UserPresenceDialog dialog;
    if (!UserPresence::installed())
        UserPresence::setShared(&dialog);
}
