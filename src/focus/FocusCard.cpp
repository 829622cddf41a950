/*
 * Builds the inbox card: a FocusRowView lays out the item's lines inside a FocusCardButton, which
 * opens the item on click and starts a drag carrying the item id. FocusCard wraps that button with
 * a row of action chips and an error label, and rebuilds them whenever update receives a different
 * item or options. Chip and menu commands go through the focuscard helpers to the inbox service
 * together with an error sink, and menus are refilled from focusMenu each time they open. The
 * note, custom snooze and end-live sheets all go through m_dialog, so opening one first closes the
 * one already shown.
 */
#include "focus/FocusCard.h"

#include "focus/core/FocusCardRules.h"
#include "focus/core/FocusPresentation.h"
#include "focus/core/FocusQuestion.h"
#include "focus/core/FocusRowLines.h"
#include "focus/core/SnoozeChoice.h"
#include "outbox/HapticOperation.h"
#include "platform/Clock.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/EngineBadge.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/SourceTag.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/Toasts.h"
#include "workspace/FocusState.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDesktopServices>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeEdit>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {
// The pixmap side is the size rounded up, so 9.5 gives a 10×10 label. The accessible name is
// cleared, which leaves the icon unnamed beside its text.
QLabel *focusCardIcon(const QString &symbol, double size, QWidget *parent)
{
    auto *label = new PlainLabel(parent);
    const int side = int(std::ceil(size));
    label->setPixmap(Symbols::pixmap(symbol, ink(&Ink::muted), side));
    label->setFixedSize(side, side);
    label->setAccessibleName(QString());
    return label;
}

// maxLines only caps the height, at lineSpacing × maxLines + 2: a line spacing of 17 with two
// lines gives 36 px. Text beyond that is cut off, not elided. With maxLines 0 the height is left
// free.
QLabel *focusCardText(const QString &text, double size, FontWeight weight, InkColor Ink::*color,
                      QWidget *parent, double opacity = 1.0, bool wraps = false, int maxLines = 0)
{
    LabelOptions options;
    options.opacity = opacity;
    options.wraps = wraps;
    options.namedByText = true;
    QLabel *label = inkLabel(text, fonts::styledFont(size, weight), color, parent, options);
    if (maxLines > 0)
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines + 2);
    return label;
}

// The Ignored horizontal policy lets the layout squeeze the label narrower than its text, so
// elision can take effect. The minimum of 24 px keeps it from vanishing entirely. The accessible
// name keeps the full text.
QLabel *focusCardElided(const QString &text, double size, FontWeight weight, InkColor Ink::*color,
                        QWidget *parent, Qt::TextElideMode mode = Qt::ElideRight)
{
    auto *label = new InkLabel(text, size, weight, color, parent);
    label->setElide(mode);
    label->setAccessibleName(text);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(24);
    return label;
}

// Starts the done chip's request; the chip stays disabled until it ends.
QCoro::Task<> focusCardDone(QPointer<FocusInboxService> inbox, FocusInboxItem item,
                            QPointer<QAbstractButton> chip)
{
    // Each run gets a fresh uuid. Success finishes with a selection haptic and any exception is
    // handed to fail. If the inbox is already gone, no request is sent but the operation still
    // finishes.
    HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces));
    try {
        if (inbox)
            co_await inbox->done(item);
        operation.finish(HapticKind::selection);
    } catch (...) {
        operation.fail(std::current_exception());
    }
    // The chip is held through a QPointer because rebuildActions may delete it while the request
    // is awaited. If it survives, it is enabled again whether the request succeeded or failed.
    if (chip)
        chip->setEnabled(true);
}
} // namespace

// --- The row ---------------------------------------------------------------

