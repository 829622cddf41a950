/*
 * Makes the view of each timeline row kind as a TimelineRowView subclass, which holds the row's
 * value and the shared TimelineRowContext (sizes, actions, caches, callbacks). `create` picks the
 * subclass from the row's kind. After that, `update` and `setContext` both go through the
 * subclass's `apply`: `apply(true)` when the row's value changed, `apply(false)` when only the
 * context did, so most subclasses change their child views in place instead of making new ones.
 * After each apply the row shows any newly laid-out children and calls updateGeometry, so the
 * list's next measure through heightForWidth sees the new height. A kind change makes `update`
 * return false, and the caller then makes a new view with `create`.
 */
#include "timeline/TimelineRowViews.h"

#include "handoff/HandoffChainViews.h"
#include "platform/Haptics.h"
#include "rounds/ConversationTimeDividerView.h"
#include "rounds/core/ActivityOpenState.h"
#include "rounds/core/AttachmentPhotos.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "timeline/ConversationAssistantFooterView.h"
#include "timeline/ConversationCodeBlockView.h"
#include "timeline/ConversationDeliveryLabel.h"
#include "timeline/ConversationMessageContextMenu.h"
#include "timeline/ConversationTableBlockView.h"
#include "timeline/PreparedUserMessageRow.h"
#include "timeline/RoundActivityRowView.h"
#include "timeline/core/TimelineRowTexts.h"
#include "transcript/NativeReadingText.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// Precondition: the context carries a photo cache. The assertion checks this only in debug builds.
// User message rows call this while they are constructed.
AttachmentPhotoCache &TimelineRowContext::photos() const
{
    Q_ASSERT(photoCache);
    return *photoCache;
}

// Same precondition as `photos`, here for the image cache.
AttachmentImageCache &TimelineRowContext::images() const
{
    Q_ASSERT(imageCache);
    return *imageCache;
}

namespace {
// Searches depth first through the layout's items and their nested layouts. It is true when the
// widget is one of the items at any depth, and false for a null layout.
bool laysOut(const QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || laysOut(item->layout(), widget))
            return true;
    }
    return false;
}

// Qt shows a child added to a layout of a widget already on screen only a
// turn later (unless it was hidden on purpose). The list measures a row
// right after it changed: a new part still hidden would be left out, and
// once it showed the row would cut its last lines. Such parts are shown at
// once; a child outside every layout stays as its view left it.
void showAddedParts(QWidget *row)
{
    // findChildren walks every descendant, not only direct children. A part is skipped when it is
    // already visible, is a window of its own, or was hidden or shown explicitly, because that
    // state is the view's choice.
    for (QWidget *part : row->findChildren<QWidget *>()) {
        if (!part->isHidden() || part->isWindow() || part->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        // Only a part managed by its parent's layout (at any nesting) is shown. A loose child
        // keeps its hidden state.
        if (const QWidget *parent = part->parentWidget(); parent && laysOut(parent->layout(), part))
            part->show();
    }
}
} // namespace

