/*
 * Shows a prepared user turn as a right-aligned bubble, with an optional handoff banner above it
 * and a copy and quote row below that appears on hover. rebuild compares the new payload with the
 * previous one and recreates only the parts whose inputs changed, inserting each at a running
 * position so the bubble keeps the order delivery, interjection, photos, text. Right clicks on the
 * column open the message's menu; right clicks inside reading text are caught by event filters on
 * each NativeReadingText viewport, which watchTexts installs again as the prose adds children.
 * refresh applies fonts, colours, icons and localized titles to whichever parts exist.
 */
#include "timeline/PreparedUserMessageRow.h"

#include "handoff/HandoffChainViews.h"
#include "text/Localization.h"
#include "timeline/ConversationDeliveryLabel.h"
#include "timeline/ConversationMessageContextMenu.h"
#include "timeline/core/UserBubbleItems.h"
#include "transcript/NativeReadingText.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// Widest the bubble may be; shell text wraps beyond this less the bubble's 16 point side margins,
// 528.
constexpr int bubbleMaxWidth = 560;

// The bubble's rounded surface.
class BubbleSurface final : public QWidget
{
public:
    explicit BubbleSurface(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMaximumWidth(bubbleMaxWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The whole surface is one rounded rectangle of radius 20, filled with the surface ink on
        // each paint.
        path.addRoundedRect(QRectF(rect()), 20, 20);
        painter.fillPath(path, Look::shared().color(&Ink::surface));
    }
};

// The message column: tells the row when the pointer enters and leaves.
class MessageColumn final : public QWidget
{
public:
    MessageColumn(PreparedUserMessageRow *row, QWidget *parent) : QWidget(parent), m_row(row)
    {
        setAttribute(Qt::WA_Hover);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

protected:
    // Entering and leaving are passed to the row, which shows or hides its action row.
    void enterEvent(QEnterEvent *event) override
    {
        QWidget::enterEvent(event);
        m_row->setHovered(true);
    }
    void leaveEvent(QEvent *event) override
    {
        QWidget::leaveEvent(event);
        m_row->setHovered(false);
    }

private:
    PreparedUserMessageRow *m_row;
};

// A shell command: as wide as its longest line, up to the bubble's width,
// wrapping only beyond it.
class ShellText final : public PlainLabel
{
public:
    ShellText(const QString &text, QWidget *parent) : PlainLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // Sized to the longest line rather than the wrapped text: lines of 200 and 300 give 301, while
    // a 700 wide line is capped at 528 and wraps there.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        int widest = 0;
        for (const QString &line : text().split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int width = std::min(widest + 1, bubbleMaxWidth - 32);
        // The height is the label's wrapped height at that width.
        return QSize(width, heightForWidth(width));
    }
};

void colourUserLabel(QLabel *label, InkColor Ink::*field)
{
    QPalette palette = label->palette();
    // Both palette roles get the ink, so the label draws in it whichever role it paints with.
    palette.setColor(QPalette::WindowText, Look::shared().color(field));
    palette.setColor(QPalette::Text, Look::shared().color(field));
    label->setPalette(palette);
}
} // namespace

PreparedUserMessageRow::PreparedUserMessageRow(PreparedUserTurn payload, ReaderActions actions,
                                               AttachmentPhotoSources photoSources, QWidget *parent)
    : KitWidget(parent), m_payload(std::move(payload)), m_actions(std::move(actions)),
      m_photoSources(photoSources), m_layout(new QVBoxLayout(this)), m_column(new MessageColumn(this, this)),
      m_bubble(new BubbleSurface(m_column)), m_bubbleLayout(new QVBoxLayout(m_bubble)),
      m_actionRow(new QWidget(m_column)), m_actionOpacity(new QGraphicsOpacityEffect(m_actionRow))
{
    setObjectName(QStringLiteral("userMessage-") + m_payload.turn.id);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);

