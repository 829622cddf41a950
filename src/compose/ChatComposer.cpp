/*
 * Builds the message bar as one vertical column: the error line, the block notice holder, the
 * queue tray, and the input card with the draft box, the attachment picker and a bottom row of
 * model controls and the two round buttons. Every click, key and menu entry goes through
 * runAction, which checks chatcomposer::runs against current() before calling the owner's closure.
 * apply() rebuilds the whole look from the owner's inputs plus the draft's loading flag. It runs
 * at construction, on setInputs, on refresh and on the draft's loadingChanged. The draft's
 * attachment and error signals move the picker and show the error line, which then clears itself
 * after a delay.
 */
#include "compose/ChatComposer.h"

#include "compose/AttachmentPicker.h"
#include "compose/ComposerBlockNotice.h"
#include "compose/core/DraftState.h"
#include "compose/ModelControls.h"
#include "compose/NativeDraft.h"
#include "compose/PasteDraft.h"
#include "compose/QueueTray.h"
#include "feedback/FriendlyError.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace composerdetail {
// The round main button: a 32-point disc with the state's glyph, the
// spinner while sending, and the turning ring of a pending stop.
class SendButton final : public QAbstractButton
{
public:
    // Both rings are children of the 32-point disc and start hidden; setLook decides which one
    // shows.
    explicit SendButton(QWidget *parent)
        : QAbstractButton(parent), m_spinner(new SpinningRing(16, RingStyle(), this)),
          m_ring(new SpinningRing(26, stopRingStyle(), this))
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        // (32 − 16) / 2 = 8 centres the 16-point spinner, and (32 − 26) / 2 = 3 centres the
        // 26-point ring.
        m_spinner->move(8, 8);
        m_ring->move(3, 3);
        m_spinner->hide();
        m_ring->hide();
        // A custom policy makes a right press emit customContextMenuRequested, which the composer
        // connects to showMenu.
        setContextMenuPolicy(Qt::CustomContextMenu);
    }
    // Stores the look and the stopping flag for paintEvent, then updates name, tooltip and enabled
    // state. The spinner shows only in the sending state, and the ring shows when the look asks
    // for it.
    void setLook(const chatcomposer::MainButton &look, bool stopping)
    {
        m_look = look;
        m_stopping = stopping;
        setObjectName(look.identifier);
        setAccessibleName(look.label);
        setPlainToolTip(this, look.tooltip);
        setEnabled(look.enabled);
        m_spinner->setVisible(look.state == chatcomposer::ButtonState::sending);
        m_ring->setVisible(look.ring);
        update();
    }
    const chatcomposer::MainButton &look() const { return m_look; }
    SpinningRing *ring() const { return m_ring; }

protected:
    // Only points within 16 of the centre (the disc's radius) press the button, so the square's
    // corners stay inert.
    bool hitButton(const QPoint &pos) const override { return QLineF(pos, rect().center()).length() <= 16; }
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        const Ink &ink = look.ink();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stop state paints a text-coloured disc with a paper-coloured glyph, faded to 35% of
        // its alpha while stopping. Every other state takes the idle or normal send colours.
        const bool stop = m_look.state == chatcomposer::ButtonState::stop;
        QColor disc;
        QColor glyph;
        if (stop) {
            disc = look.color(&Ink::text);
            if (m_stopping)
                disc.setAlphaF(disc.alphaF() * 0.35);
            glyph = look.color(&Ink::paper);
        } else {
            disc = look.color(m_look.idle ? ink.sendIdle() : ink.send());
            glyph = look.color(m_look.idle ? ink.onSendIdle() : ink.onSend());
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(0, 0, 32, 32));
        // The focus ring sits 0.75 inside the edge, so the 1.5-point pen stays within the 32-point
        // square.
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(look.color(&Ink::accent), 1.5));
            painter.drawEllipse(QRectF(0.75, 0.75, 30.5, 30.5));
        }
        if (m_look.glyph.isEmpty())
            return;
        // The glyph shrinks to 82% while stopping: a glyphSize of 14 gives 11.48, drawn at 11.
        const qreal side = m_look.glyphSize * (stop && m_stopping ? 0.82 : 1.0);
        const QPixmap symbol = Symbols::pixmap(m_look.glyph, glyph, int(std::round(side)), 2.0, disc);
        // The offset treats half the pixmap's pixel size as its drawn size: a 22-pixel-wide pixmap
        // counts as 11 points and starts at (32 − 11) / 2 = 10.5.
        painter.drawPixmap(QPointF((32 - symbol.width() / 2.0) / 2.0, (32 - symbol.height() / 2.0) / 2.0),
                           symbol);
    }