// A null context is replaced by a default one, so `context()` always yields an object. The object
// name carries the row id. The Expanding horizontal policy lets the row take the full column
// width.
TimelineRowView::TimelineRowView(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
    : KitWidget(parent), m_row(row),
      m_context(context ? std::move(context) : std::make_shared<const TimelineRowContext>())
{
    setObjectName(TimelineRowViews::objectName(row));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

TimelineRowView::~TimelineRowView() = default;

// Returns false only on a kind change. An equal value returns true without any work. Otherwise the
// new value is stored, `apply(true)` rebuilds or refreshes the children, and updateGeometry makes
// the next measure reflect the new content.
bool TimelineRowView::update(const ChatTimelineRow &row)
{
    if (row.kind != m_row.kind)
        return false;
    if (row == m_row)
        return true;
    m_row = row;
    setObjectName(TimelineRowViews::objectName(row));
    apply(true);
    showAddedParts(this);
    updateGeometry();
    return true;
}

// A null context or the same pointer does nothing. Otherwise `apply(false)` lets the subclass take
// the new sizes and actions without treating the row's value as changed.
void TimelineRowView::setContext(TimelineRowContextPtr context)
{
    if (!context || context == m_context)
        return;
    m_context = std::move(context);
    apply(false);
    showAddedParts(this);
    updateGeometry();
}

// Reapplies the current row and context as for a context change, then schedules a repaint of the
// row itself.
void TimelineRowView::refresh()
{
    apply(false);
    showAddedParts(this);
    updateGeometry();
    QWidget::update();
}

bool TimelineRowView::hasHeightForWidth() const
{
    // A layout without a height for a width reports -1, which the parent's
    // layout would take as no height at all.
    return layout() && layout()->hasHeightForWidth();
}

// Without a layout the row is 0 high. A layout without height-for-width falls back to its size
// hint's height, so the answer is never -1.
int TimelineRowView::heightForWidth(int width) const
{
    QLayout *box = layout();
    if (!box)
        return 0;
    return box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->totalSizeHint().height();
}

QSize TimelineRowView::sizeHint() const
{
    QLayout *box = layout();
    return box ? box->totalSizeHint() : QSize(0, 0);
}

// Keeps the layout's minimum width but a minimum height of 0, so no minimum height holds the row
// taller than what the list measured.
QSize TimelineRowView::minimumSizeHint() const
{
    QLayout *box = layout();
    return box ? QSize(box->totalMinimumSize().width(), 0) : QSize(0, 0);
}

namespace {

using Kind = ChatTimelineRow::Kind;

// Installs a vertical layout on the widget with no side margins, so the row's own width is the
// column width. `top` and `bottom` pad it vertically.
QVBoxLayout *columnOf(QWidget *widget, int top = 0, int bottom = 0, int spacing = 0)
{
    auto *box = new QVBoxLayout(widget);
    box->setContentsMargins(0, top, 0, bottom);
    box->setSpacing(spacing);
    return box;
}

// Scales the theme colour's own alpha. For example, an opaque muted colour with alpha 0.5 ends at
// 0.5, and a colour already at 0.8 ends at 0.4. Both WindowText and Text are set, so the colour
// holds whichever role the label paints with.
void colourLabel(QLabel *label, InkColor Ink::*field, double alpha = 1)
{
    QColor colour = Look::shared().color(field);
    colour.setAlphaF(colour.alphaF() * alpha);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

QLabel *captionLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new PlainLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The round is toggled only when the context has a toggle callback and the row names a round. The
// haptic feedback plays in either case.
void toggle(const TimelineRowContext &context, const std::optional<QString> &roundID)
{
    if (context.toggleRound && roundID)
        context.toggleRound(*roundID);
    Haptics::play(HapticKind::action);
}

// A row that draws nothing: the list shows the screen's cards and tail.
class EmptyRow final : public TimelineRowView
{
public:
    // The empty layout gives the row a layout, so the base sizing methods measure through it like
    // any other row.
    EmptyRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        columnOf(this);
    }

protected:
    void apply(bool) override {}
};

class DividerRow final : public TimelineRowView
{
public:
    DividerRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        columnOf(this);
        apply(true);
    }

protected:
    // A context change leaves the divider as it is. On a row change the old divider is deleted
    // (nothing on the first call, when the pointer is still null) and a new one built for the
    // row's date is added to the column.
    void apply(bool rowChanged) override
    {
        if (!rowChanged)
            return;
        delete m_view;
        m_view = new ConversationTimeDividerView(row().as<ChatTimelineRow::TimeDivider>().date, this);
        layout()->addWidget(m_view);
    }

private:
    ConversationTimeDividerView *m_view = nullptr;
};

// The button of a collapsed round: its badge, its title and a chevron on a
// faint rounded surface; pressing it opens the round.
class CollapsedRoundButton final : public QAbstractButton
{
public:
    explicit CollapsedRoundButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("expandRound"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void set(int number, QString title)
    {
        m_number = number;
        m_title = std::move(title);
        setAccessibleName(TimelineRowTexts::expandRoundName(m_number));
        setAccessibleDescription(m_title);
        updateGeometry();
        update();
    }

    // Height is the taller of the caption line and the badge line plus its 6 of capsule padding,
    // plus 16. For example, a caption of 17 and a badge of 14 give max(17, 20) + 16 = 36. The
    // width of 200 is only nominal, because the Expanding policy stretches the button.
    QSize sizeHint() const override
    {
        const QFontMetricsF caption(fonts::styledFont(TextStyle::caption));
        const QFontMetricsF badge(badgeFont());
        const double content = std::max(caption.height(), badge.height() + 6);
        return QSize(200, int(std::ceil(content + 16)));
    }

protected:
    // Paints a surface-coloured rounded frame at half alpha, then a capsule badge 12 from the left
    // edge, vertically centred and 16 wider than its text. A 12-point chevron sits 12 from the
    // right edge, and the elided title goes between the two.
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor back = look.color(&Ink::surface);
        back.setAlphaF(back.alphaF() * 0.5);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(frame, back);

        const QColor muted = look.color(&Ink::muted);
        const QFont badge = badgeFont();
        const QFontMetricsF badgeMetrics(badge);
        const QString badgeText = TimelineRowTexts::roundLabel(m_number);
        const QRectF badgeRect(12, (height() - badgeMetrics.height() - 6) / 2,
                               badgeMetrics.horizontalAdvance(badgeText) + 16, badgeMetrics.height() + 6);
        QPainterPath capsule;
        capsule.addRoundedRect(badgeRect, badgeRect.height() / 2, badgeRect.height() / 2);
        painter.fillPath(capsule, look.color(&Ink::surface));
        painter.setPen(muted);
        painter.setFont(badge);
        painter.drawText(badgeRect, Qt::AlignCenter, badgeText);

        const int chevron = 12;
        const QRect chevronRect(width() - 12 - chevron, (height() - chevron) / 2, chevron, chevron);
        Symbols::icon(QStringLiteral("chevron.down"), muted, chevron).paint(&painter, chevronRect);

        const QFont caption = fonts::styledFont(TextStyle::caption);
        painter.setFont(caption);
        // The title spans from 10 past the badge to 10 before the chevron. For example, with a
        // width of 300 the chevron starts at 276, and with a badge ending at 60 the title runs
        // from 70 with width 276 - 10 - 60 - 10 = 196.
        const QRectF titleRect(badgeRect.right() + 10, 0, chevronRect.left() - 10 - badgeRect.right() - 10,
                               height());
        painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetricsF(caption).elidedText(m_title, Qt::ElideRight, titleRect.width()));
        // A focused button draws a 2-wide accent ring inset by 1 on the same corner radius,
        // because the button paints no native focus frame.
        if (hasFocus()) {
            painter.setPen(QPen(look.color(&Ink::accent), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        }
    }

private:
    static QFont badgeFont() { return fonts::styledFont(11, FontWeight::semibold); }
    int m_number = 0;
    QString m_title;
};

class CollapsedRoundRow final : public TimelineRowView
{
public:
    CollapsedRoundRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent), m_button(new CollapsedRoundButton(this))
    {
        // The round id is read from `row()` at click time, so after an update the click toggles
        // the row's current round.
        columnOf(this)->addWidget(m_button);
        connect(m_button, &QAbstractButton::clicked, this,
                [this] { toggle(this->context(), this->row().roundID); });
        apply(true);
    }

protected:
    void apply(bool) override
    {
        const auto &payload = row().as<ChatTimelineRow::CollapsedRound>();
        m_button->set(payload.number, payload.title);
    }

private:
    CollapsedRoundButton *m_button;
};

// The header of an open round: "轮次 N" and a chevron at the trailing edge
// that collapses it.
class RoundHeaderRow final : public TimelineRowView
{
public:
    RoundHeaderRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent), m_button(new QToolButton(this))
    {
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 6, 0, 0);
        line->setSpacing(8);
        line->addStretch(1);
        m_button->setObjectName(QStringLiteral("collapseRound"));
        m_button->setAutoRaise(true);
        m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Right-to-left direction puts the icon after the text, while the stretch before the
        // button keeps it at the trailing edge.
        m_button->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setIconSize(QSize(9, 9));
        line->addWidget(m_button);
        connect(m_button, &QToolButton::clicked, this,
                [this] { toggle(this->context(), this->row().roundID); });
        apply(true);
    }

protected:
    // Runs the same way for row and context changes: the label, accessible name, font, a muted
    // colour at 65% of its alpha, the chevron in that colour, and a style sheet carrying the
    // colour as HexArgb so the alpha is kept.
    void apply(bool) override
    {
        const int number = row().as<ChatTimelineRow::RoundHeader>().number;
        QColor muted = color(&Ink::muted);
        muted.setAlphaF(muted.alphaF() * 0.65);
        m_button->setText(TimelineRowTexts::roundLabel(number));
        m_button->setAccessibleName(TimelineRowTexts::collapseRoundName(number));
        m_button->setFont(fonts::styledFont(11));
        m_button->setIcon(Symbols::icon(QStringLiteral("chevron.up"), muted, 9));
        m_button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; color: %1; "
                           "padding: 0; spacing: 4px; }")
                .arg(muted.name(QColor::HexArgb)));
    }

