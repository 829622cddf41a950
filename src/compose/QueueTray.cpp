/*
 * Shows the composer's queued messages as a rounded panel that can be collapsed. The free
 * functions in queuetray derive every text and count from the list of QueuedMessage: the paused
 * state, subtitle, collapsed limit, show-all title and one-line row text. QueueTray holds a State,
 * two Bindings (collapsed and showsAll) and the Actions callbacks. setState, toggle,
 * toggleShowsAll and refresh all end in rebuild, which throws away each child widget and builds
 * the header, the rows, the optional scroll area and the show-all button again. Each row hands its
 * own copy of its item to the Actions. rebuild saves keyboard focus by object name and row id, and
 * refocus puts it back after the rebuild.
 */
#include "compose/QueueTray.h"

#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace queuetray {
// Only these two texts count as errors of the queue itself. subtitle shows them as the pause
// reason, and problem keeps them out of the rows, so any other error appears under its own message
// instead.
bool isQueueReason(const QString &error)
{
    return error == u"上一轮已停止" || error == u"上一轮没有完成";
}

// One paused item is enough to mark the whole tray as paused. An empty list is never paused.
bool paused(const QList<QueuedMessage> &items)
{
    return std::any_of(items.begin(), items.end(), [](const QueuedMessage &item) { return item.paused(); });
}

int collapsedLimit(bool large)
{
    return large ? 1 : 3;
}

// When the queue is paused, the first item whose error is a queue reason supplies that reason,
// translated, after the paused label. If no item has such an error, only the paused label is
// shown.
QString subtitle(const QList<QueuedMessage> &items)
{
    if (!paused(items))
        return L("这一轮结束后发送");
    for (const QueuedMessage &item : items)
        if (item.error && isQueueReason(*item.error))
            return L("已暂停") + QStringLiteral(" · ") + Translator::shared().text(*item.error);
    return L("已暂停");
}

QString accessibilityLabel(const QList<QueuedMessage> &items)
{
    // The count is the total number of items, not just those shown, so a collapsed tray still
    // reports all of them.
    if (!paused(items))
        return L("{0} 条排队，这一轮结束后发送", items.size());
    return L("{0} 条排队", items.size()) + QStringLiteral(" · ") + subtitle(items);
}

// When not showing all, the list keeps the first collapsedLimit items. For example, 7 items with
// large false give items 0 to 2, and 2 items give both.
QList<QueuedMessage> visible(const QList<QueuedMessage> &items, bool showsAll, bool large)
{
    if (showsAll)
        return items;
    return items.mid(0, std::min<qsizetype>(items.size(), collapsedLimit(large)));
}

// Rows scroll only when all of them are shown and there are more than 5, or more than 1 when
// large. For example, 6 expanded items scroll, while the same 6 items trimmed to 3 do not.
bool scrolls(qsizetype count, bool showsAll, bool large)
{
    return showsAll && (count > 5 || (large && count > 1));
}

// There is no button when every item fits within the limit. For example, 5 items with limit 3 give
// the "还有 2 条" title when not showing all, and the collapse title once all are shown.
std::optional<QString> showAllTitle(qsizetype count, bool showsAll, bool large)
{
    const int limit = collapsedLimit(large);
    if (count <= limit)
        return std::nullopt;
    if (showsAll)
        return L("收起");
    return L("还有 {0} 条", count - limit);
}

