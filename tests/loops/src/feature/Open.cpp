#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>

// The forms that leave the loop to the application: nothing refused. A
// comment may say exec(), QEventLoop or setMenu(), and a name may end in
// exec or begin with setMenu.
void ask(QWidget *asker, QMenu *menu, QToolButton *button, ModelChip *chip)
{
    auto *box = new QMessageBox(QMessageBox::Question, "Remove?", "Remove it?", QMessageBox::NoButton, asker);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, asker, [](int) {});
    box->open();
    auto *chooser = new QFileDialog(asker);
    chooser->open();
    menu->popup(QPoint());
    popupmenus::attach(button, menu);
    chip->setMenuContent({}, {});
    const QString command = QStringLiteral("exec");
    run_exec(command);
}
