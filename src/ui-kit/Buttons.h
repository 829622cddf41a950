#pragma once

#include "ui-kit/Ink.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <optional>

enum class ButtonRole
{
    primary,
    secondary,
    destructive,
    danger
};

namespace kitbutton {
// Fill, border and label of a role, as palette fields (none: clear).
struct RoleLook
{
    std::optional<InkColor Ink::*> fill;
    std::optional<InkColor Ink::*> border;
    InkColor Ink::*label;
    double borderOpacity = 1.0;
};
RoleLook roleLook(ButtonRole role);

struct Metrics
{
    qreal cornerRadius;
    qreal minimumHeight;
    qreal horizontalPadding;
};
Metrics metrics(bool compact);

// Disabled buttons are dimmed and do not dim further while pressed.
qreal opacity(bool enabled, bool pressed);

// Row buttons: `selected` while pressed, `surface` while hovered, else nothing.
std::optional<InkColor Ink::*> rowBackground(bool pressed, bool hovering);
// Menu rows: like rows, and `surface` also when highlighted.
std::optional<InkColor Ink::*> menuRowBackground(bool pressed, bool hovering, bool highlighted);
} // namespace kitbutton

// A command button in one of the four roles, regular or compact.
class KitButton final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KitButton(const QString &text, ButtonRole role = ButtonRole::secondary,
                         bool compact = false, bool expands = false, QWidget *parent = nullptr);

    ButtonRole role() const { return m_role; }
    bool compact() const { return m_compact; }
    bool expands() const { return m_expands; }
    // The opacity the button is drawn with now.
    qreal drawnOpacity() const { return kitbutton::opacity(isEnabled(), isDown()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ButtonRole m_role;
    bool m_compact;
    bool m_expands;
};

// A full-width list row that acts as a button; its label is the caller's
// widget or a text.
class KitRowButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KitRowButton(const QString &text = QString(), QWidget *parent = nullptr);
    bool hovering() const { return m_hovering; }
    virtual std::optional<InkColor Ink::*> background() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    virtual qreal cornerRadius() const { return 0; }
    virtual QMargins outerMargins() const { return {}; }
    virtual qreal horizontalPadding() const { return 12; }
    virtual qreal minimumRowHeight() const { return 36; }
    virtual QFont labelFont() const;
    // The symbol drawn before the text, if any.
    QString m_symbol;

private:
    bool m_hovering = false;
};

// A row of the application's own pop-up menus and pickers.
class MenuRow final : public KitRowButton
{
    Q_OBJECT
public:
    explicit MenuRow(const QString &text, const QString &symbol = QString(), bool highlighted = false,
                          QWidget *parent = nullptr);
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // A trailing check mark (the current choice).
    void setChecked(bool checked);
    bool showsCheck() const { return m_check; }
    std::optional<InkColor Ink::*> background() const override;

protected:
    qreal cornerRadius() const override { return 7; }
    QMargins outerMargins() const override { return {6, 0, 6, 0}; }
    qreal horizontalPadding() const override { return 10; }
    qreal minimumRowHeight() const override { return 34; }
    QFont labelFont() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_highlighted;
    bool m_check = false;
};

// The product's eight-pointed star. Tips touch the shorter sides of the
// rectangle; `innerRatio` sets how deep the notches are.
QPainterPath productMarkPath(const QRectF &rect, qreal innerRatio = 0.5);

class ProductMark final : public QWidget
{
    Q_OBJECT
public:
    explicit ProductMark(int side = 12, QWidget *parent = nullptr);
    void setInnerRatio(qreal ratio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_innerRatio = 0.5;
};
