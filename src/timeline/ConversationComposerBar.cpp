/*
 * Builds the bottom bar of a conversation: a centred column, at most 720 wide, that stacks an
 * optional handoff card, an optional handoff chain bar, a quote preview and the chat composer. A
 * DraftState sits between the composer and ConversationComposerStore, and each of its fields is
 * mirrored both ways through its own signal. refresh() re-reads the look and the language and
 * re-runs showQuote, showHandoffCard and showChainBar, which add, update or remove their rows from
 * the current Inputs. setInputs stores new inputs and refreshes. The chain bar also follows its
 * HandoffChainBarMemory, and it fades out when its chain is closed.
 */
#include "timeline/ConversationComposerBar.h"

#include "compose/QueueTray.h"
#include "compose/core/ConversationComposerStore.h"
#include "handoff/HandoffChainViews.h"
#include "handoff/core/HandoffChainRules.h"
#include "handoff/core/HandoffTargets.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "timeline/detail/TailKit.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The quoted passage on a raised surface with rounded corners.
class QuotePreview final : public KitWidget
{
public:
    explicit QuotePreview(QWidget *parent) : KitWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Six points of space above the row.
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 6, 0, 0), 9, 9);
        painter.fillPath(shape, color(&Ink::surface));
    }
};

// The maximum width, in points, of the column that holds the composer and its cards.
constexpr int readingColumn = 720;

// A chain bar that was closed leaves with a short ease-out fade (at once
// with reduced motion or off screen); it no longer counts as shown.
void fadeOutAndDelete(QWidget *widget)
{
    QWidget *window = widget->window();
    if (Look::shared().reduceMotion() || !window || !window->isVisible() || !widget->isVisible()) {
        delete widget;
        return;
    }
    // Disabled so that the fading bar takes no clicks during its 200 ms fade.
    widget->setEnabled(false);
    auto *effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    // The animation is a child of the effect, and the effect is a child of the widget, so both go
    // when the widget is deleted.
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(200);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    // deleteLater rather than delete, because the animation that emits finished belongs to the
    // widget.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, &QObject::deleteLater);
    animation->start();
}
} // namespace

