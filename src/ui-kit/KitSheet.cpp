/*
 * Builds the modal sheet. The header row holds an optional symbol tile, the title and a wrapping
 * subtitle. Below it comes a body column the caller fills through fields(), optionally inside a
 * borderless scroll area, then a one-point rule and a half-transparent footer where addAction
 * places buttons after a stretch. Colours and fonts come from the shared Look, and refresh()
 * reapplies them whenever it changes. A focus-return filter restores focus to the control that had
 * it before the sheet opened. The static followHolder and refusesDismissal helpers let a sheet
 * shown inside another window watch that window's events and refuse its close and Escape.
 */
#include "ui-kit/KitSheet.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
class SymbolTile final : public QWidget
{
public:
    SymbolTile(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
    {
        // Fixed 38-point square; paintEvent centres the symbol inside it.
        setFixedSize(38, 38);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        paint::fill(painter, rect(), 10, look.color(&Ink::surface));
        // The symbol is sized from the 16-point styled font's ascent plus 2, so it follows the
        // text size rather than the tile's.
        const int side = QFontMetrics(fonts::styledFont(16)).ascent() + 2;
        painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
                           Symbols::pixmap(m_symbol, look.color(&Ink::muted), side, devicePixelRatioF()));
    }

private:
    QString m_symbol;
};

class SheetRule final : public QWidget
{
public:
    explicit SheetRule(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Fills its one-point height with the line colour, drawing the hairline between body and
        // footer.
        QPainter(this).fillRect(rect(), Look::shared().color(&Ink::line));
    }
};

// Remembers, as its dialog shows, the control that had the focus, and hands
// the focus back to it as the dialog hides, if it is still there to take it.
class SheetFocusReturn final : public QObject
{
public:
    explicit SheetFocusReturn(QDialog *dialog) : QObject(dialog), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only events of its own dialog matter. It returns false in every case, so every event
        // still reaches the dialog.
        if (watched != m_dialog)
            return false;
        if (event->type() == QEvent::Show) {
            QWidget *focus = QApplication::focusWidget();
            // Focus already on the dialog or inside it is skipped, so showing the sheet again
            // keeps the control remembered from outside.
            if (focus && focus != m_dialog && !m_dialog->isAncestorOf(focus))
                m_previous = focus;
        } else if (event->type() == QEvent::Hide && m_previous) {
            // Cleared before use, so a second Hide does nothing. QPointer makes m_previous null if
            // that control was deleted while the sheet was open.
            QWidget *previous = m_previous;
            m_previous = nullptr;
            // A hidden or disabled control cannot take focus, so in that case focus is left
            // wherever Qt puts it.
            if (previous->isVisible() && previous->isEnabled())
                previous->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }

private:
    QDialog *m_dialog;
    QPointer<QWidget> m_previous;
};

class Footer final : public QWidget
{
public:
    explicit Footer(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor fill = Look::shared().color(&Ink::surface);
        // The footer draws the surface colour at 50% opacity over the sheet's painted paper.
        fill.setAlphaF(0.5f);
        QPainter(this).fillRect(rect(), fill);
    }
};
} // namespace

KitSheet::KitSheet(const QString &title, const std::optional<QString> &subtitle,
                   const std::optional<QString> &symbol, std::optional<int> width, bool scrolls,
                   QWidget *parent)
    : QDialog(parent), m_title(new PlainLabel(title, this)), m_scrolls(scrolls), m_symbol(symbol)
{
    // Window-modal: the sheet blocks only its parent window's chain, not the whole application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 22, 24, 18);
    header->setSpacing(12);
    if (symbol) {
        m_tile = new SymbolTile(*symbol, this);
        m_tile->setObjectName(QStringLiteral("sheetSymbol"));
        header->addWidget(m_tile, 0, Qt::AlignVCenter);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setAccessibleDescription(QStringLiteral("header"));
    titles->addWidget(m_title);
    if (subtitle) {
        m_subtitle = new PlainLabel(*subtitle, this);
        m_subtitle->setObjectName(QStringLiteral("sheetSubtitle"));
        m_subtitle->setWordWrap(true);
        titles->addWidget(m_subtitle);
    }
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Created without a parent. setWidget reparents it into the scroll area, and otherwise
    // setParent gives it to the dialog.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("sheetFields"));
    m_fields = new QVBoxLayout(body);
    m_fields->setContentsMargins(24, 0, 24, 22);
    m_fields->setSpacing(18);
    // Rows stay packed at the top when the body is taller than its content.
    m_fields->setAlignment(Qt::AlignTop);
    if (scrolls) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("sheetScroll"));
        scroll->setWidgetResizable(true);
        paint::styleScrollBars(scroll);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(body);
        // Background fill is off for both the body and the viewport, so the paper painted by
        // paintEvent shows through the scroll area.
        body->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        column->addWidget(scroll, 1);
    } else {
        body->setParent(this);
        // With the Minimum vertical policy, the body can grow but is never squeezed below its size
        // hint.
        body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        column->addWidget(body);
    }

    column->addWidget(new SheetRule(this));
    m_footer = new Footer(this);
    m_footer->setObjectName(QStringLiteral("sheetFooter"));
    m_actions = new QHBoxLayout(m_footer);
    m_actions->setContentsMargins(24, 14, 24, 14);
    m_actions->setSpacing(10);
    // The stretch goes in first, so every button that addAction appends later lands to its right,
    // at the trailing edge.
    m_actions->addStretch(1);
    column->addWidget(m_footer);

    // A width of nullopt leaves the width to the layout; the default 520 fixes it.
    if (width)
        setFixedWidth(*width);
    // The filter object is a child of the dialog and is destroyed with it.
    returnsFocus(this);
    connect(&Look::shared(), &Look::changed, this, &KitSheet::refresh);
    // Applies the first look now; later updates come from Look::changed.
    refresh();
}

void KitSheet::returnsFocus(QDialog *dialog)
{
    new SheetFocusReturn(dialog);
}

void KitSheet::followHolder(QWidget *sheet, QPointer<QWidget> &holder)
{
    QWidget *window = sheet->window();
    // Nothing to do for a top-level sheet, which is its own window, or when this window is already
    // the holder. That check keeps the filter from being installed twice.
    if (window == sheet || window == holder)
        return;
    // The former holder stops sending events to the sheet before the new holder starts.
    if (holder)
        holder->removeEventFilter(sheet);
    holder = window;
    window->installEventFilter(sheet);
}

bool KitSheet::refusesDismissal(QEvent *event)
{
    if (event->type() == QEvent::Close) {
        // Ignoring a Close event keeps the holder open. Returning true tells the caller's filter
        // to swallow it.
        event->ignore();
        return true;
    }
    // Escape is only reported here; the caller's filter must return true to stop it.
    return event->type() == QEvent::KeyPress &&
           static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel);
}

void KitSheet::addAction(QWidget *button)
{
    button->setParent(m_footer);
    m_actions->addWidget(button);
}

void KitSheet::refresh()
{
    const Look &look = Look::shared();
    m_title->setFont(fonts::textRoleFont(TextRole::heading(2)));
    paint::setTextColor(m_title, look.color(&Ink::text));
    if (m_subtitle) {
        m_subtitle->setFont(fonts::textRoleFont(TextRole::Kind::preview));
        paint::setTextColor(m_subtitle, look.color(&Ink::muted));
    }
    // Setting the Window role to the paper makes children that fill their own background match the
    // painted sheet.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look.color(&Ink::paper));
    palette.setColor(QPalette::WindowText, look.color(&Ink::text));
    setPalette(palette);
    update();
}

void KitSheet::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Look::shared().color(&Ink::paper));
}
