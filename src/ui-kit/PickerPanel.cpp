/*
 * A floating searchable picker: a search row, a thin rule, a scrolling list of matching items and,
 * when actions are given, a ruled-off footer of action rows. rebuildList recomputes m_shown
 * through pickerpanel::matches whenever the search text or the items change, and each row or
 * Return hands an item to the pick callback. Escape, caught both by the panel and by a filter on
 * the search field, only calls the close callback. showEvent remembers which control had the
 * keyboard, and hiding or destroying the panel hands focus back to it.
 */
#include "ui-kit/PickerPanel.h"

#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Room around the panel for its shadow.
constexpr QMargins kShadowMargins(24, 10, 24, 36);

// A one-pixel line in the look's line colour, shortened by m_inset at both ends.
class Rule final : public QWidget
{
public:
    Rule(int inset, QWidget *parent) : QWidget(parent), m_inset(inset) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect().adjusted(m_inset, 0, -m_inset, 0), Look::shared().color(&Ink::line));
    }

private:
    int m_inset;
};
} // namespace

// m_list is made without a parent; m_scroll->setWidget below takes it over.
PickerPanel::PickerPanel(const QString &placeholder, const QString &sectionTitle, QList<PickerItem> items,
                         std::optional<QString> selected, QList<Action> actions,
                         std::function<void(PickerItem)> pick, std::function<void()> close, QWidget *parent)
    : KitWidget(parent), m_sectionTitle(sectionTitle), m_items(std::move(items)),
      m_selected(std::move(selected)), m_actions(std::move(actions)), m_pick(std::move(pick)),
      m_close(std::move(close)), m_search(new QLineEdit(this)), m_searchIcon(new PlainLabel(this)),
      m_scroll(new QScrollArea(this)), m_list(new QWidget), m_listLayout(new QVBoxLayout(m_list))
{
    setObjectName(QStringLiteral("pickerPanel"));
    // The chrome is 340 wide; with the 24-point side margins kept for the shadow, the widget is
    // 388 wide.
    setFixedWidth(340 + kShadowMargins.left() + kShadowMargins.right());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowMargins);
    column->setSpacing(0);

    auto *searchRow = new QWidget(this);
    searchRow->setFixedHeight(42);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 0, 16, 0);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(m_searchIcon);
    searchLayout->addWidget(m_search, 1);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(placeholder);
    m_search->setFrame(false);
    // The search field holds the keyboard while the panel is open, so Escape is caught here before
    // the line edit sees it.
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &PickerPanel::rebuildList);
    // Return picks the first shown item; it does nothing while the list is empty or no pick
    // callback was given.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!m_shown.isEmpty() && m_pick)
            m_pick(m_shown.first());
    });
    column->addWidget(searchRow);
    column->addWidget(new Rule(0, this));

    m_scroll->setObjectName(QStringLiteral("pickerList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    paint::styleScrollBars(m_scroll);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_listLayout->setContentsMargins(0, 6, 0, 6);
    m_listLayout->setSpacing(1);
    column->addWidget(m_scroll);

    // Without actions there is no footer and m_footer stays null.
    if (!m_actions.isEmpty()) {
        column->addWidget(new Rule(16, this));
        m_footer = new QWidget(this);
        auto *footer = new QVBoxLayout(m_footer);
        footer->setContentsMargins(0, 6, 0, 6);
        footer->setSpacing(1);
        for (const Action &action : std::as_const(m_actions)) {
            auto *row = new MenuRow(action.title, action.symbol, false, m_footer);
            row->setObjectName(QStringLiteral("pickerAction-") + action.id.toString(QUuid::WithoutBraces));
            // Only the action's function is captured, copied, so the row does not depend on
            // m_actions later; an empty function does nothing.
            connect(row, &QAbstractButton::clicked, this, [run = action.run] {
                if (run)
                    run();
            });
            footer->addWidget(row);
            m_actionRows.append(row);
        }
        column->addWidget(m_footer);
    }
    // refresh applies the look's fonts and colours and rebuilds the list again, since rows take
    // their colours when they are built.
    rebuildList();
    refresh();
}

QString PickerPanel::query() const
{
    return m_search->text();
}

void PickerPanel::setItems(QList<PickerItem> items, std::optional<QString> selected)
{
    m_items = std::move(items);
    m_selected = std::move(selected);
    rebuildList();
}

void PickerPanel::rebuildList()
{
    // Every row from the last build is deleted along with its layout item, which also drops its
    // clicked connection.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shown = pickerpanel::matches(m_items, m_search->text());
    const Look &look = this->look();
    // No match shows a single muted label; otherwise a section title comes first, then one row per
    // match.
    if (m_shown.isEmpty()) {
        auto *empty = new PlainLabel(pickerpanel::emptyText(m_items), m_list);
        empty->setObjectName(QStringLiteral("pickerEmpty"));
        empty->setFont(fonts::styledFont(13));
        empty->setContentsMargins(16, 10, 16, 10);
        paint::setTextColor(empty, look.color(&Ink::muted));
        m_listLayout->addWidget(empty);
    } else {
        auto *title = new PlainLabel(m_sectionTitle, m_list);
        title->setObjectName(QStringLiteral("pickerSection"));
        title->setFont(fonts::styledFont(11.5, FontWeight::medium));
        title->setContentsMargins(16, 6, 16, 3);
        paint::setTextColor(title, look.color(&Ink::muted));
        m_listLayout->addWidget(title);
        for (const PickerItem &item : std::as_const(m_shown)) {
            auto *row = new MenuRow(item.title, QString(), false, m_list);
            row->setObjectName(QStringLiteral("pickerItem-") + item.id);
            setPlainToolTip(row, item.detail);
            // Only the row whose id equals m_selected is checked; with no selection, none is.
            row->setChecked(m_selected && *m_selected == item.id);
            // The item is captured by value, so a click reports it as it was when the row was
            // built.
            connect(row, &QAbstractButton::clicked, this, [this, item] {
                if (m_pick)
                    m_pick(item);
            });
            m_listLayout->addWidget(row);
        }
    }
    m_list->adjustSize();
    // As tall as the content, at most 300 points; scroll beyond that.
    const int contentHeight = m_listLayout->sizeHint().height();
    // For example, content 180 tall gives a 180-tall list with no scroll bar; content 420 tall
    // gives a 300-tall list that scrolls.
    m_scroll->setFixedHeight(std::min(300, contentHeight));
    m_scroll->setVerticalScrollBarPolicy(contentHeight > 300 ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
    // The panel resizes itself to follow the list's new height.
    adjustSize();
}

void PickerPanel::refresh()
{
    const Look &look = this->look();
    m_search->setFont(fonts::styledFont(14));
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, look.color(&Ink::text));
    palette.setColor(QPalette::PlaceholderText, look.color(&Ink::muted));
    m_search->setPalette(palette);
    // The magnifying glass is one point taller than the font's ascent and drawn at the widget's
    // pixel ratio, so it stays sharp.
    const int side = QFontMetrics(m_search->font()).ascent() + 1;
    m_searchIcon->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), look.color(&Ink::muted), side,
                                            devicePixelRatioF()));
    rebuildList();
    update();
}

