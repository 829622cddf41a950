#include "ui-kit/PlainLabel.h"

#include <QMessageBox>

namespace {

constexpr char markupProperty[] = "vrShowsMarkup";

}

PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Set before the text, so that a guessed layout is never built.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void showMarkup(QLabel *label)
{
    label->setProperty(markupProperty, true);
    label->setTextFormat(Qt::RichText);
}

bool showsMarkup(const QLabel *label)
{
    return label->property(markupProperty).toBool();
}

void showPlainly(QMessageBox *box)
{
    box->setTextFormat(Qt::PlainText);
    // Qt's message box makes its labels itself; the informative one does not
    // follow the box's format.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}