FocusRowView::FocusRowView(QWidget *parent) : KitWidget(parent)
{
    // Lines stack vertically inside 12/9 px margins, with 4 px between them.
    m_lines = new QVBoxLayout(this);
    m_lines->setContentsMargins(12, 9, 12, 9);
    m_lines->setSpacing(4);
    // The row ignores the mouse, so presses and drags reach the enclosing FocusCardButton.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Widgets are deleted outright. A nested layout has only its direct widgets deleted, and then the
// item itself goes.
void FocusRowView::clear()
{
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *layout = item->layout()) {
            while (QLayoutItem *inner = layout->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
}

// Every call starts from an empty row and adds, in order: header, automation, held, context, note,
// ended notice, reason or question, and footer. Optional lines are simply skipped when absent.
void FocusRowView::show(const FocusInboxItem &item, bool opening, bool showsAccount, bool showsStatus,
                        bool selected)
{
    clear();
    const QString &id = item.session.id;
    // An object name is set only when one is passed in. Most names carry the session id, so each
    // line can be looked up per item.
    auto line = [this](QWidget *widget, const QString &name = QString()) {
        if (!name.isEmpty())
            widget->setObjectName(name);
        m_lines->addWidget(widget);
    };

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(5);
    // The star and swap icons appear before the title, for a followed item and for a handoff chain
    // respectively.
    if (item.followed)
        headerRow->addWidget(focusCardIcon(QStringLiteral("star.fill"), 9.5, header));
    if (item.handoffChain)
        headerRow->addWidget(focusCardIcon(QStringLiteral("arrow.triangle.swap"), 9.5, header));
    // The title takes all spare width (stretch 1) and elides on the right. It turns semibold when
    // the card is selected.
    QLabel *title = focusCardElided(item.session.title, 13.5,
                                    selected ? FontWeight::semibold : FontWeight::medium, &Ink::text, header);
    title->setObjectName(QStringLiteral("focusTitle"));
    headerRow->addWidget(title, 1);
    headerRow->addSpacing(4);
    // While the item is opening, a spinner takes the place of the activity time.
    if (opening) {
        auto *spinner = new SpinningRing(12, header);
        spinner->setObjectName(QStringLiteral("focusOpening"));
        headerRow->addWidget(spinner);
    } else {
        QLabel *time =
            focusCardText(shortTime(item.activityAt), 11.5, FontWeight::regular, &Ink::muted, header);
        time->setObjectName(QStringLiteral("focusTime"));
        headerRow->addWidget(time);
    }
    line(header);

    // The automation line's object name carries the automation id rather than the session id.
    if (item.automation)
        line(focusCardElided(L("来自定时任务「{0}」", item.automation->title), 11.5, FontWeight::regular,
                             &Ink::muted, this),
             QStringLiteral("focusAutomation-") + item.automation->id);
    if (const auto held = focusrow::heldLine(item))
        line(focusCardElided(*held, 11.5, FontWeight::regular, &Ink::muted, this),
             QStringLiteral("focusHeld-") + id);
    if (const auto context = focusrow::contextLine(item))
        line(focusCardElided(*context, 11.5, FontWeight::regular, &Ink::muted, this),
             QStringLiteral("focusContext-") + id);
    if (item.note) {
        auto *note = new QWidget(this);
        auto *row = new QHBoxLayout(note);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(focusCardIcon(QStringLiteral("square.and.pencil"), 11, note));
        row->addWidget(focusCardElided(*item.note, 11.5, FontWeight::regular, &Ink::text, note), 1);
        note->setAccessibleName(L("备注：") + *item.note);
        line(note, QStringLiteral("focusNote-") + id);
    }
    if (focusrow::showsEndedNotice(item))
        line(focusCardText(focusrow::endedLine(*item.ended), 11.5, FontWeight::regular, &Ink::muted, this),
             QStringLiteral("focusEnded-") + id);

    // One `now` is read up front, so every snooze label the reason slot formats is measured from
    // the same instant.
    const QDateTime now = snoozechoice::now();
    const auto slot =
        focusrow::reasonSlot(item, [&now](const QDateTime &date) { return snoozeLabel(date, now); });
    // A text reason wraps to at most two lines and is drawn in danger ink when the slot says so.
    // It falls back to the name "focusReason" when the slot brings none.
    if (slot.kind == focusrow::ReasonSlot::Kind::text) {
        QLabel *reason = focusCardText(slot.text, 12.5, FontWeight::regular,
                                       slot.danger ? &Ink::danger : &Ink::muted, this, 1.0, true, 2);
        line(reason, slot.objectName.isEmpty() ? QStringLiteral("focusReason") : slot.objectName);
    } else if (slot.kind == focusrow::ReasonSlot::Kind::question) {
        auto *question = new QWidget(this);
        auto *lines = new QVBoxLayout(question);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        // Lines of kind "need" get the text ink and every other kind is muted. Each kind brings
        // its own line cap.
        for (const auto &questionLine : focusquestion::shownLines(*item.question)) {
            const QString text =
                focusquestion::joined(focusquestion::lineTitle(questionLine.kind), questionLine.text);
            lines->addWidget(focusCardText(text, 12.5, FontWeight::regular,
                                           questionLine.kind == u"need" ? &Ink::text : &Ink::muted, question,
                                           1.0, true, focusquestion::maxLines(questionLine.kind)));
        }
        // A question without lines falls back to its raw ask, shown in up to four lines.
        if (item.question->lines.isEmpty())
            lines->addWidget(focusCardText(item.question->ask, 12.5, FontWeight::regular, &Ink::text,
                                           question, 1.0, true, 4));
        line(question, QStringLiteral("desktopQuestion"));
    }

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(5);
    // In the footer, the project label is the only widget with stretch 1, and it elides in the
    // middle so both ends of the path stay visible.
    footerRow->addWidget(new EngineBadge(item.engine, item.agentName(), footer));
    if (const auto tag = item.sourceTag()) {
        auto *source = new SourceTag(*tag, 8.5, footer);
        source->setObjectName(QStringLiteral("focusSource"));
        footerRow->addWidget(source);
    }
    QLabel *project = focusCardElided(focusrow::projectText(item, showsAccount), 11.5, FontWeight::regular,
                                      &Ink::muted, footer, Qt::ElideMiddle);
    project->setObjectName(QStringLiteral("focusProject"));
    footerRow->addWidget(project, 1);
    // The desktop marker appears only when desktopSession compares equal to true.
    if (item.session.desktopSession == true)
        footerRow->addWidget(focusCardText(QStringLiteral("· ") + L("桌面版"), 11, FontWeight::regular,
                                           &Ink::muted, footer, 0.85));
    if (const auto relay = focusrow::relayText(item))
        footerRow->addWidget(focusCardText(*relay, 11, FontWeight::regular, &Ink::muted, footer, 0.85));
    footerRow->addStretch(0);
    if (const auto plan = focusrow::planText(item)) {
        QLabel *planLabel = focusCardText(*plan, 10.5, FontWeight::medium, &Ink::muted, footer);
        planLabel->setObjectName(QStringLiteral("focusPlan"));
        footerRow->addWidget(planLabel);
    }
    // The status pill needs both showsStatus and a non-empty status title.
    if (showsStatus) {
        const QString status = focuspresent::statusTitle(item);
        if (!status.isEmpty()) {
            auto *pill = new StatusPill(status, focuspresent::statusTone(item), std::nullopt, footer);
            pill->setObjectName(QStringLiteral("focusStatus"));
            footerRow->addWidget(pill);
        }
    }
    line(footer);
}

// --- The main button ---------------------------------------------------------

FocusCardButton::FocusCardButton(QWidget *parent) : QAbstractButton(parent)
{
    // The row fills the whole button. StrongFocus lets the card take keyboard focus, and the paint
    // event then draws the focus ring.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_row = new FocusRowView(this);
    layout->addWidget(m_row);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Only the focus ring is painted here; the card paints its own background. The 1.5 px inset keeps
// the 1.5 px pen inside the widget.
void FocusCardButton::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink(&Ink::accent), 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
}

// The press point is kept as the origin for the drag threshold.
void FocusCardButton::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void FocusCardButton::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts once the left button is held, dragText is set and the Manhattan distance from
    // the press reaches the platform's drag distance. For example, a press at (5,5) and a move to
    // (9,8) give a distance of 7.
    if ((event->buttons() & Qt::LeftButton) && dragText &&
        (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        if (const auto text = dragText()) {
            // Clearing the down state stops the button from treating the drag as a click.
            setDown(false);
            auto *data = new QMimeData;
            data->setText(*text);
            auto *drag = new QDrag(this);
            drag->setMimeData(data);
            // The drag image is the whole card when there is a parent, otherwise just the button.
            drag->setPixmap(parentWidget() ? parentWidget()->grab() : grab());
            // Whoever removes this card meanwhile waits for `dragEnded`.
            m_dragging = true;
            // exec blocks until the drop finishes, and m_dragging reports true for that whole
            // span.
            drag->exec(Qt::MoveAction);
            m_dragging = false;
            emit dragEnded();
            // Returning here skips the base handler for a move that has become a drag.
            return;
        }
    }
    QAbstractButton::mouseMoveEvent(event);
}

// --- The card ------------------------------------------------------------------

bool FocusCard::dragging() const
{
    // A card is dragging exactly while its main button is inside exec.
    return m_main->dragging();
}

FocusCard::FocusCard(FocusEnvironment environment, FocusInboxItem item, Options options,
                     std::function<void()> open, QWidget *parent)
    : KitWidget(parent), m_env(std::move(environment)), m_item(std::move(item)),
      m_options(std::move(options)), m_open(std::move(open)), m_created(Clock::shared().now()),
      m_customDate(focuscard::customSnoozeStart(m_created)), m_copied(new CopyMark(this))
{
    setObjectName(QStringLiteral("focusCard"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_main = new FocusCardButton(this);
    // Each right-click builds a fresh menu that deletes itself when closed.
    m_main->setContextMenuPolicy(Qt::CustomContextMenu);
    m_layout->addWidget(m_main);
    m_error = new PlainLabel(this);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(12, 0, 12, 10);
    m_layout->addWidget(m_error);
    m_error->hide();

    connect(m_main, &QAbstractButton::clicked, this, [this] {
        if (m_open)
            m_open();
    });
    connect(m_main, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(menu);
        menu->popup(m_main->mapToGlobal(at));
    });
    // Returns the item id only when the options allow dragging and a board exists whose cardsMove
    // is set. Otherwise it returns nullopt and no drag starts.
    m_main->dragText = [this]() -> std::optional<QString> {
        if (!m_options.draggable || !m_env.board() || !m_env.board()->cardsMove)
            return std::nullopt;
        return m_item.id;
    };
    // Only question cards show copy chips, so only they need rebuilding when the copy mark
    // changes.
    connect(m_copied, &CopyMark::changed, this, [this] {
        if (m_item.question)
            rebuildActions();
    });
    if (m_env.state()) {
        connect(m_env.state(), &FocusState::cardErrorsChanged, this, &FocusCard::showError);
    }
    // Rebuilding comes last, once the button, the error label and every connection exist.
    rebuild();
}

FocusCard::~FocusCard() = default;

void FocusCard::update(const FocusInboxItem &item, const Options &options)
{
    // An equal item with equal options returns early, so the chips are not torn down and rebuilt
    // needlessly.
    if (item == m_item && options == m_options)
        return;
    m_item = item;
    m_options = options;
    rebuild();
}

void FocusCard::refresh()
{
    rebuild();
}

// Without a board, manual states are never offered.
bool FocusCard::manual() const
{
    return m_env.board() && m_env.board()->offersManualState;
}

FocusErrorSink FocusCard::errorSink() const
{
    // Without an error reporter, the sink is default-constructed.
    return m_env.error ? m_env.error->sink() : FocusErrorSink();
}

// The main button's object name is the options' prefix plus "Item-" and the session id. Its
// tooltip is the primary action's title, or the generic open label when there is none.
void FocusCard::rebuild()
{
    const QString &id = m_item.session.id;
    m_main->setObjectName(m_options.identifierPrefix + QStringLiteral("Item-") + id);
    m_main->setAccessibleName(m_item.session.title);
    m_main->setAccessibleDescription(m_options.value);
    const auto primary = focuspresent::primaryAction(m_item);
    setPlainToolTip(m_main, primary ? primary->title : L("打开"));
    // The button is disabled while the item is opening, so it cannot be opened twice.
    m_main->setEnabled(!m_options.opening);
    m_main->row()->show(m_item, m_options.opening, m_options.showsAccount, m_options.showsStatus,
                        m_options.selected);
    FocusRowView *row = m_main->row();
    // An opacity effect is attached only while the row's opacity is below 1, and reused on later
    // rebuilds. At full opacity it is removed, which has Qt delete it.
    if (focuscard::rowOpacity(m_item) < 1) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(row);
            row->setGraphicsEffect(effect);
        }
        effect->setOpacity(focuscard::rowOpacity(m_item));
    } else if (row->graphicsEffect()) {
        row->setGraphicsEffect(nullptr);
    }
    // Actions and the error label are rebuilt too, since both depend on the item.
    rebuildActions();
    showError();
    QWidget::update();
}

QToolButton *FocusCard::menuButton()
{
    // The button is square-ish at 34×30, holds only an ellipsis icon and takes keyboard focus.
    auto *button = new popupmenus::MenuButton(this);
    button->setObjectName(QStringLiteral("focusMenu-") + m_item.session.id);
    button->setAccessibleName(L("更多操作"));
    setPlainToolTip(button, L("更多操作"));
    button->setIcon(Symbols::icon(QStringLiteral("ellipsis"), ink(&Ink::muted), 13));
    button->setAutoRaise(true);
    button->setFixedSize(34, 30);
    button->setFocusPolicy(Qt::StrongFocus);
    // The style sheet hides Qt's menu arrow, so only the ellipsis shows.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // The button's own: a card rebuilt while it is open takes it along.
    auto *menu = new QMenu(button);
    // The menu is refilled on every show, so its entries follow the item as it is at that moment.
    connect(menu, &QMenu::aboutToShow, button, [this, menu] {
        menu->clear();
        fillMenu(menu);
    });
    popupmenus::attach(button, menu);
    return button;
}

void FocusCard::rebuildActions()
{
    // The old row is deleted later, not at once, because this can run from one of its own chips'
    // click handlers (a copy marks m_copied, which rebuilds the actions).
    if (m_actions) {
        m_layout->removeWidget(m_actions);
        m_actions->hide();
        m_actions->deleteLater();
        m_actions = nullptr;
    }
    // Question cards get the copy row. Other cards get, in order: the primary chip, the done chip,
    // the secondary chip and the menu button, each only when it applies.
    if (m_item.question) {
        m_actions = questionActions(*m_item.question);
    } else {
        m_actions = new QWidget(this);
        auto *flow = new FocusFlowLayout(m_actions);
        flow->setContentsMargins(12, 0, 12, 10);
        const QString &id = m_item.session.id;
        if (const auto primary = focuspresent::primaryAction(m_item)) {
            auto *chip = new FocusChipButton(primary->title, primary->symbol, true, m_actions);
            chip->setObjectName(m_options.identifierPrefix + QStringLiteral("Primary-") + id);
            // The primary chip is also disabled while the item is opening.
            chip->setEnabled(!m_options.opening);
            connect(chip, &QAbstractButton::clicked, this, &FocusCard::runPrimary);
            flow->addWidget(chip);
        }
        if (m_item.showsDone()) {
            auto *done =
                new FocusChipButton(L("处理完了"), QStringLiteral("checkmark.circle"), false, m_actions);
            done->setObjectName(QStringLiteral("focusDone-") + id);
            // The done chip disables itself until focusCardDone finishes.
            connect(done, &QAbstractButton::clicked, this, [this, done] {
                done->setEnabled(false);
                focusCardDone(m_env.inbox, m_item, done);
            });
            flow->addWidget(done);
        }
        if (const auto secondary = focuscard::secondaryChip(m_item)) {
            auto *chip = new FocusChipButton(secondary->title, QStringLiteral("checkmark"), false, m_actions);
            chip->setObjectName(m_options.identifierPrefix + QStringLiteral("Secondary-") + id);
            // The command is copied into the handler, while m_item is read when the chip is
            // clicked.
            const auto command = secondary->command;
            connect(chip, &QAbstractButton::clicked, this,
                    [this, command] { focuscard::runSecondary(command, m_item, m_env.inbox, errorSink()); });
            flow->addWidget(chip);
        }
        flow->addWidget(menuButton());
    }
    // Index 1 puts the actions between the main button and the error label.
    m_layout->insertWidget(1, m_actions);
}

QWidget *FocusCard::questionActions(const FocusInboxItem::Question &question)
{
    auto *row = new QWidget(this);
    auto *flow = new FocusFlowLayout(row);
    flow->setContentsMargins(12, 0, 12, 8);
    const QString &id = m_item.session.id;
    // The caption has its accessible name cleared, so it stays unnamed beside the chips.
    QLabel *caption = focusCardText(L("复制"), 12, FontWeight::regular, &Ink::muted, row, 0.85);
    caption->setMinimumHeight(30);
    caption->setAccessibleName(QString());
    flow->addWidget(caption);
    // The copied value is read once and compared with each chip's value. A match shows the copied
    // title and a checkmark, and equal option texts would all show as copied.
    const std::optional<QString> copied = m_copied->copied();
    // A copy writes the clipboard, counts the question as taken when an inbox exists, then marks
    // the text. Marking fires changed, which rebuilds this row.
    auto copy = [this, ask = question.ask](const QString &text) {
        copyToClipboard(text, true);
        if (m_env.inbox)
            m_env.inbox->countTookQuestion(QStringLiteral("copied"), ask, m_item.session);
        m_copied->mark(text);
    };
    auto chip = [&](const QString &title, const QString &symbol, const QString &name, const QString &value) {
        const bool marked = copied == value;
        auto *button = new FocusChipButton(marked ? L("已复制") : title,
                                           marked ? QStringLiteral("checkmark") : symbol, false, row);
        button->setObjectName(name + u'-' + id);
        // The question chip is named by its title alone; option chips put the copy word in front.
        button->setAccessibleName(name == u"copyQuestion" ? title : L("复制") + u' ' + title);
        connect(button, &QAbstractButton::clicked, this, [copy, value] { copy(value); });
        flow->addWidget(button);
    };
    // Option chips come first, then the chip for the question's own text.
    for (const QString &option : question.options)
        chip(option, QStringLiteral("doc.on.doc"), QStringLiteral("copyOption"), option);
    chip(L("问题原文"), QStringLiteral("text.quote"), QStringLiteral("copyQuestion"), question.ask);
    if (m_item.showsDone()) {
        auto *done = new FocusChipButton(L("处理完了"), QStringLiteral("checkmark.circle"), false, row);
        done->setObjectName(QStringLiteral("focusDone-") + id);
        connect(done, &QAbstractButton::clicked, this, [this, done] {
            done->setEnabled(false);
            focusCardDone(m_env.inbox, m_item, done);
        });
        flow->addWidget(done);
    }
    // The remote link appears only when the session has an editor that yields a control URL. Each
    // click is counted as "remote" before the URL opens.
    if (m_item.session.editor)
        if (const auto url = m_item.session.editor->controlURL()) {
            auto *link =
                new FocusChipButton(L("打开官方遥控"), QStringLiteral("arrow.up.forward.app"), false, row);
            link->setObjectName(QStringLiteral("openRemote-") + id);
            const QUrl target = *url;
            connect(link, &QAbstractButton::clicked, this, [this, target, ask = question.ask] {
                if (m_env.inbox)
                    m_env.inbox->countTookQuestion(QStringLiteral("remote"), ask, m_item.session);
                QDesktopServices::openUrl(target);
            });
            flow->addWidget(link);
        }
    // The menu button always closes the row.
    flow->addWidget(menuButton());
    return row;
}

void FocusCard::showError()
{
    // Errors are looked up by item id, while the label's object name uses the session id. An empty
    // text hides the label.
    const QString text = m_env.state() ? m_env.state()->cardErrors().value(m_item.id) : QString();
    m_error->setObjectName(QStringLiteral("focusCardError-") + m_item.session.id);
    m_error->setVisible(!text.isEmpty());
    m_error->setText(text);
    m_error->setFont(fonts::styledFont(12));
    paint::setTextColor(m_error, ink(&Ink::muted));
}

void FocusCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border inside the rounded shape.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = paint::rounded(bounds, 10);
    painter.fillPath(shape, ink(m_options.selected ? &Ink::selected : &Ink::paper));
    painter.setPen(QPen(m_options.selected ? ink(&Ink::muted, 0.4) : ink(&Ink::border), 1));
    painter.drawPath(shape);
}