QRectF PickerPanel::chromeRect() const
{
    // For the 388-wide panel this is the 340-wide box from x 24 and y 10, with 36 points left
    // below it for the shadow.
    return QRectF(rect()).marginsRemoved(kShadowMargins.toMarginsF());
}

void PickerPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chrome = chromeRect();
    // The shadow is drawn first so the fill and border cover it; it is offset 12 points down,
    // which is why the bottom margin is the largest.
    paint::shadow(painter, paint::rounded(chrome, 14), 0.16 * 0.5, 28, QPointF(0, 12));
    paint::fill(painter, chrome, 14, color(&Ink::composer));
    paint::strokeInside(painter, chrome, 14, color(&Ink::border));
}

void PickerPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_close)
            m_close();
        return;
    }
    KitWidget::keyPressEvent(event);
}

bool PickerPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (m_close)
            m_close();
        return true;
    }
    return KitWidget::eventFilter(watched, event);
}

void PickerPanel::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    // Focus already inside the panel is ignored, so showing the panel again never records its own
    // search field; QPointer clears itself if the opener is destroyed.
    if (QWidget *focus = QApplication::focusWidget(); focus && focus != this && !isAncestorOf(focus))
        m_opener = focus;
    m_search->setFocus(Qt::PopupFocusReason);
}

void PickerPanel::hideEvent(QHideEvent *event)
{
    giveBackKeyboard();
    KitWidget::hideEvent(event);
}

PickerPanel::~PickerPanel()
{
    // The panel closes by going: the keyboard goes back to what opened it.
    giveBackKeyboard();
}

void PickerPanel::giveBackKeyboard()
{
    QWidget *focus = QApplication::focusWidget();
    // Focus is moved only if it is still inside the panel; if the user has gone elsewhere, it is
    // not pulled back.
    if (!focus || !(focus == this || isAncestorOf(focus)))
        return;
    // The opener must still exist and be visible and enabled to take the keyboard; otherwise focus
    // is left to Qt.
    if (m_opener && m_opener->isVisible() && m_opener->isEnabled())
        m_opener->setFocus(Qt::OtherFocusReason);
}
