/*
 * Builds the scroll area, page and column shared by the automations screens. The scroll area and
 * its viewport get a transparent Window colour and no background fill, so the paper behind them
 * shows, and the column gets fixed margins and the caller's spacing.
 */
#include "automations/AutomationsPage.h"

#include <QApplication>
#include <QFrame>
#include <QPalette>

AutomationsScrolledPage automationsScrolledPage(QWidget *parent, int spacing)
{
    AutomationsScrolledPage made;
    made.scroll = new QScrollArea(parent);
    made.scroll->setWidgetResizable(true);
    made.scroll->setFrameShape(QFrame::NoFrame);
    made.scroll->viewport()->setAutoFillBackground(false);
    made.page = new QWidget(made.scroll);
    made.page->setAutoFillBackground(false);
    // The page's paper shows through the scrolled column.
    for (QWidget *clear : {static_cast<QWidget *>(made.scroll), made.scroll->viewport()}) {
        QPalette palette = clear->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        clear->setPalette(palette);
    }
    // Palettes pass to children, so the page takes the application's palette back and only the
    // scroll area and viewport stay transparent.
    made.page->setPalette(QApplication::palette());
    made.column = new QVBoxLayout(made.page);
    made.column->setContentsMargins(18, 4, 18, 18);
    made.column->setSpacing(spacing);
    return made;
}