QList<FocusMenuEntry> FocusCard::menuEntries() const
{
    // Entries are built from the current time and zone, so snooze choices match the moment the
    // menu opens.
    return focusMenu(m_item, manual(), bool(m_env.openScheduledTasks), snoozechoice::now(),
                     snoozechoice::zone());
}

void FocusCard::fillMenu(QMenu *menu) const
{
    // Commands hold a QPointer to the card, so an action triggered after the card is gone does
    // nothing.
    QPointer<FocusCard> self(const_cast<FocusCard *>(this));
    FocusCardCommands commands;
    commands.editNote = [self] {
        if (self)
            self->editNote();
    };
    commands.custom = [self] {
        if (self)
            self->customSnooze();
    };
    commands.endLive = [self] {
        if (self)
            self->confirmEndLive();
    };
    commands.openScheduledTasks = m_env.openScheduledTasks;
    commands.openUrl = [self](const QUrl &url) {
        if (self && self->m_env.inbox && self->m_item.question)
            self->m_env.inbox->countTookQuestion(QStringLiteral("remote"), self->m_item.question->ask,
                                                 self->m_item.session);
        QDesktopServices::openUrl(url);
    };
    // The item, inbox and sink are copied now, so every action works on the item as it was when
    // the menu was filled.
    const FocusInboxItem item = m_item;
    const QPointer<FocusInboxService> inbox = m_env.inbox;
    const FocusErrorSink sink = errorSink();
    // add calls itself for submenus. Capturing by reference works because add runs to completion
    // here. The action handlers capture by value and use the menu as context, so they go away with
    // the menu.
    std::function<void(QMenu *, const QList<FocusMenuEntry> &)> add =
        [&](QMenu *into, const QList<FocusMenuEntry> &entries) {
            for (const FocusMenuEntry &entry : entries) {
                const QIcon icon =
                    entry.symbol.isEmpty() ? QIcon() : Symbols::icon(entry.symbol, ink(&Ink::text), 14);
                if (entry.effect == FocusMenuEffect::submenu) {
                    QMenu *sub = into->addMenu(icon, entry.text);
                    sub->setObjectName(QStringLiteral("focusSubmenu"));
                    add(sub, entry.submenu);
                    continue;
                }
                QAction *action = into->addAction(icon, entry.text);
                action->setObjectName(entry.objectName);
                if (entry.destructive)
                    action->setProperty("destructive", true);
                QObject::connect(action, &QAction::triggered, menu, [entry, item, inbox, sink, commands] {
                    triggerFocusMenuEntry(entry, item, inbox, sink, commands);
                });
            }
        };
    add(menu, menuEntries());
}