    m_column->setObjectName(QStringLiteral("userMessageColumn"));
    m_column->setContextMenuPolicy(Qt::CustomContextMenu);
    // Each right click on the column builds a fresh menu that deletes itself when closed.
    connect(m_column, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = contextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_column->mapToGlobal(position));
    });
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *bubbleRow = new QHBoxLayout();
    bubbleRow->setContentsMargins(0, 0, 0, 0);
    // The stretch keeps the bubble at the trailing edge and no wider than it asks to be.
    bubbleRow->addStretch(1);
    m_bubble->setObjectName(QStringLiteral("userBubble"));
    m_bubbleLayout->setContentsMargins(16, 11, 16, 11);
    m_bubbleLayout->setSpacing(8);
    bubbleRow->addWidget(m_bubble);
    column->addLayout(bubbleRow);

    m_actionRow->setObjectName(QStringLiteral("userMessageActions"));
    auto *actionsLayout = new QHBoxLayout(m_actionRow);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(4);
    actionsLayout->addStretch(1);
    m_copy = new ReadingActionButton(
        L("复制"), QStringLiteral("doc.on.doc"), [this] { copyToClipboard(m_payload.readable, true); },
        m_actionRow);
    m_quote = new ReadingActionButton(
        L("引用追问"), QStringLiteral("quote.bubble"),
        [this] {
            // With no quote action the button does nothing.
            if (m_actions.quote)
                m_actions.quote(m_payload.readable);
        },
        m_actionRow);
    actionsLayout->addWidget(m_copy);
    actionsLayout->addWidget(m_quote);
    // Invisible but in place: the rows do not move when the pointer comes
    // and goes, and the buttons stay reachable by keyboard.
    m_actionOpacity->setOpacity(0);
    m_actionRow->setGraphicsEffect(m_actionOpacity);
    column->addWidget(m_actionRow);

    m_layout->addWidget(m_column);
    // With no previous payload every part of the bubble is built.
    rebuild(nullptr);
}

void PreparedUserMessageRow::setPayload(PreparedUserTurn payload)
{
    // An equal payload changes nothing, not even the object name.
    if (payload == m_payload)
        return;
    // The old payload is kept so rebuild can tell which parts changed.
    const PreparedUserTurn previous = std::exchange(m_payload, std::move(payload));
    setObjectName(QStringLiteral("userMessage-") + m_payload.turn.id);
    rebuild(&previous);
}

void PreparedUserMessageRow::setActions(ReaderActions actions)
{
    m_actions = std::move(actions);
    // Only the prose is given the new actions in place; the text viewports are then hooked again.
    if (auto *prose = qobject_cast<TranscriptProse *>(m_text))
        prose->setActions(m_actions);
    watchTexts();
}

void PreparedUserMessageRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // Only the opacity changes, so the layout and the rows around it stay put.
    m_actionOpacity->setOpacity(hovered ? 1.0 : 0.0);
}

QMenu *PreparedUserMessageRow::contextMenu()
{
    // The menu covers the whole message, its id and readable text.
    return ConversationMessageContextMenu::create(m_payload.turn.id, m_payload.readable, m_actions, this);
}

int PreparedUserMessageRow::heightForWidth(int width) const
{
    return m_layout->totalHeightForWidth(width);
}

void PreparedUserMessageRow::rebuild(const PreparedUserTurn *previous)
{
    const UserBubbleItems items = UserBubbleItems::of(m_payload);
    const Transcript::Turn &turn = m_payload.turn;

    // The banner of a handed-off segment, above the bubble.
    const bool bannerChanged = !previous || previous->turn.handoff != turn.handoff;
    if (bannerChanged) {
        delete m_banner;
        m_banner = nullptr;
        if (items.handoffBanner) {
            m_banner = new HandoffBanner(*turn.handoff, this);
            m_layout->insertWidget(0, m_banner);
        }
    }

    // The bubble's items in order; each is kept while its input stays.
    int position = 0;
    if (items.delivery) {
        if (!m_delivery) {
            m_delivery = new ConversationDeliveryLabel(*turn.delivery, turn.deliveryTarget,
                                                       m_payload.timestampDate, m_bubble);
            m_bubbleLayout->insertWidget(position, m_delivery);
        } else {
            // An existing delivery label is updated in place instead of replaced.
            m_delivery->setState(*turn.delivery, turn.deliveryTarget, m_payload.timestampDate);
        }
        ++position;
    } else if (m_delivery) {
        delete m_delivery;
        m_delivery = nullptr;
    }

    if (items.interjection) {
        if (!m_interjection) {
            // Created empty; refresh fills in its symbol and text.
            m_interjection = new QWidget(m_bubble);
            m_interjection->setObjectName(QStringLiteral("interjectionNote"));
            auto *row = new QHBoxLayout(m_interjection);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            auto *symbol = new PlainLabel(m_interjection);
            symbol->setObjectName(QStringLiteral("interjectionSymbol"));
            auto *text = new PlainLabel(m_interjection);
            text->setObjectName(QStringLiteral("interjectionText"));
            row->addWidget(symbol);
            row->addWidget(text, 1);
            m_bubbleLayout->insertWidget(position, m_interjection);
        }
        ++position;
    } else if (m_interjection) {
        delete m_interjection;
        m_interjection = nullptr;
    }

    // A change in the image list replaces all the photos at once; each photo asks for new geometry
    // when it loads, as its size changes then.
    if (!previous || previous->images != m_payload.images) {
        delete m_photos;
        m_photos = nullptr;
        m_photoViews.clear();
        if (items.photos > 0) {
            m_photos = new QWidget(m_bubble);
            m_photos->setObjectName(QStringLiteral("userPhotos"));
            auto *column = new QVBoxLayout(m_photos);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            for (const QString &target : m_payload.images) {
                auto *photo = new UserAttachmentPhotoView(target, m_actions, m_photoSources, m_photos);
                connect(photo, &UserAttachmentPhotoView::loaded, this, [this] { updateGeometry(); });
                m_photoViews.append(photo);
                column->addWidget(photo, 0, Qt::AlignLeft);
            }
            m_bubbleLayout->insertWidget(position, m_photos);
        }
    }
    // Photos that were kept still take a slot, so the text lands after them.
    if (m_photos)
        ++position;

    // The text is rebuilt when its content or its shell flag changes; an item with neither kind
    // leaves no text.
    const bool textChanged =
        !previous || previous->text != m_payload.text || previous->isBash != m_payload.isBash;
    if (textChanged) {
        delete m_text;
        m_text = nullptr;
        if (items.text == UserBubbleItems::Text::shell) {
            auto *label = new ShellText(m_payload.text, m_bubble);
            label->setObjectName(QStringLiteral("userShellText"));
            m_text = label;
        } else if (items.text == UserBubbleItems::Text::prose) {
            auto *prose = new TranscriptProse(m_payload.text, TextRole::of(TextRole::Kind::body), true, false,
                                              m_actions, m_bubble);
            prose->setObjectName(QStringLiteral("userText"));
            // A long text shows its sections once parsed: their right clicks
            // are watched as they come.
            prose->installEventFilter(this);
            m_text = prose;
        }
        if (m_text)
            m_bubbleLayout->insertWidget(position, m_text);
    }
    // New parts get their fonts and colours, new text gets its viewport filters, and the row is
    // measured again.
    refresh();
    watchTexts();
    updateGeometry();
}