// Uses display when prompt is empty. Every line-break character splits the text, including
// vertical tab, form feed, NEL and the Unicode line and paragraph separators. Empty pieces are
// dropped and the rest are joined by single spaces, so "a\r\n\nb" becomes "a b".
QString rowText(const QueuedMessage &item)
{
    const QString text = item.prompt.isEmpty() ? item.display : item.prompt;
    static const QRegularExpression breaks(
        QStringLiteral("[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    return text.split(breaks, Qt::SkipEmptyParts).join(u' ');
}

// Returns nothing for items without an error or with a queue reason. Any other error comes back
// translated, to be shown under that item's row.
std::optional<QString> problem(const QueuedMessage &item)
{
    if (!item.error || isQueueReason(*item.error))
        return std::nullopt;
    return Translator::shared().text(*item.error);
}

// There are three cases. When nothing is running, the message is simply sent. When running and
// steerable, the message joins the running turn. When running without steering, the title says the
// turn stops first, which goes with the stop symbol from sendNowSymbol.
QString sendNowTitle(bool running, bool steerable)
{
    if (!running)
        return L("立即发送");
    return steerable ? L("立即插话") : L("停止并发送");
}

QString sendNowSymbol(bool running, bool steerable)
{
    return running && !steerable ? QStringLiteral("stop.circle") : QStringLiteral("arrow.right");
}
} // namespace queuetray

namespace {
// The icon buttons of a row: muted until hovered or pressed, a soft
// surface under the pointer, dimmed while disabled.
class TrayIconButton final : public QAbstractButton
{
public:
    // The button is a fixed square of queuetray::target. WA_Hover makes the pointer entering and
    // leaving repaint it, so underMouse changes take effect.
    TrayIconButton(const QString &symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setFixedSize(queuetray::target, queuetray::target);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        // Hover, press and keyboard focus all count as active. Active buttons get the surface
        // behind them and the full text colour, but the surface appears only while enabled.
        const bool active = underMouse() || isDown() || hasFocus();
        if (active && isEnabled())
            paint::fill(painter, rect(), 7, look.color(&Ink::surface));
        // The trash glyph is drawn 1.5 smaller, truncated to int. For example, a glyph of 16 would
        // give 14 for trash.
        const int glyph = m_symbol == u"trash" ? int(queuetray::glyph - 1.5) : queuetray::glyph;
        const QColor color = look.color(active ? &Ink::text : &Ink::muted);
        // The pixmap's top-left corner is offset by half the spare width and height, which centres
        // it in the button.
        painter.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0),
                           Symbols::pixmap(m_symbol, color, glyph));
    }

private:
    QString m_symbol;
};

// The header's title: "排队消息", the count on a capsule and the state.
class TrayTitle final : public QAbstractButton
{
public:
    explicit TrayTitle(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(queuetray::target);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // rebuild sets count and subtitle before the widget is first shown. Changing them afterwards
    // would need an update() to repaint.
    int count = 0;
    QString subtitle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Paints left to right while advancing x: the bold title, a 7 px gap, the count capsule
        // (14 px wider and 2 px taller than the number), another 7 px gap, then the subtitle. The
        // subtitle is elided to whatever width is left, clamped at 0 so a narrow header draws no
        // text rather than a negative width.
        qreal x = queuetray::side;
        const QFont titleFont = fonts::textRoleFont(TextRole::Kind::preview);
        QFont strong = titleFont;
        strong.setWeight(QFont::DemiBold);
        painter.setFont(strong);
        painter.setPen(look.color(&Ink::text));
        const QString title = L("排队消息");
        const int titleWidth = QFontMetrics(strong).horizontalAdvance(title);
        painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        x += titleWidth + 7;
        QFont meta = fonts::textRoleFont(TextRole::Kind::metadata);
        meta.setWeight(QFont::Medium);
        const QString number = QString::number(count);
        const int numberWidth = QFontMetrics(meta).horizontalAdvance(number);
        const qreal capsuleHeight = QFontMetrics(meta).height() + 2;
        const QRectF capsule(x, (height() - capsuleHeight) / 2.0, numberWidth + 14, capsuleHeight);
        painter.fillPath(paint::capsule(capsule), look.color(&Ink::selected));
        painter.setFont(meta);
        painter.drawText(capsule, Qt::AlignCenter, number);
        x += capsule.width() + 7;
        painter.setFont(fonts::textRoleFont(TextRole::Kind::metadata));
        painter.setPen(look.color(&Ink::muted));
        const QString shown = QFontMetrics(painter.font())
                                  .elidedText(subtitle, Qt::ElideRight, int(std::max<qreal>(0, width() - x)));
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

// The chevron that also collapses and expands: right when collapsed.
class TrayChevron final : public QAbstractButton
{
public:
    explicit TrayChevron(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(queuetray::target, queuetray::target);
        setCursor(Qt::PointingHandCursor);
        // The chevron takes no focus, so Tab skips it. The keyboard reaches the same toggle
        // through the title, which is connected to the same slot.
        setFocusPolicy(Qt::NoFocus);
    }
    bool collapsed = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre makes the rotation turn the glyph in place. The pixmap
        // is then drawn around that origin.
        painter.translate(width() / 2.0, height() / 2.0);
        if (collapsed)
            painter.rotate(-90);
        const int glyph = queuetray::glyph - 2;
        painter.drawPixmap(
            QPointF(-glyph / 2.0, -glyph / 2.0),
            Symbols::pixmap(QStringLiteral("chevron.down"), Look::shared().color(&Ink::muted), glyph));
    }
};

// A text button of the tray: "继续发送" (strong) and the show-all line.
class TrayTextButton final : public QAbstractButton
{
public:
    TrayTextButton(bool strong, QWidget *parent) : QAbstractButton(parent), m_strong(strong)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(queuetray::target);
    }
    QSize sizeHint() const override
    {
        // The strong button adds 12 px of padding around its text. The show-all line adds
        // queuetray::side, matching the left indent its paintEvent gives the text.
        return QSize(QFontMetrics(labelFont()).horizontalAdvance(text()) + (m_strong ? 12 : queuetray::side),
                     queuetray::target);
    }

protected:
    QFont labelFont() const
    {
        QFont font = fonts::textRoleFont(TextRole::Kind::metadata);
        if (m_strong)
            font.setWeight(QFont::Medium);
        return font;
    }
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        // Only the strong button gets the hover surface. The show-all line stays plain text in
        // muted ink.
        if ((underMouse() || isDown() || hasFocus()) && isEnabled() && m_strong)
            paint::fill(painter, rect(), 7, look.color(&Ink::surface));
        painter.setFont(labelFont());
        painter.setPen(look.color(m_strong ? &Ink::text : &Ink::muted));
        const QRectF area = m_strong ? QRectF(rect()) : QRectF(rect()).adjusted(queuetray::side, 0, 0, 0);
        painter.drawText(area, (m_strong ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text());
    }

private:
    bool m_strong;
};