private:
    QToolButton *m_button;
};

class UserMessageRow final : public TimelineRowView
{
public:
    UserMessageRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        const TimelineRowContext &shared = this->context();
        // Built once with the payload, the actions and both attachment caches. Photo sources use
        // the context's display scale.
        m_view = new PreparedUserMessageRow(
            payload(), shared.actions,
            AttachmentPhotoSources{shared.photos(), shared.images(), shared.displayScale}, this);
        columnOf(this, 0, 6)->addWidget(m_view);
    }

protected:
    // A row change hands over the new payload. A context change passes only the new actions to the
    // existing view.
    void apply(bool rowChanged) override
    {
        if (rowChanged)
            m_view->setPayload(payload());
        else
            m_view->setActions(context().actions);
    }

private:
    const PreparedUserTurn &payload() const { return row().as<ChatTimelineRow::UserMessage>().payload(); }
    PreparedUserMessageRow *m_view;
};

class ActivityRow final : public TimelineRowView
{
public:
    ActivityRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        // Uses the screen's shared open state when the context has one, so the open sections
        // survive a view being rebuilt. Otherwise the row owns a private state for its own
        // lifetime.
        ActivityOpenState *open = this->context().activityOpen;
        if (!open) {
            // Without the screen's open state the row keeps its own.
            m_ownOpen = std::make_unique<ActivityOpenState>();
            open = m_ownOpen.get();
        }
        m_view = new RoundActivityRowView(row, *open, this->context().actions, this);
        columnOf(this)->addWidget(m_view);
    }

