#include "app/ReadingScreens.h"

#include "app/WebReaderLoader.h"
#include "text/Localization.h"
#include "transcript/web/WebReaderPlugin.h"
#include "ui-kit/PlainLabel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// In place of the demo when the web reader's module cannot be opened: what
// failed, and the reason for whoever looks into it.
QDialog *unavailableMessage(QWidget *parent, const QString &reason)
{
    auto *box = new QMessageBox(QMessageBox::Warning, L("阅读示例"), L("网页阅读器未能打开。"),
                                QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("readingDemoUnavailable"));
    box->setAccessibleName(L("网页阅读器未能打开。"));
    box->setInformativeText(reason);
    showPlainly(box);
    QPushButton *ok = box->addButton(L("好"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("readingDemoUnavailableOk"));
    ok->setAccessibleName(L("好"));
    return box;
}
} // namespace

namespace readingscreens {

void add(ConversationView::Sheets &sheets)
{
    if (!webreaderloader::built())
        return;
    sheets.insert(ConversationView::Sheet::readingDemo, [](ConversationView &screen) -> QDialog * {
        // The module, and the web engine with it, is opened here, the first
        // time the demo is asked for.
        const webreaderloader::Opened &reader = webreaderloader::shared();
        if (!reader.plugin)
            return unavailableMessage(&screen, reader.error);
        auto *sheet = new QDialog(&screen);
        sheet->setObjectName(QStringLiteral("readingDemoSheet"));
        sheet->setWindowTitle(L("阅读示例"));
        sheet->setAccessibleName(L("阅读示例"));
        sheet->setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        QWidget *demo = reader.plugin->createReaderDemo(sheet);
        layout->addWidget(demo, 1);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, sheet);
        buttons->setContentsMargins(12, 8, 12, 12);
        QPushButton *done = buttons->button(QDialogButtonBox::Close);
        done->setText(L("完成"));
        done->setAccessibleName(L("完成"));
        done->setObjectName(QStringLiteral("readingDemoDone"));
        QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
        layout->addWidget(buttons);
        // The demo's own frame (at least 640 by 500) under the bar of its
        // button; it opens at 840 by 740.
        sheet->resize(demo->size().expandedTo(QSize(840, 740)));
        return sheet;
    });
}

QMainWindow *demoWindow(QString &error)
{
    if (!webreaderloader::built())
        return nullptr;
    const webreaderloader::Opened &reader = webreaderloader::shared();
    if (!reader.plugin) {
        error = L("网页阅读器未能打开。") + QLatin1Char(' ') + reader.error;
        return nullptr;
    }
    auto *window = new QMainWindow;
    window->setObjectName(QStringLiteral("readingDemo"));
    window->setWindowTitle(QStringLiteral("Razedu CLI"));
    window->setCentralWidget(reader.plugin->createReaderDemo(window));
    window->resize(1220, 770);
    return window;
}

} // namespace readingscreens