private:
    chatcomposer::MainButton m_look;
    bool m_stopping = false;
    SpinningRing *m_spinner;
    SpinningRing *m_ring;
};

// The small stop button beside the main one while a round runs.
class SmallStopButton final : public QAbstractButton
{
public:
    explicit SmallStopButton(QWidget *parent)
        : QAbstractButton(parent), m_ring(new SpinningRing(22, stopRingStyle(), this))
    {
        setFixedSize(26, 26);
        setObjectName(QStringLiteral("stopMessage"));
        setCursor(Qt::PointingHandCursor);
        m_ring->move(2, 2);
        m_ring->hide();
    }
    // The ring turns only while stopping and only if the button is visible; showEvent applies the
    // flag again when a hidden button appears later.
    void setStopping(bool stopping)
    {
        m_stopping = stopping;
        setAccessibleName(stopping ? L("正在停止…") : L("停止执行"));
        setPlainToolTip(this, L("停止执行"));
        m_ring->setVisible(stopping && isVisible());
        update();
    }
    SpinningRing *ring() const { return m_ring; }

protected:
    // A radius of 13 matches the 26-point button, so only the disc takes clicks.
    bool hitButton(const QPoint &pos) const override { return QLineF(pos, rect().center()).length() <= 13; }
    void showEvent(QShowEvent *event) override
    {
        QAbstractButton::showEvent(event);
        m_ring->setVisible(m_stopping);
    }
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(look.color(hasFocus() ? &Ink::accent : &Ink::line), 1));
        painter.setBrush(Qt::NoBrush);
        // The outline is inset by half of the 1-point pen so the stroke stays inside the 26-point
        // square.
        painter.drawEllipse(QRectF(0.5, 0.5, 25, 25));
        const QPixmap symbol = Symbols::pixmap(QStringLiteral("stop.fill"), look.color(&Ink::text), 10);
        painter.drawPixmap(QPointF(8, 8), symbol);
    }

private:
    bool m_stopping = false;
    SpinningRing *m_ring;
};

// The input card: the floating chrome in a rounded rectangle of radius 16.
class InputCard final : public KitWidget
{
public:
    explicit InputCard(QWidget *parent) : KitWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shape is inset 1 point on the top and sides and 3 at the bottom, so the chrome and
        // its 0.5-point border fit inside the widget.
        const QPainterPath shape = paint::rounded(QRectF(rect()).adjusted(1, 1, -1, -3), 16);
        floatingchrome::paint(painter, shape, look());
        painter.strokePath(shape, QPen(look().color(&Ink::border), 0.5));
    }
};
} // namespace composerdetail

using namespace composerdetail;

