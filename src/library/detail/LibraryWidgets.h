#pragma once

#include "ui-kit/Ink.h"
#include "ui-kit/Typography.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

class QVariantAnimation;

// Small pieces the library's screens share: labels and symbols that follow
// the look, a spinner, an empty-state block and a section heading.
namespace librarydetail {

// A label in one size, weight and palette colour; it re-applies them when
// the look changes.
class InkLabel final : public QLabel
{
    Q_OBJECT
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

// A symbol drawn in a palette colour.
class SymbolView final : public QWidget
{
    Q_OBJECT
public:
    SymbolView(const QString &symbol, int side, InkColor Ink::*color, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    void setColor(InkColor Ink::*color);
    void setOpacity(qreal opacity);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_side;
    InkColor Ink::*m_color;
    qreal m_opacity = 1;
};

// A small indeterminate progress indicator; still under reduced motion.
class Spinner final : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    qreal m_angle = 0;
    QVariantAnimation *m_turn;
};

// A centred block: symbol, title and an optional description, or a spinner.
class EmptyStateView final : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyStateView(QWidget *parent = nullptr);
    // `symbol` empty and `title` empty: a spinner.
    void show(const QString &symbol, const QString &title, const QString &description = QString());
    void showSpinner();
    QString title() const;
    bool spinning() const;

private:
    SymbolView *m_symbol;
    InkLabel *m_title;
    InkLabel *m_description;
    Spinner *m_spinner;
};

// A flat text button in the palette's colours (borderless in the design).
class TextButton final : public QAbstractButton
{
    Q_OBJECT
public:
    TextButton(const QString &text, double size, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
};

// Follows the shared look: calls `refresh` whenever it changes.
void onLookChanged(QObject *receiver, std::function<void()> refresh);
} // namespace librarydetail
