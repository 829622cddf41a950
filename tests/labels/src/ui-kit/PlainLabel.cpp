// The helpers themselves build the one QLabel and set the formats.
#include <QLabel>
PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
void showMarkup(QLabel *label) { label->setTextFormat(Qt::RichText); }
void setPlainToolTip(QWidget *widget, const QString &text) { widget->setToolTip(plainToolTipText(text)); }
