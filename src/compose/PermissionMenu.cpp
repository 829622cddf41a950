/*
 * Builds the three window-modal alerts of permissionalerts on two shared helpers. alert makes a
 * QMessageBox that deletes itself on close, uses the title as window title, main text and
 * accessible name, and hands it to showPlainly. button adds one button with an object name and an
 * accessible name. Each public function sets an icon and its buttons, then returns the box for the
 * caller to open. In every alert one button is both default and escape, so Enter and Escape give
 * the same answer.
 */
#include "compose/PermissionMenu.h"

#include "compose/core/ModelControlsRules.h"
#include "text/Localization.h"
#include "ui-kit/PlainLabel.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace {
// WA_DeleteOnClose frees the box once it is closed, so the returned pointer must not be kept past
// that. Qt::WindowModal blocks only the parent's window, not the whole application.
QMessageBox *alert(const QString &id, const QString &title, const QString &message, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(id);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setAccessibleName(title);
    showPlainly(box);
    return box;
}

QPushButton *button(QMessageBox *box, const QString &title, QMessageBox::ButtonRole role, const QString &id)
{
    QPushButton *added = box->addButton(title, role);
    added->setObjectName(id);
    added->setAccessibleName(title);
    return added;
}
} // namespace

namespace permissionalerts {

QMessageBox *fullAccess(QWidget *parent)
{
    QMessageBox *box = alert(
        QStringLiteral("fullAccessConfirmation"), L("完全放行？"),
        L("CLI 将不经任何确认执行命令、修改或删除文件，也可能访问网络。只在你信任这个项目和这条指令时使用。"),
        parent);
    box->setIcon(QMessageBox::Warning);
    button(box, L("仍然完全放行"), QMessageBox::DestructiveRole, QStringLiteral("confirmFullAccess"));
    QPushButton *cancel = button(box, L("取消"), QMessageBox::RejectRole, QStringLiteral("cancelFullAccess"));
    // Cancel is both default and escape, so neither Enter nor Escape grants full access. Only a
    // click on the destructive button confirms it.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

QMessageBox *modeNotice(PermissionMode notice, const QList<PermissionMode> &supported, QWidget *parent)
{
    QMessageBox *box = alert(QStringLiteral("modeNotice"), modelcontrols::noticeTitle(notice),
                             modelcontrols::noticeMessage(notice, supported), parent);
    box->setIcon(QMessageBox::Information);
    // With a single button serving as default and escape, any way of dismissing the notice ends on
    // the same button.
    QPushButton *ok = button(box, L("知道了"), QMessageBox::RejectRole, QStringLiteral("modeNoticeOK"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    return box;
}

QMessageBox *goneModel(const std::optional<QString> &gone, QWidget *parent)
{
    QMessageBox *box =
        alert(QStringLiteral("goneModel"), L("模型已不可用"), modelcontrols::goneMessage(gone), parent);
    box->setIcon(QMessageBox::Information);
    QPushButton *ok = button(box, L("知道了"), QMessageBox::RejectRole, QStringLiteral("goneModelOK"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    return box;
}

} // namespace permissionalerts
