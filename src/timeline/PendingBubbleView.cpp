/*
 * Builds the placeholder for an outbox item its transcript does not show yet: a right-aligned
 * bubble of decodable photos and text, a status line chosen by PendingBubbleStatus::decide, and an
 * error line after a failed withdraw. rebuild discards and recreates every child from m_item, the
 * withdraw flag and the withdraw error, so every visible change goes through it. Withdrawing runs
 * as a coroutine: startWithdraw guards and disables the button, runWithdraw awaits the owner's
 * withdraw action, passes a result to restore, reports the haptic outcome and rebuilds if the view
 * still exists. PendingDotsView repaints the sending dots on a timer, reading each frame from the
 * shared clock.
 */
#include "timeline/PendingBubbleView.h"

#include "feedback/FriendlyError.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "timeline/core/PendingBubbleStatus.h"
#include "timeline/detail/TailKit.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace {
// Widest the bubble may be, padding included; the text wraps at this less both side paddings, 528.
constexpr int kBubbleMaxWidth = 560;
constexpr int kPhotoSide = 220;
constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 11;

// A photo scaled to fit 220 by 220 with its aspect kept, its corners
// rounded by 12; null when the bytes do not decode.
QPixmap photo(const QByteArray &bytes, qreal ratio)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return {};
    // Fitting keeps the aspect: a 440 by 220 image becomes 220 by 110, and with ratio 2 the pixmap
    // is 440 by 220 device pixels.
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(kPhotoSide, kPhotoSide), Qt::KeepAspectRatio);
    // Expanding to at least 1 by 1 keeps a very thin image from producing an empty pixmap.
    const QSize device = (fitted * ratio).toSize().expandedTo(QSize(1, 1));
    QPixmap out(device);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The corner radius is scaled by the ratio because the path is in device pixels, so it shows
    // as 12 logical points.
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(device)), 12 * ratio, 12 * ratio);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(device)), image);
    painter.end();
    // Setting the ratio last makes the pixmap report its logical size, 220 by 110 in the example
    // above.
    out.setDevicePixelRatio(ratio);
    return out;
}

// The bubble: photos, then the text, on a rounded surface at most 560 wide
// and no wider than its content.
class Bubble final : public tailkit::Panel
{
public:
    Bubble(const OutboxSender::Item &item, QWidget *parent) : tailkit::Panel(&Ink::surface, 20, parent)
    {
        setObjectName(QStringLiteral("pendingBubble"));
        m_column = new tailkit::Column(this);
        m_column->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding,
                                     kVerticalPadding);
        m_column->setSpacing(8);
        // Photos are rendered at twice their logical size whatever the screen's ratio.
        const qreal ratio = 2.0;
        int index = 0;
        int widest = 0;
        for (const QByteArray &bytes : item.localImages) {
            const QPixmap pixmap = photo(bytes, ratio);
            // The index advances before the skip, so names keep each image's position in the item:
            // if only the first and third decode, they are pendingPhoto-0 and pendingPhoto-2.
            ++index;
            if (pixmap.isNull())
                continue; // bytes that do not decode show nothing
            auto *label = new PlainLabel(this);
            label->setObjectName(QStringLiteral("pendingPhoto-%1").arg(index - 1));
            label->setAccessibleName(L("照片"));
            label->setPixmap(pixmap);
            label->setFixedSize(pixmap.deviceIndependentSize().toSize());
            m_column->addWidget(label, 0, Qt::AlignLeft);
            widest = std::max(widest, label->width());
        }
        if (const std::optional<QString> text = PendingBubbleStatus::shownText(item)) {
            auto *label = inkLabel(*text, fonts::textRoleFont(TextRole::Kind::body), &Ink::text, this,
                                   {.namedByText = true});
            label->setObjectName(QStringLiteral("pendingText"));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            m_column->addWidget(label);
            // The text's natural width is measured wrapped at 528, the most the bubble's padding
            // leaves; 2 is added as slack so the measured width does not wrap again.
            const QRect natural =
                QFontMetrics(label->font())
                    .boundingRect(QRect(0, 0, kBubbleMaxWidth - 2 * kHorizontalPadding, 1 << 20),
                                  Qt::TextWordWrap, *text);
            widest = std::max(widest, natural.width() + 2);
        }
        // A 220 photo with a 100 wide line gives 252; a long text measuring 528 gives 530 plus 32,
        // 562, clamped to 560. With no photo and no text the width is the 32 of padding.
        m_width = std::min(kBubbleMaxWidth, widest + 2 * kHorizontalPadding);
        // Offered more room than that, the text lays out as at its own width.
        m_column->setWidest(m_width);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }

    // The height is whatever the column needs at the bubble's own width.
    QSize sizeHint() const override { return {m_width, m_column->totalHeightForWidth(m_width)}; }
    // The bubble may shrink to 72, or to its full width when that is narrower, and to no height.
    QSize minimumSizeHint() const override { return {std::min(m_width, 2 * kHorizontalPadding + 40), 0}; }

