#pragma once

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

// A scrolled column of the automations screens, through which the page's
// paper shows; the caller fills `column` and sets `page` on `scroll` once
// it is filled.
struct AutomationsScrolledPage
{
    QScrollArea *scroll = nullptr;
    QWidget *page = nullptr;
    QVBoxLayout *column = nullptr;
};

AutomationsScrolledPage automationsScrolledPage(QWidget *parent, int spacing);