void FocusCard::runPrimary()
{
    // open and confirmEndLive are handled on the card itself; every other command goes to the
    // inbox.
    const auto command = focuscard::primaryCommand(m_item);
    if (command == focuscard::PrimaryCommand::open) {
        if (m_open)
            m_open();
        return;
    }
    if (command == focuscard::PrimaryCommand::confirmEndLive) {
        confirmEndLive();
        return;
    }
    focuscard::runPrimary(command, m_item, m_env.inbox, errorSink());
}

void FocusCard::editNote()
{
    // Any sheet already open is closed first.
    if (m_dialog)
        m_dialog->close();
    auto *sheet = new KitSheet(L("备注"), std::nullopt, std::nullopt, 420, false, this);
    sheet->setObjectName(QStringLiteral("focusNoteEditor"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *field = new TextRoleField(L("一句话，比如：等 Marek 回复"), m_item.note.value_or(QString()), false,
                                    QStringLiteral("focusNoteField"));
    field->setAccessibleName(L("备注"));
    sheet->fields()->addWidget(field);
    auto *cancel = new KitButton(L("取消"), ButtonRole::secondary);
    cancel->setObjectName(QStringLiteral("focusNoteCancel"));
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    sheet->addAction(cancel);
    // The delete button appears only when a note exists, and sends nullopt as the new note.
    if (m_item.note) {
        auto *remove = new KitButton(L("删除备注"), ButtonRole::destructive);
        remove->setObjectName(QStringLiteral("focusNoteDelete"));
        connect(remove, &QAbstractButton::clicked, sheet, [this, sheet] {
            focuscard::runNote(m_item, std::nullopt, m_env.inbox, errorSink());
            sheet->accept();
        });
        sheet->addAction(remove);
    }
    auto *save = new KitButton(L("保存"), ButtonRole::primary);
    save->setObjectName(QStringLiteral("focusNoteSave"));
    connect(save, &QAbstractButton::clicked, sheet, [this, sheet, field] {
        // The field's text goes through noteToSend before it is sent.
        focuscard::runNote(m_item, focuscard::noteToSend(field->text()), m_env.inbox, errorSink());
        sheet->accept();
    });
    sheet->addAction(save);
    m_dialog = sheet;
    sheet->open();
    field->setFocus();
}

void FocusCard::customSnooze()
{
    if (m_dialog)
        m_dialog->close();
    auto *sheet = new KitSheet(L("稍后提醒"), std::nullopt, std::nullopt, 380, false, this);
    sheet->setObjectName(QStringLiteral("focusSnoozeCustom"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(360, 420);
    // The range comes from the current time. The remembered date is clamped into it and shown in
    // local time.
    const auto range = focuscard::customSnoozeRange(Clock::shared().now());
    const QDateTime start = qBound(range.first, m_customDate, range.second).toLocalTime();
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("focusSnoozeDate"));
    calendar->setAccessibleName(L("提醒时间"));
    // The calendar only allows the dates the range covers.
    calendar->setMinimumDate(range.first.toLocalTime().date());
    calendar->setMaximumDate(range.second.toLocalTime().date());
    calendar->setSelectedDate(start.date());
    auto *time = new QTimeEdit(start.time());
    time->setObjectName(QStringLiteral("focusSnoozeTime"));
    time->setAccessibleName(L("提醒时间"));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    sheet->fields()->addWidget(new KitField(L("提醒时间"), calendar));
    sheet->fields()->addWidget(time);
    auto *cancel = new KitButton(L("取消"), ButtonRole::secondary);
    cancel->setObjectName(QStringLiteral("focusSnoozeCustomCancel"));
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    sheet->addAction(cancel);
    auto *save = new KitButton(L("保存"), ButtonRole::primary);
    save->setObjectName(QStringLiteral("focusSnoozeCustomSave"));
    connect(save, &QAbstractButton::clicked, sheet, [this, sheet, calendar, time, range] {
        // The picked moment is clamped again, because a time on a boundary day can fall outside
        // the range. For instance, if the range ended today at 18:00, a pick of 20:00 today would
        // become 18:00.
        const QDateTime picked(calendar->selectedDate(), time->time());
        // The clamped value is kept, so the next time the sheet opens it starts from it.
        m_customDate = qBound(range.first, picked, range.second);
        focuscard::runLater(m_item, m_customDate, m_env.inbox, errorSink());
        sheet->accept();
    });
    sheet->addAction(save);
    m_dialog = sheet;
    sheet->open();
    calendar->setFocus();
}

void FocusCard::confirmEndLive()
{
    if (m_dialog)
        m_dialog->close();
    const auto alert = focuscard::endLiveAlert(m_item);
    auto *sheet = new KitSheet(alert.title, std::nullopt, std::nullopt, 440, false, this);
    sheet->setObjectName(QStringLiteral("focusEndLiveAlert"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QLabel *message = focusCardText(alert.message, 13, FontWeight::regular, &Ink::text, sheet, 1.0, true);
    message->setObjectName(QStringLiteral("focusEndLiveMessage"));
    sheet->fields()->addWidget(message);
    auto *cancel = new KitButton(L("取消"), ButtonRole::secondary);
    cancel->setObjectName(QStringLiteral("focusEndLiveCancel"));
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    sheet->addAction(cancel);
    // Each alert button becomes one sheet button, named by its queue. Only buttons marked
    // destructive get the destructive role.
    for (const auto &button : alert.buttons) {
        auto *stop =
            new KitButton(button.text, button.destructive ? ButtonRole::destructive : ButtonRole::secondary);
        stop->setObjectName(QStringLiteral("focusEndLive-") + button.queue);
        const QString queue = button.queue;
        connect(stop, &QAbstractButton::clicked, sheet, [this, sheet, queue] {
            focuscard::runEndLive(m_item, queue, m_env.inbox, errorSink());
            sheet->accept();
        });
        sheet->addAction(stop);
    }
    m_dialog = sheet;
    // The size is adjusted before opening, so the wrapped message fits. Focus starts on cancel.
    sheet->adjustSize();
    sheet->open();
    cancel->setFocus();
}
