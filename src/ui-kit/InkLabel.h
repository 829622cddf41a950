#pragma once

#include "ui-kit/Ink.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Typography.h"

#include <QLabel>

// How a label made by inkLabel() shows its text beyond font and colour.
struct LabelOptions
{
    // The colour's own opacity is scaled by this.
    double opacity = 1.0;
    bool wraps = false;
    // The text doubles as the accessible name it had when made.
    bool namedByText = false;
};

// A label in `font` and a palette colour of the current look. The colour is
// read once: views that rebuild on a look change make their labels again.
QLabel *inkLabel(const QString &text, const QFont &font, InkColor Ink::*field, QWidget *parent = nullptr,
                 const LabelOptions &options = {});
// The same in the font of a text role.
QLabel *inkLabel(const QString &text, TextRole::Kind role, InkColor Ink::*field, QWidget *parent = nullptr,
                 const LabelOptions &options = {});

// A label in one size, weight and palette colour that re-applies them when
// the look changes, and can cut its text to its width.
class InkLabel final : public PlainLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InkLabel)
public:
    InkLabel(const QString &text, double size, FontWeight weight, InkColor Ink::*color,
             QWidget *parent = nullptr);
    void setColor(InkColor Ink::*color);
    void setWeight(FontWeight weight);
    // Elides the text in the middle (or at the end) to the label's width.
    void setElide(Qt::TextElideMode mode);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void elide();
    double m_size;
    FontWeight m_weight;
    InkColor Ink::*m_color;
    Qt::TextElideMode m_elide = Qt::ElideNone;
    QString m_full;
};
