#pragma once

#include "ui-kit/Ink.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Typography.h"

#include <QAbstractButton>
#include <QWidget>

// Small pieces the library's screens share: symbols that follow the look, an
// empty-state block and a flat text button.
namespace librarydetail {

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
    SpinningRing *m_spinner;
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