protected:
    void apply(bool rowChanged) override
    {
        // A row change gives the activity view the new row. A context change only passes the new
        // actions.
        if (rowChanged)
            m_view->update(row());
        else
            m_view->setActions(context().actions);
    }

private:
    std::unique_ptr<ActivityOpenState> m_ownOpen;
    RoundActivityRowView *m_view;
};

// The notice and truncation rows: a caption in the muted colour.
class CaptionRow final : public TimelineRowView
{
public:
    CaptionRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent),
          m_label(captionLabel(row.kind == Kind::truncatedNotice ? QStringLiteral("truncatedNotice")
                                                                 : QStringLiteral("noticeText"),
                               this))
    {
        columnOf(this)->addWidget(m_label);
        apply(true);
    }

protected:
    void apply(bool) override
    {
        // The truncation notice takes its fixed text. A notice row shows its turn's text. The
        // object name chosen at construction still fits, because `update` keeps the kind.
        m_label->setText(kind() == Kind::truncatedNotice
                             ? TimelineRowTexts::truncatedNotice()
                             : row().as<ChatTimelineRow::NoticeMessage>().turn().text);
        m_label->setFont(fonts::styledFont(TextStyle::caption));
        colourLabel(m_label, &Ink::muted);
    }

private:
    QLabel *m_label;
};

// The product's mark in the muted colour, beside an author's name.
class MutedMark final : public QWidget
{
public:
    explicit MutedMark(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("authorMark"));
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::shared().color(&Ink::muted));
        painter.drawPath(productMarkPath(rect()));
    }
};