void PreparedUserMessageRow::watchTexts()
{
    // Reading text takes its own right clicks; within the bubble they open
    // the message's menu, after the text's own entries.
    for (NativeReadingText *text : m_column->findChildren<NativeReadingText *>()) {
        // Removing before installing leaves each viewport with one filter, however often this
        // runs.
        text->viewport()->removeEventFilter(this);
        text->viewport()->installEventFilter(this);
    }
}

bool PreparedUserMessageRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::ChildAdded)
        QMetaObject::invokeMethod(this, &PreparedUserMessageRow::watchTexts, Qt::QueuedConnection);
    if (event->type() == QEvent::ContextMenu) {
        auto *viewport = qobject_cast<QWidget *>(watched);
        // Only a viewport whose parent is reading text opens the combined menu; other context menu
        // events pass on.
        auto *text = viewport ? qobject_cast<NativeReadingText *>(viewport->parentWidget()) : nullptr;
        if (text) {
            auto *menuEvent = static_cast<QContextMenuEvent *>(event);
            QMenu *menu = text->contextMenuAt(menuEvent->pos());
            // A separator only when the text put entries of its own in the menu.
            if (!menu->isEmpty())
                menu->addSeparator();
            ConversationMessageContextMenu::populate(menu, m_payload.turn.id, m_payload.readable, m_actions);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuEvent->globalPos());
            // The event is consumed so the text does not open a second menu of its own.
            return true;
        }
    }
    return KitWidget::eventFilter(watched, event);
}

void PreparedUserMessageRow::refresh()
{
    if (m_interjection) {
        auto *symbol = m_interjection->findChild<QLabel *>(QStringLiteral("interjectionSymbol"));
        auto *text = m_interjection->findChild<QLabel *>(QStringLiteral("interjectionText"));
        const QFont font = fonts::textRoleFont(TextRole::Kind::metadata);
        const QColor muted = color(&Ink::muted);
        // The symbol is 2 pixels shorter than a metadata line: 14 for a 16 pixel line.
        const int side = QFontMetrics(font).height() - 2;
        symbol->setPixmap(
            Symbols::icon(QStringLiteral("arrow.turn.down.right"), muted, side).pixmap(side, side));
        text->setText(L("插话 · 加入了进行中的这一轮"));
        text->setFont(font);
        colourUserLabel(text, &Ink::muted);
        m_interjection->setAccessibleName(text->text());
    }
    // Applies only when the text is a QLabel, as ShellText is, giving it the monospaced body font.
    if (auto *label = qobject_cast<QLabel *>(m_text)) {
        label->setFont(fonts::styledFont(TextStyle::body, std::nullopt, FontDesign::monospaced));
        colourUserLabel(label, &Ink::text);
    }
    // The titles are set again on each refresh so a change of language reaches them.
    m_copy->setTitle(L("复制"));
    m_quote->setTitle(L("引用追问"));
    // A screen reader reads the bubble as the message's readable text.
    m_bubble->setAccessibleName(m_payload.readable);
    update();
}