// The last 14 % of a scrolling list fade into the tray.
class FadeOverlay final : public QWidget
{
public:
    explicit FadeOverlay(QWidget *parent) : QWidget(parent)
    {
        // Mouse events pass through the overlay to the rows beneath it. The event filter on the
        // parent lets it follow the viewport's size.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        parent->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        // Returning false lets the resize still reach the viewport itself.
        return false;
    }
    void place()
    {
        const QWidget *over = parentWidget();
        // The band is 14 % of the parent's height plus one pixel. For example, a 220 px viewport
        // gives int(30.8) + 1 = 31 px at its bottom edge. raise keeps the band above the scrolled
        // content that shares its parent.
        const int band = int(over->height() * 0.14) + 1;
        setGeometry(0, over->height() - band, over->width(), band);
        raise();
    }
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        QColor solid = look.color(&Ink::composer);
        QColor clear = solid;
        clear.setAlphaF(0);
        // The vertical gradient runs from fully transparent at the top to the opaque composer
        // colour at the bottom, the same colour QueueTray::paintEvent lays over the panel.
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0.0, clear);
        fade.setColorAt(1.0, solid);
        painter.fillRect(rect(), fade);
    }
};
} // namespace

QueueTray::QueueTray(State state, Binding<bool> collapsed, Binding<bool> showsAll, Actions actions,
                     QWidget *parent)
    : KitWidget(parent), m_state(std::move(state)), m_collapsed(std::move(collapsed)),
      m_showsAll(std::move(showsAll)), m_actions(std::move(actions)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("queueTray"));
    // Room for the shadow around the rounded panel.
    m_layout->setContentsMargins(4, 4 + 4, 4, 4 + 6);
    m_layout->setSpacing(0);
    // The tray is filled at construction, so it has its header and rows before it is first shown.
    rebuild();
}

void QueueTray::setState(State state)
{
    m_state = std::move(state);
    rebuild();
}

void QueueTray::toggle()
{
    // Flipping the binding alone changes no widget. rebuild reads the new value and builds the
    // header and list to match.
    m_collapsed.set(!m_collapsed.get());
    rebuild();
}

void QueueTray::toggleShowsAll()
{
    m_showsAll.set(!m_showsAll.get());
    rebuild();
}

void QueueTray::refresh()
{
    rebuild();
}

QAbstractButton *QueueTray::iconButton(const QString &symbol, const QString &title, const QString &identifier,
                                       std::function<void()> run, QWidget *parent)
{
    auto *button = new TrayIconButton(symbol, parent);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    setPlainToolTip(button, title);
    // The tray is the connection's context, so a click after the tray is destroyed calls nothing.
    // An empty run is skipped.
    connect(button, &QAbstractButton::clicked, this, [run = std::move(run)] {
        if (run)
            run();
    });
    return button;
}