// The author block of a reply: the handoff banner of a handed-off segment,
// then the mark, the author's name and the delivery state when it shows.
class AuthorRow final : public TimelineRowView
{
public:
    AuthorRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        columnOf(this, 0, 0, 6);
        apply(true);
    }

protected:
    // On a row change the banner and the author line are deleted and rebuilt from the turn.
    // `m_name` is a child of `m_line`, so it is nulled with it rather than deleted. On both kinds
    // of change the name's text, font, colour and accessible name are set again.
    void apply(bool rowChanged) override
    {
        const auto &payload = row().as<ChatTimelineRow::AssistantAuthor>();
        const Transcript::Turn &turn = payload.turn();
        if (rowChanged) {
            // Rare and small: built again whenever the row changes.
            delete m_banner;
            m_banner = nullptr;
            delete m_line;
            m_line = nullptr;
            m_name = nullptr;
            // The layout is the QVBoxLayout that `columnOf` installed in the constructor.
            auto *column = static_cast<QVBoxLayout *>(layout());
            if (turn.handoff) {
                m_banner = new HandoffBanner(*turn.handoff, this);
                column->addWidget(m_banner);
            }
            if (payload.showsAuthor) {
                m_line = new QWidget(this);
                m_line->setObjectName(QStringLiteral("authorLine"));
                auto *line = new QHBoxLayout(m_line);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(6);
                line->addWidget(new MutedMark(m_line), 0, Qt::AlignVCenter);
                m_name = new PlainLabel(m_line);
                m_name->setObjectName(QStringLiteral("authorName"));
                m_name->setTextFormat(Qt::PlainText);
                line->addWidget(m_name, 0, Qt::AlignVCenter);
                // The delivery label appears only when the turn has a delivery state. It is built
                // with the turn's target and its parsed timestamp.
                if (turn.delivery) {
                    auto *delivery = new ConversationDeliveryLabel(*turn.delivery, turn.deliveryTarget,
                                                                   parseHostDate(turn.timestamp), m_line);
                    line->addWidget(delivery, 0, Qt::AlignVCenter);
                }
                line->addStretch(1);
                column->addWidget(m_line);
            }
        }
        if (m_name) {
            m_name->setText(payload.authorName);
            m_name->setFont(fonts::textRoleFont(TextRole::Kind::author));
            colourLabel(m_name, &Ink::muted);
            m_line->setAccessibleName(payload.authorName);
        }
    }

private:
    QWidget *m_banner = nullptr;
    QWidget *m_line = nullptr;
    QLabel *m_name = nullptr;
};

// A prose section of a reply; a right click offers the text's own entries
// and then the message's.
class ProseRow final : public TimelineRowView
{
public:
    ProseRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent), m_text(new NativeReadingText(this))
    {
        m_text->setObjectName(QStringLiteral("replyProse"));
        m_text->viewport()->installEventFilter(this);
        columnOf(this)->addWidget(m_text);
        apply(true);
    }

protected:
    void apply(bool) override
    {
        const auto &section = row().as<ChatTimelineRow::ProseSection>();
        // The sizes are copied into the heading lambda, so the heading sizes stay valid after
        // `apply` returns.
        const TimelineListPlan::Sizes sizes = context().sizes;
        // The text recomposes only when its hash or style changed.
        m_text->setProse(
            section.blocks(), section.contentHash, sizes.size, sizes.delta,
            [sizes](int level) { return sizes.headingSize(level); }, false, context().actions);
    }

    // A right click on the text's viewport builds the text's own menu, adds a separator only when
    // that menu has entries, and then adds the message's entries for the section's turn and full
    // content. The menu deletes itself when closed. Returning true keeps the text from showing its
    // default menu as well.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_text->viewport() && event->type() == QEvent::ContextMenu) {
            const auto &section = row().as<ChatTimelineRow::ProseSection>();
            auto *menuEvent = static_cast<QContextMenuEvent *>(event);
            QMenu *menu = m_text->contextMenuAt(menuEvent->pos());
            if (!menu->isEmpty())
                menu->addSeparator();
            ConversationMessageContextMenu::populate(menu, section.turnID, section.fullContent,
                                                     context().actions);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuEvent->globalPos());
            return true;
        }
        return TimelineRowView::eventFilter(watched, event);
    }

