#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

// The forms that leave the loop to the application: nothing refused. A
// comment may say exec() or QEventLoop, and a name may end in exec.
void ask(QWidget *asker, QMenu *menu)
{
    auto *box = new QMessageBox(QMessageBox::Question, "Remove?", "Remove it?", QMessageBox::NoButton, asker);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, asker, [](int) {});
    box->open();
    auto *chooser = new QFileDialog(asker);
    chooser->open();
    menu->popup(QPoint());
    const QString command = QStringLiteral("exec");
    run_exec(command);
}
