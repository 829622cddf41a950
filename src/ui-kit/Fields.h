#pragma once

#include "ui-kit/Look.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kitfield {
// The input frame's border: `muted` at 0.6 while focused, `line` otherwise.
InkColor chromeBorder(const Ink &ink, bool focused);
// A chip's text: `text` when active or hovered, `muted` otherwise.
InkColor Ink::*chipForeground(bool active, bool hovering);
// A chip's background: `selected` when active, `surface` when hovered, else none.
std::optional<InkColor Ink::*> chipBackground(bool active, bool hovering);
} // namespace kitfield

// A labelled form row: label, the caller's control, optional help below.
class KitField final : public KitWidget
{
    Q_OBJECT
public:
    KitField(const QString &label, QWidget *content, const std::optional<QString> &help = std::nullopt,
               QWidget *parent = nullptr);
    QLabel *labelWidget() const { return m_label; }
    QLabel *helpWidget() const { return m_help; }

protected:
    void refresh() override;

private:
    QLabel *m_label;
    QLabel *m_help = nullptr;
};

// The single-line text input in the shared frame.
class TextRoleField final : public QLineEdit
{
    Q_OBJECT
public:
    TextRoleField(const QString &placeholder, const QString &text = QString(), bool monospaced = false,
                   const QString &identifier = QString(), std::function<void()> submit = {},
                   QWidget *parent = nullptr);
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void restyle();
    bool m_monospaced;
};

// The label of a picker-like button: optional symbol, the value (or a
// prompt), and the up-down chevron.
class SelectLabel final : public KitWidget
{
    Q_OBJECT
public:
    SelectLabel(const QString &text, const std::optional<QString> &symbol = std::nullopt,
                     bool placeholder = false, QWidget *parent = nullptr);
    void setText(const QString &text, bool placeholder = false);
    QString text() const { return m_text; }
    // The text as drawn in a width: shortened in the middle.
    QString shownText(int width) const;
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    std::optional<QString> m_symbol;
    bool m_placeholder;
};

// A grouped box: the raised surface with a border, content clipped inside.
class GroupBox final : public KitWidget
{
    Q_OBJECT
public:
    explicit GroupBox(QWidget *parent = nullptr);
    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

// A card: padded content on the raised surface, radius 14, with a border in
// `stroke` or the palette's border.
class KitCard final : public KitWidget
{
    Q_OBJECT
public:
    explicit KitCard(QWidget *content, std::optional<InkColor> stroke = std::nullopt, int padding = 12,
                       QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<InkColor> m_stroke;
};

// A compact filter or toggle chip.
class Chip final : public QAbstractButton
{
    Q_OBJECT
public:
    Chip(const QString &title, const QString &symbol, bool active = false, bool showsChevron = true,
              QWidget *parent = nullptr);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool hovering() const { return m_hovering; }
    bool showsChevron() const { return m_showsChevron; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    bool m_active;
    bool m_showsChevron;
    bool m_hovering = false;
};