private:
    NativeReadingText *m_text;
};

class CodeRow final : public TimelineRowView
{
public:
    CodeRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        const auto &section = this->row().as<ChatTimelineRow::CodeSection>();
        m_view = new ConversationCodeBlockView(section.block(), section.language, this->context().sizes.size,
                                               section.contentHash, this->context().actions, this);
        columnOf(this)->addWidget(m_view);
    }

protected:
    // Every change passes the block, language, size, hash and actions again. The content hash is
    // handed to the view along with them.
    void apply(bool) override
    {
        const auto &section = row().as<ChatTimelineRow::CodeSection>();
        m_view->setBlock(section.block(), section.language, context().sizes.size, section.contentHash,
                         context().actions);
    }

private:
    ConversationCodeBlockView *m_view;
};

class TableRow final : public TimelineRowView
{
public:
    TableRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        const auto &section = this->row().as<ChatTimelineRow::TableSection>();
        m_view = new ConversationTableBlockView(section.block(), this->context().sizes.baseSize,
                                                this->context().actions, this);
        columnOf(this)->addWidget(m_view);
    }

protected:
    // Tables use the base size, not the scaled reading size that prose and code take.
    void apply(bool) override
    {
        m_view->setBlock(row().as<ChatTimelineRow::TableSection>().block(), context().sizes.baseSize,
                         context().actions);
    }

private:
    ConversationTableBlockView *m_view;
};

class FooterRow final : public TimelineRowView
{
public:
    FooterRow(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
        : TimelineRowView(row, std::move(context), parent)
    {
        const auto &footer = this->row().as<ChatTimelineRow::AssistantFooter>();
        m_view = new ConversationAssistantFooterView(footer.turnID, footer.content, footer.footnote,
                                                     this->context().actions, this);
        columnOf(this)->addWidget(m_view);
    }

protected:
    // The footer view gets the turn id, content, footnote and actions on every change, whether the
    // row or the context changed.
    void apply(bool) override
    {
        const auto &footer = row().as<ChatTimelineRow::AssistantFooter>();
        m_view->setFooter(footer.turnID, footer.content, footer.footnote, context().actions);
    }

private:
    ConversationAssistantFooterView *m_view;
};

} // namespace

namespace TimelineRowViews {

// The prefix plus the row id lets tests and the host find a row's view by id. The base class
// `update` sets it again on every value change.
QString objectName(const ChatTimelineRow &row)
{
    return QStringLiteral("timelineRow-") + row.id;
}

// Each kind gets its own view, and notices share CaptionRow with the truncation notice. The tail
// cards and tail status rows, and any kind not listed, become an EmptyRow, because the list shows
// the screen's own views at those places.
TimelineRowView *create(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent)
{
    switch (row.kind) {
    case Kind::timeDivider:
        return new DividerRow(row, std::move(context), parent);
    case Kind::collapsedRound:
        return new CollapsedRoundRow(row, std::move(context), parent);
    case Kind::roundHeader:
        return new RoundHeaderRow(row, std::move(context), parent);
    case Kind::userMessage:
        return new UserMessageRow(row, std::move(context), parent);
    case Kind::roundActivity:
        return new ActivityRow(row, std::move(context), parent);
    case Kind::noticeMessage:
    case Kind::truncatedNotice:
        return new CaptionRow(row, std::move(context), parent);
    case Kind::assistantAuthor:
        return new AuthorRow(row, std::move(context), parent);
    case Kind::proseSection:
        return new ProseRow(row, std::move(context), parent);
    case Kind::codeSection:
        return new CodeRow(row, std::move(context), parent);
    case Kind::tableSection:
        return new TableRow(row, std::move(context), parent);
    case Kind::assistantFooter:
        return new FooterRow(row, std::move(context), parent);
    case Kind::tailCards:
    case Kind::tailStatus:
        break;
    }
    return new EmptyRow(row, std::move(context), parent);
}

} // namespace TimelineRowViews