private:
    tailkit::Column *m_column;
    int m_width = 0;
};

// A row at the trailing edge: a symbol (or the sending dots) and a text that
// may run over several lines, aligned to the trailing edge. The text is what
// a screen reader reads; the row around it is a plain group with no name of
// its own, which would read it twice.
QWidget *statusRow(QWidget *lead, const QString &text, const QString &name, QWidget *parent, int spacing)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // The leading stretch pushes the symbol and text to the trailing edge.
    layout->addStretch(1);
    // The lead is created without a parent by its callers and is taken over by the row here.
    lead->setParent(row);
    layout->addWidget(lead, 0, Qt::AlignTop);
    auto *label = new tailkit::Text(text, tailkit::role(TextRole::Kind::metadata), &Ink::muted, row);
    label->setObjectName(QStringLiteral("pendingStatusText"));
    label->setWraps(true);
    label->setAlignment(Qt::AlignRight);
    layout->addWidget(label);
    return row;
}

QLabel *statusSymbol(const QString &name, InkColor Ink::*field)
{
    const QFontMetrics metrics(tailkit::role(TextRole::Kind::metadata));
    QLabel *symbol = tailkit::symbol(name, field, metrics.ascent(), nullptr);
    // Centred on the first line of the text beside it.
    symbol->setFixedSize(metrics.ascent(), metrics.height());
    return symbol;
}
} // namespace

PendingDotsView::PendingDotsView(QWidget *parent) : KitWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("pendingDots"));
    // Each tick only repaints; the dots' phase comes from the clock, not from a frame counter, so
    // all dot views on screen stay in step.
    m_timer->setInterval(PendingDots::frameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setFixedSize(sizeHint());
    refresh();
}

QSize PendingDotsView::sizeHint() const
{
    // Four points per dot and three between them: with three dots, 18 by 8, matching the 7 point
    // step in paintEvent.
    return {PendingDots::count * 4 + (PendingDots::count - 1) * 3, 8};
}

double PendingDotsView::seconds() const
{
    return PendingDots::referenceSeconds(Clock::shared().now());
}

double PendingDotsView::dotOpacity(int dot) const
{
    // The phase depends on the clock, the dot's index and reduced motion; opacity and lift are
    // both derived from it.
    return PendingDots::opacity(PendingDots::phase(seconds(), dot, look().reduceMotion()));
}

double PendingDotsView::dotLift(int dot) const
{
    const bool reduce = look().reduceMotion();
    return PendingDots::lift(PendingDots::phase(seconds(), dot, reduce), reduce);
}

void PendingDotsView::refresh()
{
    // The wave pauses with reduced motion.
    if (look().reduceMotion())
        m_timer->stop();
    else
        m_timer->start();
    update();
}

void PendingDotsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor muted = ink(&Ink::muted);
    for (int dot = 0; dot < PendingDots::count; ++dot) {
        QColor c = muted;
        c.setAlphaF(c.alphaF() * dotOpacity(dot));
        painter.setBrush(c);
        // Each 4 point dot is centred in the view's height, then raised by its lift; makeStatus
        // sets that height to a metadata line.
        painter.drawEllipse(QRectF(dot * 7.0, (height() - 4.0) / 2.0 - dotLift(dot), 4.0, 4.0));
    }
}

PendingBubbleView::PendingBubbleView(OutboxSender::Item item, Actions actions, QWidget *parent)
    : KitWidget(parent), m_item(std::move(item)), m_actions(std::move(actions)),
      m_layout(new tailkit::Column(this))
{
    setObjectName(QStringLiteral("pendingMessage"));
    setAccessibleName(L("待发送消息"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

PendingBubbleView::~PendingBubbleView() = default;

void PendingBubbleView::setItem(OutboxSender::Item item)
{
    // Only these fields decide a rebuild; the item is stored either way, so an update that changes
    // only other fields, such as the id, is kept without redrawing.
    const bool same = item.text == m_item.text && item.draftText == m_item.draftText &&
                      item.localImages == m_item.localImages && item.phase == m_item.phase &&
                      item.editorFailed == m_item.editorFailed && item.startFailed == m_item.startFailed;
    m_item = std::move(item);
    if (!same)
        rebuild();
}

int PendingBubbleView::heightForWidth(int width) const
{
    return m_layout->totalHeightForWidth(width);
}

QSize PendingBubbleView::sizeHint() const
{
    return m_layout->totalSizeHint();
}

void PendingBubbleView::refresh()
{
    rebuild();
}

void PendingBubbleView::rebuild()
{
    // Both pointers are cleared before the layout is emptied and are set again only if makeStatus
    // and the error branch below recreate those widgets.
    m_withdrawButton = nullptr;
    m_errorLine = nullptr;
    tailkit::clear(m_layout);
    m_layout->addWidget(makeBubble(), 0, Qt::AlignRight);
    if (QWidget *status = makeStatus())
        m_layout->addWidget(status);
    // An error from the last withdraw survives rebuilds until startWithdraw clears it.
    if (m_withdrawError) {
        m_errorLine = new ErrorLine(*m_withdrawError, FriendlyError::wording(), this);
        m_errorLine->setObjectName(QStringLiteral("pendingWithdrawError"));
        m_layout->addWidget(m_errorLine, 0, Qt::AlignRight);
    }
    tailkit::showItems(m_layout);
    // The new children change the height, so the owning layout is asked to measure again.
    updateGeometry();
}

QWidget *PendingBubbleView::makeBubble()
{
    return new Bubble(m_item, this);
}

QWidget *PendingBubbleView::makeStatus()
{
    const PendingBubbleStatus status = PendingBubbleStatus::decide(m_item);
    switch (status.line) {
    case PendingBubbleStatus::Line::none:
        return nullptr;
    case PendingBubbleStatus::Line::sending: {
        auto *dots = new PendingDotsView;
        // A metadata line's height, so the dots sit level with the first line of the text beside
        // them.
        dots->setFixedHeight(QFontMetrics(tailkit::role(TextRole::Kind::metadata)).height());
        return statusRow(dots, status.text, status.identifier, this, 6);
    }
    case PendingBubbleStatus::Line::waiting:
        return statusRow(statusSymbol(status.symbol, &Ink::warning), status.text, status.identifier, this, 5);
    case PendingBubbleStatus::Line::failed: {
        auto *block = new QWidget(this);
        block->setObjectName(QStringLiteral("pendingFailed"));
        auto *column = new tailkit::Column(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(
            statusRow(statusSymbol(status.symbol, status.warningColour ? &Ink::warning : &Ink::muted),
                      status.text, QStringLiteral("pendingFailure"), block, 5));
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(14);
        buttons->addStretch(1);
        const QFont medium = tailkit::role(TextRole::Kind::metadata, FontWeight::medium);
        if (status.showsRetry) {
            auto *retry = new tailkit::PlainButton(L("重试"), QString(), medium, &Ink::text,
                                                   QMargins(2, 6, 2, 6), block);
            retry->setObjectName(QStringLiteral("pendingRetry"));
            connect(retry, &QAbstractButton::clicked, this, [this] {
                // With no retry action the button is shown but does nothing.
                if (m_actions.retry)
                    m_actions.retry(m_item.id);
            });
            buttons->addWidget(retry);
        }
        if (status.showsWithdraw) {
            auto *withdraw = new tailkit::PlainButton(L("撤回"), QString(), medium, &Ink::muted,
                                                      QMargins(2, 6, 2, 6), block);
            withdraw->setObjectName(QStringLiteral("pendingWithdraw"));
            // A rebuild during a withdraw recreates the button disabled, so a second click cannot
            // start another.
            withdraw->setEnabled(!m_withdrawing);
            connect(withdraw, &QAbstractButton::clicked, this, &PendingBubbleView::startWithdraw);
            // Kept so startWithdraw can disable this button without a rebuild.
            m_withdrawButton = withdraw;
            buttons->addWidget(withdraw);
        }
        column->addLayout(buttons);
        return block;
    }
    case PendingBubbleStatus::Line::uncertain: {
        auto *block = new QWidget(this);
        block->setObjectName(QStringLiteral("pendingUncertain"));
        auto *column = new tailkit::Column(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(statusRow(statusSymbol(status.symbol, &Ink::warning), status.text,
                                    QStringLiteral("pendingUncertainText"), block, 5));
        auto *records = new KitButton(L("查看发送记录"), ButtonRole::secondary, true, false, block);
        records->setObjectName(status.identifier);
        records->setAccessibleName(records->text());
        connect(records, &QAbstractButton::clicked, this, [this] {
            if (m_actions.showRecords)
                m_actions.showRecords();
        });
        column->addWidget(records, 0, Qt::AlignRight);
        return block;
    }
    }
    // Reached only for a value outside the listed lines.
    return nullptr;
}

void PendingBubbleView::startWithdraw()
{
    // No confirmation: the first click starts it, later ones wait for it.
    if (m_withdrawing)
        return;
    m_withdrawing = true;
    // A new attempt starts without the previous error: the flag and the button change now, and the
    // old error line is deleted directly rather than through a rebuild.
    m_withdrawError.reset();
    if (m_withdrawButton)
        m_withdrawButton->setEnabled(false);
    if (m_errorLine) {
        delete m_errorLine;
        m_errorLine = nullptr;
        updateGeometry();
    }
    // The returned task is not kept; completion is handled inside runWithdraw.
    runWithdraw();
}

QCoro::Task<> PendingBubbleView::runWithdraw()
{
    // The view may be destroyed while the withdraw is awaited; every access after the await goes
    // through this guard.
    QPointer<PendingBubbleView> self(this);
    const HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces), false);
    // The id and both actions are copied into the coroutine's frame, so they stay usable if the
    // view is gone when it resumes.
    const QString id = m_item.id;
    auto withdraw = m_actions.withdraw;
    auto restore = m_actions.restore;
    std::exception_ptr failure;
    std::optional<OutboxSender::Withdrawn> withdrawn;
    try {
        if (withdraw)
            withdrawn = co_await withdraw(id);
    } catch (...) {
        // The exception is kept and handled after the try, in one place with the other two
        // outcomes.
        failure = std::current_exception();
    }
    if (failure) {
        operation.fail(failure);
        if (self)
            self->m_withdrawError = PendingBubbleStatus::withdrawFailedText();
    } else if (withdrawn) {
        // The owner may drop this bubble while it takes the prompt back.
        if (restore)
            restore(*withdrawn);
        operation.finish(HapticKind::action);
    } else {
        // An empty result ends with the attention haptic and no error text.
        operation.finish(HapticKind::attention);
    }
    if (!self)
        co_return;
    // Clearing the flag before rebuilding brings back an enabled withdraw button if the status
    // still offers one.
    m_withdrawing = false;
    rebuild();
}