// The menu offers the same actions as the row's buttons. Send-now appears only when canSendNow
// holds, and uses the title and symbol of the current running and steerable state. Each lambda
// holds a copy of item, so the action still names that message after rebuild has replaced the
// rows. While busy, every action is disabled.
QMenu *QueueTray::menuFor(const QueuedMessage &item)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("queuedMenu"));
    const Look &look = Look::shared();
    const QColor text = look.color(&Ink::text);
    if (m_state.canSendNow) {
        QAction *now = menu->addAction(
            Symbols::icon(queuetray::sendNowSymbol(m_state.running, m_state.steerable), text, 16),
            queuetray::sendNowTitle(m_state.running, m_state.steerable));
        now->setObjectName(QStringLiteral("sendQueuedNowMenu"));
        connect(now, &QAction::triggered, this, [this, item] {
            if (m_actions.sendNow)
                m_actions.sendNow(item);
        });
    }
    QAction *edit = menu->addAction(Symbols::icon(QStringLiteral("pencil"), text, 16), L("拿回输入框修改"));
    edit->setObjectName(QStringLiteral("editQueuedMenu"));
    connect(edit, &QAction::triggered, this, [this, item] {
        if (m_actions.edit)
            m_actions.edit(item);
    });
    QAction *remove = menu->addAction(Symbols::icon(QStringLiteral("trash"), look.color(&Ink::danger), 16),
                                      L("取消这条排队"));
    remove->setObjectName(QStringLiteral("removeQueuedMenu"));
    connect(remove, &QAction::triggered, this, [this, item] {
        if (m_actions.remove)
            m_actions.remove(item);
    });
    for (QAction *action : menu->actions())
        action->setEnabled(!m_state.busy);
    return menu;
}

QWidget *QueueTray::row(const QueuedMessage &item)
{
    const Look &look = Look::shared();
    auto *row = new QWidget(m_body);
    row->setObjectName(QStringLiteral("queuedMessage"));
    // queuedID marks the row. rebuild and refocus walk up to this property to learn which message
    // a focused control belongs to.
    row->setProperty("queuedID", item.id);
    row->setMinimumHeight(queuetray::rowHeight);
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built fresh on each request and deletes itself when closed. It pops up at the
    // clicked point mapped to screen coordinates.
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, item](const QPoint &at) {
        QMenu *menu = menuFor(item);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(row->mapToGlobal(at));
    });
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, queuetray::side - 8, 0);
    layout->setSpacing(8);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(queuetray::side, 6, 0, 6);
    column->setSpacing(1);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    auto *text = new PlainLabel(row);
    text->setObjectName(QStringLiteral("queuedText"));
    text->setFont(fonts::textRoleFont(TextRole::Kind::preview));
    paint::setTextColor(text, look.color(&Ink::text));
    text->setMinimumWidth(40);
    // Ignored horizontal policy stops long text from widening the tray. The label only takes the
    // space the layout gives it, and never less than 40 px.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString line = queuetray::rowText(item);
    text->setText(line);
    setPlainToolTip(text, line);
    first->addWidget(text, 1);
    // The paperclip pixmap is as tall as the metadata font, so it lines up with the count beside
    // it. The accessible name reads the full count.
    if (!item.attachments.isEmpty()) {
        auto *count = new PlainLabel(row);
        count->setObjectName(QStringLiteral("queuedAttachments"));
        const QFont meta = fonts::textRoleFont(TextRole::Kind::metadata);
        const int side = QFontMetrics(meta).height();
        const QPixmap clip = Symbols::pixmap(QStringLiteral("paperclip"), look.color(&Ink::muted), side);
        count->setText(QString::number(item.attachments.size()));
        count->setFont(meta);
        paint::setTextColor(count, look.color(&Ink::muted));
        count->setAccessibleName(L("{0} 个附件", item.attachments.size()));
        auto *icon = new PlainLabel(row);
        icon->setPixmap(clip);
        auto *pair = new QHBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(icon);
        pair->addWidget(count);
        first->addLayout(pair);
    }
    column->addLayout(first);
    if (const auto issue = queuetray::problem(item)) {
        auto *problem = new PlainLabel(*issue, row);
        problem->setObjectName(QStringLiteral("queuedProblem"));
        problem->setWordWrap(true);
        problem->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
        paint::setTextColor(problem, look.color(&Ink::warning));
        column->addWidget(problem);
    }
    layout->addLayout(column, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(0);
    // The item being sent shows a 14 px spinner in place of its send-now button. The spinner is
    // centred, (target - 14) / 2 on each axis, in a holder the size of an icon button, so the
    // other buttons keep their places.
    if (m_state.sendingID && *m_state.sendingID == item.id) {
        auto *spinner = new SpinningRing(14, RingStyle(), row);
        spinner->setObjectName(QStringLiteral("sendingQueued"));
        auto *holder = new QWidget(row);
        holder->setFixedSize(queuetray::target, queuetray::target);
        spinner->setParent(holder);
        spinner->move((queuetray::target - 14) / 2, (queuetray::target - 14) / 2);
        actions->addWidget(holder);
    } else if (m_state.canSendNow) {
        actions->addWidget(iconButton(
            QStringLiteral("arrow.right"), queuetray::sendNowTitle(m_state.running, m_state.steerable),
            QStringLiteral("sendQueuedNow"),
            [this, item] {
                if (m_actions.sendNow)
                    m_actions.sendNow(item);
            },
            row));
    }
    // Edit and remove are always present, whether or not the item can be sent now.
    actions->addWidget(iconButton(
        QStringLiteral("pencil"), L("拿回输入框修改"), QStringLiteral("editQueued"),
        [this, item] {
            if (m_actions.edit)
                m_actions.edit(item);
        },
        row));
    actions->addWidget(iconButton(
        QStringLiteral("trash"), L("取消这条排队"), QStringLiteral("removeQueued"),
        [this, item] {
            if (m_actions.remove)
                m_actions.remove(item);
        },
        row));
    layout->addLayout(actions);
    return row;
}

