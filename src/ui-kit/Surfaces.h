#pragma once

#include "ui-kit/Look.h"

#include <QPainterPath>

class QLabel;

// The page background of screens and forms.
class KitPage : public KitWidget
{
    Q_OBJECT
public:
    explicit KitPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The floating look shared by controls over content: the raised surface at
// 0.88 opacity and a soft shadow, stronger in dark mode.
namespace floatingchrome {
qreal shadowOpacity(bool dark);
void paint(QPainter &painter, const QPainterPath &shape, const Look &look);
} // namespace floatingchrome

// A round floating button label: a symbol in a circle of floating chrome.
class FloatingCircleLabel final : public KitWidget
{
    Q_OBJECT
public:
    explicit FloatingCircleLabel(const QString &symbol, int size = 44, int glyph = 17,
                                 QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    int m_glyph;
};

// Holds reading content to a comfortable column: at most 720 points wide,
// centred, with `inset` on both sides.
class ReadingColumn final : public QWidget
{
    Q_OBJECT
public:
    explicit ReadingColumn(QWidget *content, int inset = 24, QWidget *parent = nullptr);
    // The column's left edge and width inside a width.
    static QPair<int, int> column(int availableWidth, int inset);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content;
    int m_inset;
};

// Registers `name` as the visible haptic scope while `widget` is shown, so
// feedback played inside it belongs to it only while it is on screen.
void hapticScope(QWidget *widget, const QString &name);

// Puts a text on the clipboard; with `feedback` on the main thread, plays
// the action feedback.
void copyToClipboard(const QString &text, bool feedback = true);
