/*
 * Shows an icon beside a word-wrapped message on a rounded surface. refresh reads the text and
 * symbol again through the ErrorWording callbacks and re-applies fonts and colours. It puts off
 * drawing the icon while the widget is hidden, and showEvent draws any icon still pending.
 * setMessage stores the raw message, and the wording turns it into the text shown.
 */
#include "ui-kit/ErrorLine.h"

#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

ErrorLine::ErrorLine(const QString &message, ErrorWording wording, QWidget *parent)
    : KitWidget(parent), m_message(message), m_wording(std::move(wording)), m_icon(new PlainLabel(this)),
      m_text(new PlainLabel(this))
{
    setObjectName(QStringLiteral("errorLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    m_text->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("errorLineText"));
    m_icon->setObjectName(QStringLiteral("errorLineIcon"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    refresh();
}

void ErrorLine::setMessage(const QString &message)
{
    m_message = message;
    refresh();
}

QString ErrorLine::displayText() const
{
    // With no text callback, the raw message is shown unchanged.
    return m_wording.text ? m_wording.text(m_message) : m_message;
}

QString ErrorLine::symbol() const
{
    // With no symbol callback, a default symbol name is used.
    return m_wording.symbol ? m_wording.symbol(m_message) : QStringLiteral("info.circle.fill");
}

void ErrorLine::refresh()
{
    const QFont iconFont = fonts::styledFont(13);
    // The icon is a square as tall as the ascent of a 13-size styled font, so it lines up with a
    // line of text.
    const int side = QFontMetrics(iconFont).ascent();
    m_icon->setFixedSize(side, side);
    // Most lines wait hidden for an error that never comes: the icon is
    // drawn when the line shows.
    m_iconDrawn = false;
    // refresh called from the constructor runs before any show, so the first icon is always drawn
    // by showEvent.
    if (isVisible())
        drawIcon();
    m_text->setFont(fonts::styledFont(TextStyle::footnote));
    QColor textColor = color(&Ink::text);
    textColor.setAlphaF(0.86f);
    paint::setTextColor(m_text, textColor);
    // At most two lines.
    m_text->setMaximumHeight(QFontMetrics(m_text->font()).lineSpacing() * 2 + 2);
    m_text->setText(displayText());
    // The accessible name wraps the shown text in a localized template and is rebuilt on each
    // refresh.
    setAccessibleName(L("提示，{0}", displayText()));
    update();
}

void ErrorLine::drawIcon()
{
    // The pixmap is rendered at the label's width and the screen's pixel ratio.
    m_icon->setPixmap(Symbols::pixmap(symbol(), color(&Ink::muted), m_icon->width(), devicePixelRatioF()));
    m_iconDrawn = true;
}

void ErrorLine::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    // The icon is drawn only if refresh left it pending, so showing the line again does not render
    // it again.
    if (!m_iconDrawn)
        drawIcon();
}

void ErrorLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint::fill(painter, rect(), 12, color(&Ink::surface));
}