ConversationComposerBar::ConversationComposerBar(ConversationComposerStore &store,
                                                 HandoffChainBarMemory &chainMemory, Inputs inputs,
                                                 std::function<bool()> canSendNow, Operations operations,
                                                 QWidget *parent)
    : KitWidget(parent), m_store(store), m_inputs(std::move(inputs)), m_canSendNow(std::move(canSendNow)),
      m_accounts(std::move(operations.accounts)), m_chainMemory(&chainMemory), m_column(new QVBoxLayout),
      m_quote(new QuotePreview(this)), m_quoteIcon(new PlainLabel(m_quote)),
      m_quoteText(new PlainLabel(m_quote)), m_quoteRemove(new QToolButton(m_quote)), m_composer(nullptr)
{
    setObjectName(QStringLiteral("conversationComposerBar"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // closedChanged re-runs showChainBar, so a bar closed elsewhere for the same chain leaves here
    // too.
    connect(m_chainMemory, &HandoffChainBarMemory::closedChanged, this,
            &ConversationComposerBar::showChainBar);
    // The column in the middle, at most as wide as the reading column.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(0);
    auto *holder = new QWidget(this);
    holder->setMaximumWidth(readingColumn);
    row->addStretch(1);
    // A stretch of 1000 against the two stretches of 1 gives the holder nearly all the spare width
    // up to its maximum; the side stretches split the rest, which keeps the column centred.
    row->addWidget(holder, 1000);
    row->addStretch(1);
    holder->setLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_quote->setObjectName(QStringLiteral("quotePreview"));
    auto *quote = new QHBoxLayout(m_quote);
    // The six extra points of top margin match the six points QuotePreview leaves unpainted above
    // its shape.
    quote->setContentsMargins(12, 6 + 12, 12, 12);
    quote->setSpacing(10);
    m_quoteIcon->setAccessibleName(QString());
    m_quoteText->setObjectName(QStringLiteral("quotedText"));
    m_quoteText->setWordWrap(true);
    m_quoteText->setTextFormat(Qt::PlainText);
    m_quoteText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_quoteText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_quoteRemove->setObjectName(QStringLiteral("removeQuoteButton"));
    m_quoteRemove->setAutoRaise(true);
    m_quoteRemove->setCursor(Qt::PointingHandCursor);
    m_quoteRemove->setFocusPolicy(Qt::TabFocus);
    quote->addWidget(m_quoteIcon, 0, Qt::AlignTop);
    quote->addWidget(m_quoteText, 1, Qt::AlignTop);
    quote->addWidget(m_quoteRemove, 0, Qt::AlignTop);
    // The quote is removed through the store, and the store's quotedTextChanged then hides the
    // preview through showQuote.
    connect(m_quoteRemove, &QToolButton::clicked, this, [this] {
        m_store.removeQuote();
        Haptics::play(HapticKind::action);
    });
    m_column->addWidget(m_quote);

    // The draft starts as the store holds it; only later edits count as a
    // new message.
    storeToDraft();
    m_store.trackComposedMessage();

    ChatComposer::Closures closures;
    closures.submit = [this] { emit submitRequested(); };
    closures.stop = [this] { emit stopRequested(); };
    closures.queue = [this] { emit queueRequested(); };
    closures.interject = [this] { emit interjectRequested(); };
    // The accounts closure is set only when the inputs offer accounts; otherwise it stays empty.
    if (m_inputs.offersAccounts)
        closures.onAccounts = [this] { emit accountsRequested(); };
    closures.onFocus = [this] { emit composerFocused(); };
    // The composer is built after storeToDraft has filled m_draft from the store, so it opens on
    // the stored draft.
    m_composer = new ChatComposer(m_draft, composerInputs(), std::move(closures),
                                  std::move(operations.controls), QStringLiteral("messageDraft"), this);
    m_column->addWidget(m_composer);

    // Each value goes over on its own, so a change on one side never sends
    // the other side's older values back.
    connect(&m_store, &ConversationComposerStore::draftChanged, this,
            [this] { m_draft.setText(m_store.draft()); });
    connect(&m_store, &ConversationComposerStore::attachmentsChanged, this,
            [this] { m_draft.setAttachments(m_store.attachments()); });
    connect(&m_store, &ConversationComposerStore::pickingChanged, this,
            [this] { m_draft.setLoading(m_store.picking()); });
    connect(&m_store, &ConversationComposerStore::actionErrorChanged, this,
            [this] { m_draft.setError(m_store.actionError()); });
    connect(&m_store, &ConversationComposerStore::quotedTextChanged, this,
            &ConversationComposerBar::showQuote);
    // Edits made in the composer reach the store through these four connections; the destructor
    // cuts them before the children are destroyed.
    connect(&m_draft, &DraftState::textChanged, this, [this] { m_store.setDraft(m_draft.text()); });
    connect(&m_draft, &DraftState::attachmentsChanged, this,
            [this] { m_store.setAttachments(m_draft.attachments()); });
    connect(&m_draft, &DraftState::loadingChanged, this, [this] { m_store.setPicking(m_draft.loading()); });
    connect(&m_draft, &DraftState::errorChanged, this, [this] { m_store.setActionError(m_draft.error()); });
    refresh();
}

ConversationComposerBar::~ConversationComposerBar()
{
    // The composer goes with the children; its last edits must not reach a
    // store that may already be gone.
    disconnect(&m_draft, nullptr, this, nullptr);
}

ChatComposer::Inputs ConversationComposerBar::composerInputs() const
{
    ChatComposer::Inputs in;
    // Without a canSendNow function, sending counts as not allowed.
    in.state.canSend = m_canSendNow ? m_canSendNow() : false;
    in.state.busy = m_inputs.busy;
    in.state.running = m_inputs.running;
    in.state.stopping = m_inputs.stopping;
    in.state.steerable = m_inputs.steerable;
    in.state.waits = m_inputs.waits;
    in.placeholder = m_inputs.placeholder;
    in.blocked = m_inputs.blocked;
    ModelControlsInputs controls;
    controls.host = m_inputs.host;
    controls.account = m_inputs.account;
    controls.session = m_inputs.session;
    controls.editor = m_inputs.editor;
    // The desktop editor counts only when an editor is set as well.
    controls.desktopEditor = m_inputs.editor && m_inputs.desktopEditor;
    controls.editorModel = m_inputs.editorModel;
    controls.engine = m_inputs.engine;
    in.controls = controls;
    return in;
}

void ConversationComposerBar::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    refresh();
}

void ConversationComposerBar::setTray(QueueTray *tray)
{
    m_composer->setTray(tray);
}

void ConversationComposerBar::replace(QPointer<QWidget> &slot, QWidget *widget, int position)
{
    // Passing the widget already in the slot does nothing, so it is not deleted and inserted
    // again.
    if (slot == widget)
        return;
    // The slot is a QPointer, so a widget that is already gone reads as null, and the delete then
    // does nothing.
    delete slot;
    slot = widget;
    if (widget) {
        // Reparenting makes the bar own the widget, so it is deleted on the next replace or
        // together with the bar.
        widget->setParent(this);
        m_column->insertWidget(position, widget);
        widget->show();
    }
}

void ConversationComposerBar::setHandoffCard(QWidget *card)
{
    replace(m_handoffCard, card, 0);
}

void ConversationComposerBar::setChainBar(QWidget *chainBar)
{
    // The chain bar goes at index 1, below the handoff card, when there is a card; otherwise it
    // goes at the top.
    replace(m_chainBar, chainBar, m_handoffCard ? 1 : 0);
}

void ConversationComposerBar::setChainMemory(HandoffChainBarMemory *memory)
{
    // A null memory, or the memory already followed, is ignored.
    if (!memory || memory == m_chainMemory)
        return;
    // The old memory is disconnected first so its signals no longer redraw this bar; showChainBar
    // then checks the new memory at once.
    disconnect(m_chainMemory, nullptr, this, nullptr);
    m_chainMemory = memory;
    connect(m_chainMemory, &HandoffChainBarMemory::closedChanged, this,
            &ConversationComposerBar::showChainBar);
    showChainBar();
}

void ConversationComposerBar::showHandoffCard()
{
    const std::optional<Inputs::HandingOff> &handingOff = m_inputs.handingOff;
    if (!handingOff) {
        // Only the card the bar made itself goes with the handoff.
        if (m_handoff) {
            // m_handoff is cleared first because setHandoffCard is about to delete the card along
            // with its holder.
            m_handoff = nullptr;
            setHandoffCard(nullptr);
        }
        return;
    }
    // An existing card is updated in place, so each refresh reuses it.
    if (m_handoff) {
        m_handoff->setValues(m_inputs.handoffSource, handingOff->target, handingOff->phase,
                             handingOff->startedAt, handingOff->longConversation);
        return;
    }
    // Sixteen points at the sides and six on top, on the page colour.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("handoffCardHolder"));
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(16, 6, 16, 0);
    // The card's parent is the holder, so m_handoff points inside the widget that the card slot
    // owns.
    m_handoff = new HandoffProgressCard(m_inputs.handoffSource, handingOff->target, handingOff->phase,
                                        handingOff->startedAt, handingOff->longConversation, holder);
    box->addWidget(m_handoff);
    setHandoffCard(holder);
}

void ConversationComposerBar::showChainBar()
{
    const std::optional<Transcript::HandoffChain> &chain = m_inputs.handoffChain;
    // Shown for a chain in chain mode or handed on, unless the person closed
    // it for this chain and segment.
    if (!chain || !handoffchain::wantsBar(*chain) || m_chainMemory->isClosed(*chain)) {
        // m_chainBar is cleared before the fade, so a new bar can take the slot while the old one
        // fades; fadeOutAndDelete then disposes of it.
        if (QWidget *leaving = m_chainBar) {
            m_chainBar = nullptr;
            fadeOutAndDelete(leaving);
        }
        return;
    }
    // The conversation's own account is never its own target.
    QList<HandoffTarget> targets =
        m_accounts ? handoffTargets(m_accounts(), m_inputs.account) : QList<HandoffTarget>();
    // qobject_cast gives null when the slot is empty or holds another kind of widget; a new bar is
    // then made, and setChainBar deletes whatever was in the slot.
    if (auto *bar = qobject_cast<HandoffChainBar *>(m_chainBar.data())) {
        bar->setChain(*chain, std::move(targets));
        return;
    }
    HandoffChainBar::Actions actions;
    actions.handoff = [this](const QString &accountId) { emit seamlessHandoffRequested(accountId); };
    actions.options = [this] { emit handoffRequested(); };
    // The chain the bar shows now: a newer segment is a new key.
    actions.close = [this] {
        if (m_inputs.handoffChain)
            closeChain(*m_inputs.handoffChain);
    };
    // No parent is passed here; setChainBar reparents the bar into the column before it fades in.
    auto *bar = new HandoffChainBar(*chain, std::move(targets), std::move(actions));
    setChainBar(bar);
    tailkit::fadeIn(bar);
}

void ConversationComposerBar::closeChain(const Transcript::HandoffChain &chain)
{
    // The memory tells every bar of this chain, this one included.
    m_chainMemory->close(chain);
}

void ConversationComposerBar::storeToDraft()
{
    // This is called from the constructor before the two-way connections exist, so these sets send
    // nothing back to the store.
    m_draft.setText(m_store.draft());
    m_draft.setAttachments(m_store.attachments());
    m_draft.setLoading(m_store.picking());
    m_draft.setError(m_store.actionError());
}

void ConversationComposerBar::showQuote()
{
    const std::optional<QString> &quoted = m_store.quotedText();
    m_quote->setVisible(quoted.has_value());
    // The preview is hidden only when there is no quote; an empty quote that is present still
    // shows.
    if (!quoted)
        return;
    m_quoteText->setText(*quoted);
    // At most three lines of the passage.
    const QFontMetrics metrics(m_quoteText->font());
    // Example: a line spacing of 17 caps the label at 51 pixels, which is three lines; a longer
    // passage is clipped at the bottom.
    m_quoteText->setMaximumHeight(metrics.lineSpacing() * 3);
}

void ConversationComposerBar::refresh()
{
    // The icons and colours are rebuilt here, so a change of look or device pixel ratio reaches
    // them on the next refresh.
    m_quoteIcon->setPixmap(
        Symbols::pixmap(QStringLiteral("quote.bubble"), color(&Ink::accent), 16, devicePixelRatioF()));
    m_quoteText->setFont(fonts::styledFont(TextStyle::caption));
    QPalette palette = m_quoteText->palette();
    palette.setColor(QPalette::WindowText, color(&Ink::text));
    m_quoteText->setPalette(palette);
    m_quoteRemove->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), color(&Ink::muted), 16));
    m_quoteRemove->setAccessibleName(L("移除引用"));
    setPlainToolTip(m_quoteRemove, L("移除引用"));
    // The three rows are worked out again from the current inputs and store, and then the composer
    // gets fresh inputs with a new canSendNow answer.
    showQuote();
    showHandoffCard();
    showChainBar();
    m_composer->setInputs(composerInputs());
    update();
}

void ConversationComposerBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // WA_OpaquePaintEvent holds because every pixel is filled here with the page colour.
    painter.fillRect(rect(), color(&Ink::paper));
}
