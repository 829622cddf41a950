#include "app/ReadingScreens.h"

#ifdef VR_WEB_READER
#include "text/Localization.h"
#include "transcript/web/ReaderDemoView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#endif

namespace readingscreens {

void add([[maybe_unused]] ThreadView::Sheets &sheets)
{
#ifdef VR_WEB_READER
    sheets.insert(ThreadView::Sheet::readingDemo, [](ThreadView &screen) -> QDialog * {
        auto *sheet = new QDialog(&screen);
        sheet->setObjectName(QStringLiteral("readingDemoSheet"));
        sheet->setWindowTitle(L("阅读示例"));
        sheet->setAccessibleName(L("阅读示例"));
        sheet->setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *demo = new ReaderDemoView(sheet);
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
#endif
}

QMainWindow *demoWindow()
{
#ifdef VR_WEB_READER
    auto *window = new QMainWindow;
    window->setObjectName(QStringLiteral("readingDemo"));
    window->setWindowTitle(QStringLiteral("Razedu CLI"));
    window->setCentralWidget(new ReaderDemoView(window));
    window->resize(1220, 770);
    return window;
#else
    return nullptr;
#endif
}

} // namespace readingscreens
