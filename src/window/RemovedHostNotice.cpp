/*
 * Builds and opens the two notices shown when a host is removed: one counting the prompts
 * withdrawn unsent, with their texts as details, and one warning that the host could not be
 * reached. Both public show functions go through openNotice, which gives the box the window as its
 * parent and deletes it when it closes.
 */
#include "window/RemovedHostNotice.h"

#include "text/Localization.h"
#include "ui-kit/PlainLabel.h"

#include <QMessageBox>
#include <QWidget>

namespace {
void openNotice(QWidget *window, const QString &name, QMessageBox::Icon icon, const QString &text,
                const QString &details)
{
    // Without a window there is no parent to own the box, so nothing is shown.
    if (!window)
        return;
    auto *box = new QMessageBox(icon, L("移除主机"), text, QMessageBox::Ok, window);
    box->setObjectName(name);
    // The box deletes itself once dismissed, so the caller never holds or frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (!details.isEmpty()) {
        box->setInformativeText(details);
        // Set only when there are details, so the withdrawn texts can be selected and copied.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // The texts are the person's own, shown as written: the informative
    // label too, which the box makes only once it is given a text.
    showPlainly(box);
    box->open();
}
} // namespace

QString removedhostnotice::withdrawnText(qsizetype count)
{
    // The count fills the {0} slot; for example, three withdrawn texts give "3".
    return L("已撤回 {0} 条还没有发到已移除主机的消息，它们的内容如下：", QString::number(count));
}

QString removedhostnotice::unreachedText(const QString &host)
{
    return L("连不上已移除的主机 {0}，没能在那里撤销这台电脑的授权。", host);
}

void removedhostnotice::showWithdrawn(QWidget *window, const QStringList &texts)
{
    // When nothing was withdrawn, no notice is shown.
    if (texts.isEmpty())
        return;
    // Texts are separated by a blank line; for example, "a" and "b" become "a\n\nb".
    openNotice(window, QStringLiteral("removedHostWithdrawn"), QMessageBox::Information,
               withdrawnText(texts.size()), texts.join(QStringLiteral("\n\n")));
}

void removedhostnotice::showUnreached(QWidget *window, const QString &host)
{
    // No details, so this box gets no informative text and no selectable text.
    openNotice(window, QStringLiteral("removedHostUnreached"), QMessageBox::Warning, unreachedText(host), {});
}
