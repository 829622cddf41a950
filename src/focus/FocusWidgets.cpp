/*
 * Implements the inbox's shared widgets and helpers: an error text with a guarded sink,
 * hand-painted chips, headers and a fold toggle, a wrapping flow layout driven by
 * flowrow::arrange, a placeholder slot for cards, an opener that runs an item's open as a
 * coroutine, a keeper of keyboard focus, and a redraw coalescer. Card actions and the opener write
 * into FocusErrorText; its changed signal, the inbox state's signals and the opener's
 * openingChanged all feed redrawOnFocusChanges, which runs one rebuild per turn of the event loop.
 * A FocusKeptByName taken before such a rebuild and restored after it moves keyboard focus to the
 * control of the same name.
 */
#include "focus/FocusWidgets.h"

#include "feedback/FriendlyError.h"
#include "focus/core/FocusQuestion.h"
#include "platform/Defaults.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <cmath>

void FocusErrorText::set(std::optional<QString> text)
{
    // An equal text, including none after none, emits nothing, so redraws wired to changed() do
    // not run for a repeated error.
    if (text == m_text)
        return;
    m_text = std::move(text);
    emit changed();
}

FocusErrorSink FocusErrorText::sink()
{
    // The guarded pointer lets a sink outlive this object: writes after its deletion go nowhere.
    QPointer<FocusErrorText> self(this);
    return [self](std::optional<QString> text) {
        if (self)
            self->set(std::move(text));
    };
}

FocusChipButton::FocusChipButton(const QString &title, const QString &symbol, bool strong, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_strong(strong)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FocusChipButton::setLabel(const QString &title, const QString &symbol)
{
    if (title == text() && symbol == m_symbol)
        return;
    setText(title);
    m_symbol = symbol;
    // The size hint depends on the text and the symbol, so the layout must ask again.
    updateGeometry();
    update();
}

QFont FocusChipButton::labelFont() const
{
    return fonts::styledFont(12, m_strong ? FontWeight::semibold : FontWeight::regular);
}

QSize FocusChipButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // The 12-point icon plus a 4-point gap matches paintEvent, where the text starts at 25 = 9 +
    // 12 + 4. Example: a text advance of 40 gives 9 + 16 + 40 + 9 = 74 wide, or 58 without a
    // symbol.
    const qreal icon = Symbols::has(m_symbol) ? 12 + 4 : 0;
    const qreal width = 9 + icon + metrics.horizontalAdvance(text()) + 9;
    return QSize(int(std::ceil(width)), 30);
}

bool FocusChipButton::event(QEvent *event)
{
    // Painting dims a disabled chip to 0.45 and takes its colors from the inks, so both changes
    // need a repaint.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
    return QAbstractButton::event(event);
}

void FocusChipButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    // The half-point inset keeps the 1-point stroke inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown())
        painter.fillPath(paint::capsule(bounds), ink(&Ink::selected));
    painter.setPen(QPen(m_strong ? ink(&Ink::muted, 0.5) : ink(&Ink::border), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(paint::capsule(bounds));
    if (hasFocus()) {
        painter.setPen(QPen(ink(&Ink::accent), 1.5));
        painter.drawPath(paint::capsule(bounds.adjusted(1, 1, -1, -1)));
    }
    const QColor content = m_strong ? ink(&Ink::text) : ink(&Ink::muted);
    const qreal mid = height() / 2.0;
    qreal x = 9;
    if (Symbols::has(m_symbol)) {
        painter.drawPixmap(QRectF(9, mid - 6, 12, 12), Symbols::pixmap(m_symbol, content, 12), QRectF());
        x = 25;
    }
    painter.setFont(labelFont());
    painter.setPen(content);
    // The text ends 9 points before the right edge, the same right padding sizeHint adds.
    painter.drawText(QRectF(x, 0, width() - x - 9, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

FocusFlowLayout::FocusFlowLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

FocusFlowLayout::~FocusFlowLayout()
{
    // The layout owns its items and deletes each one; the loop ends when takeAt returns null for
    // an empty list.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FocusFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FocusFlowLayout::takeAt(int index)
{
    // Out of range yields null, never an exception, which the destructor loop relies on to stop.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSizeF FocusFlowLayout::measure(int index, std::optional<double> width) const
{
    QLayoutItem *item = m_items.at(index);
    // A hidden item measures zero, so it takes no room and setGeometry adds no gap after it.
    if (item->isEmpty())
        return {0, 0};
    const QSize hint = item->sizeHint();
    // Without a width the item's natural size is used; with one, the item gets exactly that width
    // and, if it supports it, the height for that width.
    if (!width)
        return hint;
    const int w = int(*width);
    return QSizeF(w, item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height());
}

int FocusFlowLayout::heightForWidth(int width) const
{
    // The chips wrap inside the margins, and the margins add to the height.
    const QMargins margins = contentsMargins();
    // Clamped at zero so a width narrower than the margins is never handed to the arrangement as
    // negative.
    const double inner = std::max(0, width - margins.left() - margins.right());
    const auto lines =
        flowrow::arrange(count(), inner, [this](int i, std::optional<double> w) { return measure(i, w); });
    return int(std::ceil(flowrow::size(lines, inner).height())) + margins.top() + margins.bottom();
}

QSize FocusFlowLayout::sizeHint() const
{
    // An infinite width puts every item on one line, so the hint is the width of a single
    // unwrapped row.
    const auto lines = flowrow::arrange(count(), std::numeric_limits<double>::infinity(),
                                        [this](int i, std::optional<double> w) { return measure(i, w); });
    const QSizeF size = flowrow::size(lines, std::nullopt);
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(size.width())) + margins.left() + margins.right(),
                 int(std::ceil(size.height())) + margins.top() + margins.bottom());
}

QSize FocusFlowLayout::minimumSize() const
{
    int widest = 0;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            widest = qMax(widest, qMin(item->minimumSize().width(), 120));
    const QMargins margins = contentsMargins();
    // The height follows the width (heightForWidth).
    return QSize(widest + margins.left() + margins.right(), margins.top() + margins.bottom() + 30);
}

void FocusFlowLayout::setGeometry(const QRect &rect)
{
    // The base call stores the rectangle before the items are placed within it.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const double width = inner.width();
    const auto measureAt = [this](int i, std::optional<double> w) { return measure(i, w); };
    const auto lines = flowrow::arrange(count(), width, measureAt);
    for (const flowrow::Line &line : lines) {
        double x = inner.left();
        for (int index : line.items) {
            // Sizes come from flowrow::measured with the same width and measure function arrange
            // used, so positions agree with the computed lines.
            const QSizeF size = flowrow::measured(index, width, measureAt);
            m_items.at(index)->setGeometry(QRect(QPoint(int(x), inner.top() + int(line.y)),
                                                 QSize(int(size.width()), int(size.height()))));
            // The 6-point gap follows only items with width. Example: two 50-wide chips sit at x 0
            // and x 56.
            x += size.width() + (size.width() > 0 ? 6 : 0);
        }
    }
}

BuiltOnSight *focusCardSlot(std::function<void(BuiltOnSight *)> build, QWidget *parent)
{
    auto *slot = new BuiltOnSight(std::move(build), parent);
    // The fixed height reserves a card's room in the scroll range before the card is built.
    slot->setFixedHeight(118);
    slot->setObjectName(QStringLiteral("focusCardSlot"));
    return slot;
}

FoldedQuestions::FoldedQuestions(int count, bool open, QWidget *parent)
    : QAbstractButton(parent), m_count(count), m_open(open)
{
    setObjectName(QStringLiteral("foldedQuestions"));
    setAccessibleName(title(count));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click flips the state first, then reports the new state to listeners.
    connect(this, &QAbstractButton::clicked, this, [this] {
        setOpen(!m_open);
        emit toggledOpen(m_open);
    });
}

QString FoldedQuestions::title(int count)
{
    return L("这个定时任务更早的 {0} 次提问", count);
}

void FoldedQuestions::setOpen(bool open)
{
    m_open = open;
    setAccessibleDescription(open ? L("已展开") : L("已收起"));
    update();
}

QSize FoldedQuestions::sizeHint() const
{
    const QFontMetricsF metrics(fonts::styledFont(12));
    return QSize(int(10 + 9 + 4 + metrics.horizontalAdvance(title(m_count)) + 10), 30);
}

void FoldedQuestions::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor muted = ink(&Ink::muted);
    const qreal mid = height() / 2.0;
    painter.drawPixmap(
        QRectF(10, mid - 5, 10, 10),
        Symbols::pixmap(m_open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), muted, 10),
        QRectF());
    painter.setFont(fonts::styledFont(12));
    painter.setPen(muted);
    painter.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, title(m_count));
    if (hasFocus()) {
        painter.setPen(QPen(ink(&Ink::accent), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

// --- Opening ---------------------------------------------------------------

namespace {
QCoro::Task<> focusOpenItem(QPointer<FocusOpener> opener, FocusEnvironment env, FocusInboxItem item,
                            std::function<void()> done, std::function<void(QString)> failed)
{
    // Stays false when the environment has no inbox service, so onOpen never runs then.
    bool opened = false;
    try {
        if (env.inbox)
            opened = co_await env.inbox->open(item, env.host);
    } catch (...) {
        // The error is reported only while the opener still exists; done runs either way and
        // checks the opener itself.
        if (opener)
            failed(FriendlyError::message(std::current_exception()));
        // Both the failure and the success paths call done, so the opening mark is cleared however
        // the open ends.
        done();
        co_return;
    }
    // onOpen runs only after a successful open and only while the opener still exists.
    if (opener && opened && env.onOpen)
        env.onOpen();
    done();
}
} // namespace

FocusOpener::FocusOpener(FocusEnvironment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment))
{}

void FocusOpener::setOpening(std::optional<QString> id)
{
    if (id == m_opening)
        return;
    m_opening = std::move(id);
    emit openingChanged();
}

void FocusOpener::open(const FocusInboxItem &item)
{
    Haptics::play(HapticKind::selection);
    // The item is marked before the coroutine starts, so views show it as opening while the open
    // is awaited; a later open replaces the mark.
    setOpening(item.id);
    if (m_env.error)
        m_env.error->set(std::nullopt);
    // The coroutine may outlive both the opener and the error text, so it reaches them only
    // through guarded pointers.
    QPointer<FocusOpener> self(this);
    QPointer<FocusErrorText> error = m_env.error;
    // The task is not kept or awaited; open does not wait for the result.
    focusOpenItem(
        self, m_env, item,
        [self] {
            if (self)
                self->setOpening(std::nullopt);
        },
        [error](QString message) {
            if (error)
                error->set(std::move(message));
        });
}

// --- Filter chips and headers --------------------------------------------------

FocusFilterChip::FocusFilterChip(const FocusFilterChipValue &chip, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_count(chip.count), m_selected(selected), m_filled(chip.filled)
{
    setText(chip.title);
    setObjectName(focuslist::chipObjectName(chip.id));
    setAccessibleName(focuslist::chipAccessibleName(chip));
    setCheckable(true);
    setChecked(selected);
    // A chip with nothing behind it is disabled and cannot be picked.
    setEnabled(chip.filled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FocusFilterChip::sizeHint() const
{
    const QFontMetricsF title(fonts::styledFont(13, FontWeight::medium));
    // Example: a title advance of 30 and a count advance of 7 give 12 + 30 + 12 + 4 + 7 = 65 wide;
    // the 44 height centers a 32-tall capsule.
    qreal width = 12 + title.horizontalAdvance(text()) + 12;
    if (m_count)
        width += 4 + QFontMetricsF(fonts::styledFont(12, FontWeight::semibold))
                         .horizontalAdvance(QString::number(*m_count));
    return QSize(int(std::ceil(width)), 44);
}

void FocusFilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule is 32 tall, centered vertically in the taller widget.
    const QRectF capsule(0.5, (height() - 32) / 2.0, width() - 1, 32);
    painter.fillPath(paint::capsule(capsule), ink(m_selected ? &Ink::text : &Ink::surface));
    if (hasFocus()) {
        painter.setPen(QPen(ink(&Ink::accent), 1.5));
        painter.drawPath(paint::capsule(capsule.adjusted(1, 1, -1, -1)));
    }
    // A selected chip shows paper on a text fill; an unselected one shows text, or muted at 0.6
    // when it has nothing.
    const QColor label = m_selected ? ink(&Ink::paper) : m_filled ? ink(&Ink::text) : ink(&Ink::muted, 0.6);
    painter.setFont(fonts::styledFont(13, FontWeight::medium));
    painter.setPen(label);
    const qreal titleWidth = QFontMetricsF(painter.font()).horizontalAdvance(text());
    // The title box is just its own width, so the count can follow it at titleWidth + 4.
    painter.drawText(QRectF(12, capsule.top(), titleWidth + 1, capsule.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_count) {
        painter.setFont(fonts::styledFont(12, FontWeight::semibold));
        painter.setPen(m_selected ? ink(&Ink::paper, 0.8) : ink(&Ink::muted));
        painter.drawText(QRectF(12 + titleWidth + 4, capsule.top(), width(), capsule.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, QString::number(*m_count));
    }
}

FocusSectionHeader::FocusSectionHeader(const QString &title, std::optional<qint64> total,
                                       std::optional<bool> open, QWidget *parent, const QString &hint)
    : QAbstractButton(parent), m_total(total), m_open(open), m_hint(hint)
{
    setText(title);
    setAccessibleName(title);
    // Only a header that folds gets an expanded or collapsed description.
    setAccessibleDescription(open ? (*open ? L("已展开") : L("已收起")) : QString());
    // A header that does not fold is disabled and takes no focus, so it acts as a plain label.
    setEnabled(open.has_value());
    setCursor(open ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(open ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize FocusSectionHeader::sizeHint() const
{
    return QSize(120, 36);
}

void FocusSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor muted = ink(&Ink::muted, m_dimmed ? 0.6 : 1.0);
    // The line starts 12 points down; in the 36-point height this leaves 22 points for the
    // content.
    const QRectF line(4, 12, width() - 8, height() - 14);
    painter.setFont(fonts::styledFont(13, FontWeight::semibold));
    painter.setPen(muted);
    const qreal titleWidth = QFontMetricsF(painter.font()).horizontalAdvance(text());
    painter.drawText(QRectF(line.left(), line.top(), titleWidth + 1, line.height()), Qt::AlignVCenter,
                     text());
    // Each later part advances x: the title plus 6, the total's pill plus 6, the chevron's 10 plus
    // 6, then the hint to the right edge.
    qreal x = line.left() + titleWidth + 6;
    if (m_total) {
        painter.setFont(fonts::styledFont(11, FontWeight::semibold));
        const QString number = QString::number(*m_total);
        // The pill is the number's advance plus 6 points on each side.
        const qreal w = QFontMetricsF(painter.font()).horizontalAdvance(number) + 12;
        const QRectF pill(x, line.center().y() - 9, w, 18);
        painter.fillPath(paint::capsule(pill), ink(&Ink::selected));
        painter.setPen(ink(&Ink::muted));
        painter.drawText(pill, Qt::AlignCenter, number);
        x += w + 6;
    }
    if (m_open) {
        painter.drawPixmap(
            QRectF(x, line.center().y() - 5, 10, 10),
            Symbols::pixmap(*m_open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                            ink(&Ink::muted, 0.75), 10),
            QRectF());
        x += 16;
    }
    if (!m_hint.isEmpty()) {
        painter.setFont(fonts::styledFont(12));
        painter.setPen(ink(&Ink::muted, 0.75));
        painter.drawText(QRectF(x, line.top(), width() - x, line.height()), Qt::AlignVCenter, m_hint);
    }
    if (hasFocus()) {
        painter.setPen(QPen(ink(&Ink::accent), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

FocusKeptByName::FocusKeptByName(QWidget *scope) : m_scope(scope)
{
    QWidget *focused = QApplication::focusWidget();
    // Focus outside the scope is not remembered, and with no name stored restore does nothing.
    if (scope && focused && scope->isAncestorOf(focused)) {
        m_had = focused;
        m_name = focused->objectName();
    }
}

void FocusKeptByName::restore() const
{
    // An unnamed control cannot be found again by name, so nothing is restored.
    if (!m_scope || m_name.isEmpty())
        return;
    // The old control is still shown and still focused, so there is nothing to move.
    if (m_had && !m_had->isHidden() && m_had->isVisibleTo(m_scope) && m_had->hasFocus())
        return;
    // A control made during the redraw is not shown yet, but neither was it
    // hidden on purpose, as the parts the redraw replaced were.
    const auto shownOrComing = [](const QWidget *widget) {
        // The explicit show/hide flag separates controls hidden on purpose from new ones that have
        // not been shown yet.
        return !widget->isHidden() || !widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    };
    QWidget *next = nullptr;
    // The first same-named control, in findChildren order, other than the old one, that is shown
    // or coming, enabled and reachable by Tab wins.
    for (QWidget *candidate : m_scope->findChildren<QWidget *>(m_name)) {
        if (candidate != m_had && shownOrComing(candidate) && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            next = candidate;
            break;
        }
    }
    // With no replacement found, the old control takes focus back if it is not hidden.
    if (!next && m_had && !m_had->isHidden())
        next = m_had;
    if (!next)
        return;
    // A control just placed in a shown layout is shown on the next turn of
    // the event loop; the focus follows it there, unless it went elsewhere
    // outside this window meanwhile.
    QPointer<QWidget> target(next);
    QPointer<QWidget> scope = m_scope;
    // Queued so that the setFocus call runs after the layout has shown the new control.
    QMetaObject::invokeMethod(
        next,
        [target, scope] {
            if (!target || !scope || !target->isVisible())
                return;
            QWidget *now = QApplication::focusWidget();
            // Focus that moved into another window meanwhile is left there; focus in this window
            // or nowhere is taken over.
            if (now && now->window() != scope->window())
                return;
            target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

std::optional<FocusBoardDescription> FocusEnvironment::board(const QString &search) const
{
    const FocusState *focusState = state();
    // Without an inbox service or a loaded inbox there is nothing to describe.
    if (!focusState || !focusState->focus())
        return std::nullopt;
    // Without a search the stored description is reused; if none is stored, the inbox is described
    // afresh below.
    if (search.isEmpty())
        if (const FocusBoardDescription *stored = board())
            return *stored;
    const FocusInbox &focus = *focusState->focus();
    // The state's index is used when present; otherwise one is built from the inbox for this call.
    return describeFocusBoard(focus, focusState->index() ? *focusState->index() : FocusInboxIndex(focus),
                              search);
}

void redrawOnFocusChanges(QWidget *owner, const FocusEnvironment &environment, FocusOpener *opener,
                          std::function<bool(const QString &)> storedKey, std::function<void()> rebuild)
{
    // Several notices of one sync redraw once.
    auto queued = std::make_shared<bool>(false);
    // The flag is shared, so every copy of this lambda made by the connections below sees the same
    // pending state.
    auto queue = [owner, queued, rebuild = std::move(rebuild)] {
        if (*queued)
            return;
        *queued = true;
        // A zero timer with owner as context runs on the next turn of the loop and is dropped if
        // owner is destroyed; the flag is cleared before the rebuild, so notices raised during it
        // queue another one.
        QTimer::singleShot(0, owner, [queued, rebuild] {
            *queued = false;
            rebuild();
        });
    };
    if (environment.state()) {
        // Each connection uses owner as context, so it ends when owner is destroyed.
        QObject::connect(environment.state(), &FocusState::focusChanged, owner, queue);
        QObject::connect(environment.state(), &FocusState::indexChanged, owner, queue);
    }
    if (environment.error)
        QObject::connect(environment.error, &FocusErrorText::changed, owner, queue);
    QObject::connect(opener, &FocusOpener::openingChanged, owner, queue);
    // Every stored setting's change arrives here; only keys that storedKey accepts queue a redraw.
    QObject::connect(&Defaults::shared(), &Defaults::changed, owner,
                     [queue, storedKey = std::move(storedKey)](const QString &key) {
                         if (storedKey(key))
                             queue();
                     });
}
