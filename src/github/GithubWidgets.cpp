/*
 * Builds the small widgets GitHub sheets are made of: styled labels, label and value rows, flat
 * button rows and a rounded section box. Each builder applies the current look once and connects
 * to Look::changed, with the widget as the connection's context, so fonts, colours and icons
 * follow later look changes. applySheetStyle does the same for a sheet's root palette, guarded by
 * a dynamic property so it connects only once. GithubSection paints its box behind the row frame
 * only after addRow has put a row in it.
 */
#include "github/GithubWidgets.h"

#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace githubwidgets {

// Returns a pointer to an Ink member, which callers hand on to text() or ink(); muted is both its
// own case and the result for any tone the switch does not name.
InkColor Ink::*toneColor(githubrules::Tone tone)
{
    switch (tone) {
    case githubrules::Tone::success:
        return &Ink::success;
    case githubrules::Tone::danger:
        return &Ink::danger;
    case githubrules::Tone::muted:
        break;
    }
    return &Ink::muted;
}

QLabel *text(const QString &text, TextStyle style, InkColor Ink::*color, QWidget *parent, bool selectable,
             bool wraps)
{
    LabelOptions options;
    options.wraps = wraps;
    QLabel *label = inkLabel(text, fonts::styledFont(style), color, parent, options);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The accessible name is the text given here; a later setText on the label leaves it as it
    // was.
    label->setAccessibleName(text);
    // Labels of a form that lives on follow the look (the redrawn pages
    // make theirs again anyway).
    QObject::connect(&Look::shared(), &Look::changed, label, [label, style, color] {
        label->setFont(fonts::styledFont(style));
        paint::setTextColor(label, ink(color));
    });
    return label;
}

QWidget *labelledValue(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(label, TextStyle::body, &Ink::text, row, false, false));
    layout->addStretch(1);
    QLabel *shown = text(value, TextStyle::body, &Ink::muted, row, true, false);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(shown);
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    return row;
}

QAbstractButton *rowButton(const QString &label, const QString &symbol, const QString &objectName,
                           QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    // One lambda does both the first styling and every look change, so the two cannot drift apart;
    // an empty symbol leaves the button without an icon.
    auto restyle = [button, symbol] {
        if (!symbol.isEmpty())
            button->setIcon(Symbols::icon(symbol, ink(&Ink::accent), 16));
        button->setFont(fonts::styledFont(TextStyle::body));
        // Focus is shown by an underline because the border is removed; disabled text uses the
        // muted ink at 0.6.
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 4px 0; color: %1; border: none; }"
                           "QPushButton:disabled { color: %2; }"
                           "QPushButton:focus { text-decoration: underline; }")
                .arg(ink(&Ink::accent).name(QColor::HexArgb), ink(&Ink::muted, 0.6).name(QColor::HexArgb)));
    };
    restyle();
    QObject::connect(&Look::shared(), &Look::changed, button, restyle);
    return button;
}

void applySheetStyle(QWidget *root)
{
    // The property marks a root already connected, so the call made again from Look::changed
    // re-colours it without adding a second connection.
    if (!root->property("githubStyled").toBool()) {
        root->setProperty("githubStyled", true);
        QObject::connect(&Look::shared(), &Look::changed, root, [root] { applySheetStyle(root); });
    }
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, ink(&Ink::paper));
    palette.setColor(QPalette::WindowText, ink(&Ink::text));
    palette.setColor(QPalette::Text, ink(&Ink::text));
    palette.setColor(QPalette::Base, ink(&Ink::surface));
    palette.setColor(QPalette::Highlight, ink(&Ink::accent));
    palette.setColor(QPalette::ButtonText, ink(&Ink::text));
    palette.setColor(QPalette::Button, ink(&Ink::surface));
    root->setPalette(palette);
    root->setAutoFillBackground(true);
}

} // namespace githubwidgets

GithubSection::GithubSection(const QString &header, const QString &footer, QWidget *parent)
    : KitWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        QLabel *title = githubwidgets::text(header, TextStyle::footnote, &Ink::muted, this, false, false);
        title->setObjectName(QStringLiteral("githubSectionHeader"));
        title->setContentsMargins(12, 0, 12, 0);
        layout->addWidget(title);
    }
    m_box = new QFrame(this);
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setContentsMargins(14, 8, 14, 8);
    m_boxLayout->setSpacing(8);
    layout->addWidget(m_box);
    // The footer keeps text()'s default wrapping, unlike the header, which does not wrap.
    if (!footer.isEmpty()) {
        QLabel *note = githubwidgets::text(footer, TextStyle::caption, &Ink::muted, this);
        note->setContentsMargins(12, 0, 12, 0);
        layout->addWidget(note);
    }
}

void GithubSection::addRow(QWidget *row)
{
    row->setParent(m_box);
    m_boxLayout->addWidget(row);
    ++m_rows;
}

void GithubSection::paintEvent(QPaintEvent *)
{
    // A section with no rows draws nothing, so no empty outline is left on the page.
    if (m_rows == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame's geometry, in this widget's coordinates, is inset by half a pixel so the 1-pixel
    // pen falls on whole pixels instead of spreading over two.
    const QRectF box = QRectF(m_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, color(&Ink::surface));
    painter.setPen(QPen(color(&Ink::border), 1));
    painter.drawPath(path);
}