// The draft box, picker and buttons are made in the body; they start as null here and are filled
// before any signal is connected.
ChatComposer::ChatComposer(DraftState &draft, Inputs inputs, Closures closures,
                           std::optional<ModelControlsSource> controls, const QString &identifier,
                           QWidget *parent)
    : KitWidget(parent), m_draft(&draft), m_controlsSource(std::move(controls)), m_inputs(std::move(inputs)),
      m_closures(std::move(closures)), m_errorHolder(new QWidget(this)),
      m_error(new ErrorLine(QString(), FriendlyError::wording(), m_errorHolder)),
      m_blockHolder(new QWidget(this)), m_trayHolder(new QVBoxLayout), m_card(new InputCard(this)),
      m_box(nullptr), m_pickerRow(new QHBoxLayout), m_bottom(new QHBoxLayout), m_picker(nullptr),
      m_modelSlot(new QHBoxLayout), m_smallStop(nullptr), m_send(nullptr), m_shortcut(nullptr)
{
    setObjectName(QStringLiteral("chatComposer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 16);
    column->setSpacing(7);

    auto *errorInset = new QHBoxLayout(m_errorHolder);
    errorInset->setContentsMargins(6, 0, 6, 0);
    errorInset->addWidget(m_error);
    m_error->setObjectName(QStringLiteral("composerError"));
    m_error->setCursor(Qt::PointingHandCursor);
    // The filter lets a click on the error line dismiss it (see eventFilter).
    m_error->installEventFilter(this);
    column->addWidget(m_errorHolder);

    // The block holder owns this layout, and apply adds the block notice into it on first need.
    new QHBoxLayout(m_blockHolder);
    m_blockHolder->layout()->setContentsMargins(8, 0, 8, 0);
    column->addWidget(m_blockHolder);

    auto *centre = new QVBoxLayout;
    centre->setSpacing(8);
    m_trayHolder->setContentsMargins(0, 0, 0, 0);
    centre->addLayout(m_trayHolder);
    centre->addWidget(m_card);
    column->addLayout(centre);

    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(14, 12, 14, 12);
    card->setSpacing(10);
    PasteDraft::Options options;
    options.placeholder = m_inputs.placeholder;
    options.fewestLines = 1;
    options.mostLines = chatcomposer::mostLines(false);
    options.identifier = identifier;
    // Return in the box takes the same gate as the main button, so it does nothing when the
    // current state forbids sending.
    options.submit = [this] { runAction(chatcomposer::Action::send); };
    m_box = new PasteDraft(draft, options, m_card);
    auto *boxInset = new QHBoxLayout;
    boxInset->setContentsMargins(2, 2, 2, 2);
    boxInset->addWidget(m_box);
    card->addLayout(boxInset);
    m_pickerRow->setContentsMargins(0, 0, 0, 0);
    card->addLayout(m_pickerRow);
    m_bottom->setSpacing(8);
    m_bottom->setContentsMargins(0, 0, 0, 0);
    card->addLayout(m_bottom);

    // The picker is created without a layout; placePicker decides which row holds it.
    m_picker = new AttachmentPicker(draft, m_card);
    m_picker->setMinimumHeight(28);
    m_modelSlot->setContentsMargins(0, 0, 0, 0);
    m_modelSlot->setSpacing(6);
    m_bottom->addLayout(m_modelSlot);
    m_bottom->addSpacing(8);
    m_bottom->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_smallStop = new SmallStopButton(m_card);
    m_send = new SendButton(m_card);
    buttons->addWidget(m_smallStop, 0, Qt::AlignVCenter);
    buttons->addWidget(m_send, 0, Qt::AlignVCenter);
    m_bottom->addLayout(buttons);

    // The main button has no fixed action: chatcomposer::click maps the current state to send,
    // queue, interject or stop at the moment of the click.
    connect(m_send, &QAbstractButton::clicked, this, [this] { runAction(chatcomposer::click(current())); });
    connect(m_smallStop, &QAbstractButton::clicked, this, [this] { runAction(chatcomposer::Action::stop); });
    connect(m_send, &QWidget::customContextMenuRequested, this, &ChatComposer::showMenu);
    m_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // The shortcut works anywhere in the window, not only in the box; apply switches it on and off
    // with the button's shortcut flag.
    m_shortcut->setContext(Qt::WindowShortcut);
    m_shortcut->setAutoRepeat(false);
    connect(m_shortcut, &QShortcut::activated, this, [this] { runAction(chatcomposer::Action::send); });

    // Typing follows the box's focus; only a gain of focus reaches onFocus (see setTyping).
    connect(m_box, &PasteDraft::focusChanged, this, [this](bool focused) { setTyping(focused); });
    connect(&draft, &DraftState::attachmentsChanged, this, &ChatComposer::placePicker);
    connect(&draft, &DraftState::loadingChanged, this, &ChatComposer::apply);
    connect(&draft, &DraftState::errorChanged, this, &ChatComposer::errorChanged);
    // The initial placement, error state and look are applied once, since the connected signals
    // only fire on later changes.
    placePicker();
    errorChanged();
    apply();
}

ChatComposer::~ChatComposer()
{
    // The text view loses its focus while the children go: nobody listens then.
    disconnect(m_box, nullptr, this, nullptr);
    *m_alive = false;
}

// Copies the owner's state and overrides picking with the draft's loading flag; once the draft is
// gone, picking is false.
chatcomposer::Inputs ChatComposer::current() const
{
    chatcomposer::Inputs in = m_inputs.state;
    in.picking = m_draft && m_draft->loading();
    return in;
}

void ChatComposer::setInputs(Inputs inputs)
{
    // Only the change from idle to busy ends typing, so the next focus of the box reports onFocus
    // again.
    const bool becameBusy = inputs.state.busy && !m_inputs.state.busy;
    m_inputs = std::move(inputs);
    if (becameBusy)
        setTyping(false);
    apply();
}

void ChatComposer::setTray(QueueTray *tray)
{
    // Setting the same tray does nothing. The old tray is deleted later rather than at once, and a
    // null tray just removes the current one.
    if (tray == m_tray)
        return;
    if (m_tray)
        m_tray->deleteLater();
    m_tray = tray;
    if (tray) {
        tray->setParent(this);
        m_trayHolder->addWidget(tray);
        tray->show();
    }
}

void ChatComposer::refresh()
{
    apply();
}

void ChatComposer::apply()
{
    const chatcomposer::Inputs in = current();
    m_box->setPlaceholder(m_inputs.placeholder);
    // The composer's own controls are rebuilt only when the source has both a workspace and lists
    // and the controls inputs differ from the last ones built. The old widget is deleted, and a
    // new one is made only for non-empty inputs.
    if (m_controlsSource && m_controlsSource->workspace && m_controlsSource->lists &&
        m_inputs.controls != m_controlsInputs) {
        m_controlsInputs = m_inputs.controls;
        delete m_controls;
        if (m_controlsInputs) {
            m_controls = new ModelControls(*m_controlsSource->workspace, *m_controlsInputs,
                                           *m_controlsSource->lists, m_card);
            m_controls->setObjectName(QStringLiteral("composerModelControls"));
            m_modelSlot->addWidget(m_controls);
        }
    }
    const bool inputsEnabled = !in.busy;
    m_box->setEnabled(inputsEnabled);
    m_picker->setEnabled(inputsEnabled);
    // The model controls, the composer's own or the owner's, follow `busy` too.
    for (int i = 0; i < m_modelSlot->count(); ++i)
        if (QWidget *controls = m_modelSlot->itemAt(i)->widget())
            controls->setEnabled(inputsEnabled);
    // Alt-Return follows the running-send choice while a round runs.
    if (const auto alternate = chatcomposer::alternate(in))
        m_box->setSubmitAlternate([this, action = *alternate] { runAction(action); });
    else
        m_box->setSubmitAlternate({});

    // The button look, the shortcut and the small stop all derive from the same current()
    // snapshot, so they cannot disagree.
    const chatcomposer::MainButton button = chatcomposer::mainButton(in);
    m_send->setLook(button, in.stopping);
    m_shortcut->setEnabled(button.shortcut);
    m_smallStop->setVisible(chatcomposer::showsSmallStop(in));
    m_smallStop->setStopping(in.stopping);

    if (m_inputs.blocked) {
        // The notice is built on the first block and updated in place afterwards; without a block
        // the holder just hides and keeps the widget.
        if (!m_block) {
            m_block = new ComposerBlockNotice(*m_inputs.blocked, m_closures.onAccounts, m_blockHolder);
            m_blockHolder->layout()->addWidget(m_block);
        } else {
            m_block->setBlock(*m_inputs.blocked, m_closures.onAccounts);
        }
        m_blockHolder->show();
    } else {
        m_blockHolder->hide();
    }
    update();
}

// Each widget is removed from both rows before it is added again, so the picker ends up in exactly
// one row whichever way it moves.
void ChatComposer::placePicker()
{
    // With attachments the row sits under the text; without, in the bottom row.
    const bool attached = m_draft && !m_draft->attachments().isEmpty();
    m_pickerRow->removeWidget(m_picker);
    m_bottom->removeWidget(m_picker);
    if (attached)
        m_pickerRow->addWidget(m_picker);
    else
        m_bottom->insertWidget(0, m_picker, 0, Qt::AlignVCenter);
    // Beside attachments the picker takes the full width; in the bottom row it keeps its preferred
    // width before the stretch.
    m_picker->setSizePolicy(attached ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Every call increments the generation, and each timer clears the error only if no later call
// happened and the draft still shows the same text. For example, error A at 0 s (generation 1) and
// error B at 2 s (generation 2): A's wait ends at 4.5 s, sees 2 ≠ 1 and does nothing; B clears at
// 6.5 s.
void ChatComposer::errorChanged()
{
    const std::optional<QString> text = m_draft ? m_draft->error() : std::nullopt;
    const quint64 generation = ++m_errorGeneration;
    m_errorHolder->setVisible(text.has_value());
    if (!text)
        return;
    m_error->setMessage(*text);
    // The line clears itself after 4.5 s, unless another text came meanwhile.
    QPointer<ChatComposer> self(this);
    const QString shown = *text;
    // The coroutine holds only a weak pointer and copies, so a composer destroyed during the wait
    // makes it return without touching anything.
    [](QPointer<ChatComposer> self, quint64 generation, QString shown) -> QCoro::Task<> {
        co_await Clock::shared().sleep(4.5);
        if (!self || self->m_errorGeneration != generation || !self->m_draft)
            co_return;
        if (self->m_draft->error() == shown)
            self->m_draft->setError(std::nullopt);
    }(self, generation, shown);
}

bool ChatComposer::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse release on the error line clears the draft's error and is consumed; any other event
    // goes on to the base filter.
    if (watched == m_error && event->type() == QEvent::MouseButtonRelease && m_draft) {
        m_draft->setError(std::nullopt);
        return true;
    }
    return KitWidget::eventFilter(watched, event);
}

// Repeated calls with the same value are ignored, so onFocus fires only on a change from not
// typing to typing.
void ChatComposer::setTyping(bool typing)
{
    if (typing == m_typing)
        return;
    m_typing = typing;
    if (typing && m_closures.onFocus)
        m_closures.onFocus();
}

// The action is checked again against the current state, so a stale menu entry or key press does
// nothing once the state has moved on.
void ChatComposer::runAction(chatcomposer::Action action)
{
    const chatcomposer::Inputs in = current();
    if (!chatcomposer::runs(action, in))
        return;
    switch (action) {
    case chatcomposer::Action::send:
        setTyping(false);
        if (m_closures.submit)
            m_closures.submit();
        break;
    case chatcomposer::Action::queue:
        setTyping(false);
        if (m_closures.queue)
            m_closures.queue();
        break;
    case chatcomposer::Action::interject:
        setTyping(false);
        if (m_closures.interject)
            m_closures.interject();
        break;
    // Stopping leaves typing as it is, unlike the three sending actions; a closure that is not set
    // is skipped.
    case chatcomposer::Action::stop:
        if (m_closures.stop)
            m_closures.stop();
        break;
    }
}

void ChatComposer::showMenu(const QPoint &at)
{
    // An empty list shows no menu. Items without an action become separators.
    const QList<chatcomposer::MenuItem> items = chatcomposer::contextMenu(current());
    if (items.isEmpty())
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sendMenu"));
    // The menu deletes itself once closed, so each request builds a fresh one from the current
    // state.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const chatcomposer::MenuItem &item : items) {
        if (!item.action) {
            menu->addSeparator();
            continue;
        }
        QAction *entry =
            menu->addAction(Symbols::icon(item.symbol, look().color(&Ink::text), 16), item.title);
        connect(entry, &QAction::triggered, this, [this, action = *item.action] { runAction(action); });
    }
    // The point comes from the send button's customContextMenuRequested, so it is mapped from that
    // button's coordinates.
    menu->popup(m_send->mapToGlobal(at));
}

// expansionChanged(true) is reported only on the first show; later hide and show cycles stay
// silent.
void ChatComposer::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (m_closures.expansionChanged)
        m_closures.expansionChanged(true);
}

void ChatComposer::paintEvent(QPaintEvent *)
{
    // The transcript fades out behind the composer.
    QPainter painter(this);
    QColor paper = look().color(&Ink::paper);
    // The gradient runs from fully clear at the top, to 92% opaque at 45% of the height, to solid
    // paper at the bottom. At a height of 200 that is 0.92 alpha at y = 90.
    QLinearGradient fade(0, 0, 0, height());
    QColor clear = paper;
    clear.setAlphaF(0);
    QColor mostly = paper;
    mostly.setAlphaF(0.92);
    fade.setColorAt(0, clear);
    fade.setColorAt(0.45, mostly);
    fade.setColorAt(1, paper);
    painter.fillRect(rect(), fade);
}
