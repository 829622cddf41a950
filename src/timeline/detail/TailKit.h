#pragma once

#include "ui-kit/Look.h"
#include "ui-kit/Typography.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <optional>

class QLayout;

// Drawing helpers of the tail row, the activity rows and the pending bubble:
// palette-coloured symbols, a one-line or wrapping text, a plain
// button and a rounded panel. Colours come from the shared look only.
namespace tailkit {
QFont role(TextRole::Kind kind, std::optional<FontWeight> weight = std::nullopt);

// A symbol `side` points square, centred in a frame `frame` wide (the
// side itself when 0).
QLabel *symbol(const QString &name, InkColor Ink::*field, int side, QWidget *parent, int frame = 0,
               double opacity = 1.0);
// Removes and deletes every item of a layout, nested layouts included.
void clear(QLayout *layout);
// Shows the widgets a layout holds directly. Children added to a parent on
// screen would otherwise show only on the next turn of the event loop, and
// the layout would measure the row without them until then.
void showItems(QLayout *layout);

// A column that always answers a height for a width: its own, or the sum of
// its children's heights when none of them depends on the width. Without
// that, a parent layout measures a column of fixed-height rows as empty.
// `widest` (0: none) caps the width the column lays its children out in.
class Column final : public QVBoxLayout
{
public:
    explicit Column(QWidget *parent = nullptr, int widest = 0) : QVBoxLayout(parent), m_widest(widest) {}
    void setWidest(int widest);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
    // The height comes from the width alone: a text that is tall when
    // squeezed to its narrowest must not hold the column that tall.
    QSize minimumSize() const override { return {QVBoxLayout::minimumSize().width(), 0}; }

private:
    int m_widest;
};

// Whether a control took its focus from the keyboard, so its focus ring shows
// for keyboard use only.
bool keyboardFocus(Qt::FocusReason reason);

// A text drawn on one line, cut at the tail with "…" when it does not fit,
// or wrapped to as many lines as it needs. Clicks pass through to the
// parent, so it can sit inside a button. A screen reader reads it as text,
// all of it, however it is cut.
class Text final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Text)
public:
    Text(const QString &text, const QFont &font, InkColor Ink::*field, QWidget *parent);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setWraps(bool wraps);
    bool wraps() const { return m_wraps; }
    void setColor(InkColor Ink::*field, double opacity = 1.0);
    void setTextFont(const QFont &font);
    // Lines are placed at the leading edge unless told otherwise.
    void setAlignment(Qt::Alignment alignment);
    // Whether the text is cut now.
    bool elided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    InkColor Ink::*m_field;
    double m_opacity = 1.0;
    bool m_wraps = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// A plain button: an optional symbol and a text in one colour, padded, the
// whole padded rectangle taking clicks; Return and Enter press it too.
class PlainButton final : public QAbstractButton
{
public:
    PlainButton(const QString &text, const QString &symbol, const QFont &font, InkColor Ink::*field,
                QMargins padding, QWidget *parent);
    void setMinimumRowHeight(int height) { m_minimumHeight = height; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    bool m_ring = false;
    QString m_symbol;
    InkColor Ink::*m_field;
    QMargins m_padding;
    int m_minimumHeight = 0;
};

// A rounded rectangle filled with a palette colour behind its children.
class Panel : public QWidget
{
public:
    Panel(InkColor Ink::*fill, double radius, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    InkColor Ink::*m_fill;
    double m_radius;
};

// Lets a widget that appears on screen come in with a short fade, unless
// reduced motion is asked; a widget not on screen yet simply shows.
void fadeIn(QWidget *widget);

// Draws the keyboard focus ring of a control.
void paintFocusRing(QPainter &painter, const QRectF &rect, double radius);
} // namespace tailkit