void QueueTray::rebuild()
{
    // The keyboard stays in the tray while its rows are made again (each
    // change of the queue or of the reply under way does it) and goes back
    // to the control of the same name in the same row: the old rows going
    // would hand it to another part of the window.
    if (QWidget *focus = QApplication::focusWidget(); focus && focus != this && isAncestorOf(focus)) {
        // Saves the focused control's object name together with the queuedID of the nearest row
        // above it. If focus sits in the header, the row stays invalid and any control of that
        // name may take it back.
        m_keptName = focus->objectName();
        m_keptRow = QVariant();
        for (QWidget *up = focus; up && up != this; up = up->parentWidget()) {
            if (const QVariant id = up->property("queuedID"); id.isValid()) {
                m_keptRow = id;
                break;
            }
        }
        // Parking focus on the tray itself before the old widgets go keeps the keyboard inside the
        // tray.
        setFocus(Qt::OtherFocusReason);
    } else if (!hasFocus()) {
        // When neither the tray nor any child holds focus, the saved name is forgotten, so a later
        // rebuild never pulls focus back. If the tray itself still holds focus from an earlier
        // busy rebuild, the name is kept.
        m_keptName.clear();
    }
    QList<QWidget *> going;
    // Empties the layout item by item. Each widget is recorded in going, because it still exists
    // until the event loop deletes it, and refocus must not choose it.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Not at once: the button that asked for this may be the one going.
            widget->hide();
            widget->deleteLater();
            going << widget;
        }
        delete item;
    }
    const bool large = false; // the desktop has no accessibility text sizes
    const bool collapsed = m_collapsed.get();
    const bool showsAll = m_showsAll.get();
    const QList<QueuedMessage> &items = m_state.items;

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("queueTrayHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, queuetray::side - 8, 0);
    headerRow->setSpacing(0);
    auto *title = new TrayTitle(header);
    title->setObjectName(QStringLiteral("toggleQueue"));
    title->count = int(items.size());
    title->subtitle = queuetray::subtitle(items);
    title->setAccessibleName(queuetray::accessibilityLabel(items));
    title->setAccessibleDescription(collapsed ? L("已收起") : L("已展开"));
    connect(title, &QAbstractButton::clicked, this, &QueueTray::toggle);
    headerRow->addWidget(title, 1);
    // m_title points at the new title, which replaces the one scheduled for deletion above.
    m_title = title;
    if (queuetray::paused(items)) {
        auto *resume = new TrayTextButton(true, header);
        resume->setObjectName(QStringLiteral("resumeQueue"));
        resume->setText(L("继续发送"));
        resume->setAccessibleName(resume->text());
        connect(resume, &QAbstractButton::clicked, this, [this] {
            if (m_actions.resume)
                m_actions.resume();
        });
        headerRow->addWidget(resume);
        headerRow->addSpacing(6);
    }
    auto *chevron = new TrayChevron(header);
    chevron->setObjectName(QStringLiteral("queueChevron"));
    chevron->collapsed = collapsed;
    connect(chevron, &QAbstractButton::clicked, this, &QueueTray::toggle);
    headerRow->addWidget(chevron);
    m_layout->addWidget(header);

    // m_body is cleared on every rebuild. row() parents each row to m_body, so it must be created
    // before the rows are built.
    m_body = nullptr;
    if (!collapsed) {
        m_body = new QWidget(this);
        m_body->setObjectName(QStringLiteral("queuedList"));
        auto *list = new QVBoxLayout(m_body);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        for (const QueuedMessage &item : queuetray::visible(items, showsAll, large))
            list->addWidget(row(item));
        // The list becomes the scroll area's widget, with 12 px of extra bottom room. The height
        // is fixed at 5.5 rows unless large: a rowHeight of 40 would give 220 px, with the last
        // half row under the fade.
        if (queuetray::scrolls(items.size(), showsAll, large)) {
            list->setContentsMargins(0, 0, 0, 12);
            auto *scroll = new QScrollArea(this);
            scroll->setObjectName(QStringLiteral("queuedScroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->viewport()->setAutoFillBackground(false);
            m_body->setAutoFillBackground(false);
            scroll->setWidget(m_body);
            const int most = int(queuetray::rowHeight * 5.5);
            scroll->setMinimumHeight(large ? queuetray::rowHeight * 2 : most);
            scroll->setMaximumHeight(most);
            paint::styleScrollBars(scroll);
            auto *fade = new FadeOverlay(scroll->viewport());
            fade->setObjectName(QStringLiteral("queuedFade"));
            m_layout->addWidget(scroll);
        } else {
            m_layout->addWidget(m_body);
        }
        // The show-all or collapse line comes after the list, and only when more items exist than
        // the collapsed limit.
        if (const auto more = queuetray::showAllTitle(items.size(), showsAll, large)) {
            auto *button = new TrayTextButton(false, this);
            button->setObjectName(QStringLiteral("showAllQueued"));
            button->setText(*more);
            button->setAccessibleName(*more);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(button, &QAbstractButton::clicked, this, &QueueTray::toggleShowsAll);
            m_layout->addWidget(button);
        }
    }
    // Every control waits while an operation of the owner runs.
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setEnabled(!m_state.busy);
    // Shown now rather than with the layout's next turn: the tray is made
    // again with each change of a streaming reply, and a Tab pressed before
    // the new rows show would pass over them.
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget *widget = m_layout->itemAt(i)->widget())
            widget->show();
    updateGeometry();
    update();
    // A control that waits (busy) keeps the keyboard on the tray until it
    // takes it again with a later change.
    if (!m_keptName.isEmpty() && hasFocus() && refocus(m_keptName, m_keptRow, going))
        m_keptName.clear();
}

// Looks among descendants with the saved object name. It skips widgets in going or inside them,
// disabled widgets, and widgets that Tab cannot reach. When a row id was saved, the candidate's
// nearest queuedID must equal it, so focus returns to the same message's control even after the
// rows are reordered. The first match in findChildren order takes focus. It returns false when
// that row is gone, leaving focus on the tray.
bool QueueTray::refocus(const QString &name, const QVariant &row, const QList<QWidget *> &going)
{
    for (QWidget *candidate : findChildren<QWidget *>(name)) {
        if (std::any_of(going.cbegin(), going.cend(), [candidate](QWidget *old) {
                return old == candidate || old->isAncestorOf(candidate);
            }))
            continue;
        if (!candidate->isEnabled() || !(candidate->focusPolicy() & Qt::TabFocus))
            continue;
        if (row.isValid()) {
            QVariant id;
            for (QWidget *up = candidate; up && up != this && !id.isValid(); up = up->parentWidget())
                id = up->property("queuedID");
            if (id != row)
                continue;
        }
        candidate->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void QueueTray::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel is inset 4 px on three sides and 6 px at the bottom, inside the layout margins,
    // leaving room for the shadow. The shadow is stronger on a dark look.
    const QRectF panel = QRectF(rect()).adjusted(4, 4, -4, -6);
    const QPainterPath shape = paint::rounded(panel, 16);
    paint::shadow(painter, shape, look.dark() ? 0.24 : 0.06, 5, QPointF(0, 1));
    QColor fill = look.color(&Ink::composer);
    // Paper is filled first, then the composer colour at 0.88 alpha on top, so the panel stays
    // opaque over whatever lies behind the tray.
    painter.fillPath(shape, look.color(&Ink::paper));
    fill.setAlphaF(0.88f);
    painter.fillPath(shape, fill);
    // The hairline border is inset by a quarter pixel so its 0.5 px stroke stays within the filled
    // shape.
    painter.strokePath(paint::rounded(panel.adjusted(0.25, 0.25, -0.25, -0.25), 16),
                       QPen(look.color(&Ink::border), 0.5));
}
