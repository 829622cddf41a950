/*
 * Shows the inbox in a window-sized sheet, as the board when it is wide and as a centred,
 * scrolling list when it is narrow, choosing again on each resize. The sheet gives its environment
 * its own error text and an open hook that closes the sheet before handing copies to the board and
 * the list, so both report errors in one place and opening an item closes the sheet. The search
 * field filters both forms together. The inbox service is told when the sheet is shown, hidden or
 * destroyed, a foreground sync starts on the first show only, the refresh key refreshes the list
 * with a busy ring in the title bar, and a toast host follows the state's toast.
 */
#include "focus/FocusInboxSheet.h"

#include "focus/FocusBoard.h"
#include "focus/FocusInboxList.h"
#include "focus/core/FocusPresentation.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/KitState.h"
#include "ui-kit/Paint.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Toasts.h"
#include "workspace/FocusState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// done runs whether or not the inbox still exists, so the busy ring is always cleared.
QCoro::Task<> focusSheetRefresh(QPointer<FocusInboxService> inbox, std::function<void()> done)
{
    if (inbox)
        co_await inbox->refresh();
    done();
}

// Started on first show without awaiting its result; the sheet goes on without it.
QCoro::Task<> focusSheetStart(QPointer<FocusInboxService> inbox)
{
    if (inbox)
        co_await inbox->syncForeground();
}
} // namespace

FocusInboxSheet::FocusInboxSheet(FocusEnvironment environment, std::function<void()> close, QWidget *parent)
    : KitWidget(parent), m_env(std::move(environment)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("focusInboxSheet"));
    setAccessibleName(L("收件箱"));
    setMinimumSize(640, 560);
    resize(1180, 720);
    m_error = new FocusErrorText(this);
    // Set before the board and list receive their copies of the environment, so they share this
    // error text.
    m_env.error = m_error;
    QPointer<FocusInboxSheet> self(this);
    // The guard makes an open arriving after the sheet is gone do nothing.
    m_env.onOpen = [self] {
        if (self && self->m_close)
            self->m_close();
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 12, 16, 8);
    barLayout->setSpacing(10);
    auto *title = new InkLabel(L("收件箱"), 17, FontWeight::semibold, &Ink::text, bar);
    title->setObjectName(QStringLiteral("focusInboxTitle"));
    barLayout->addWidget(title);
    m_busy = new SpinningRing(14, bar);
    m_busy->setObjectName(QStringLiteral("focusRefreshing"));
    m_busy->hide();
    barLayout->addWidget(m_busy);
    barLayout->addStretch(1);
    m_search = new TextRoleField(L("搜索项目或会话"), QString(), false, QStringLiteral("focusSearch"));
    m_search->setAccessibleName(L("搜索项目或会话"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(240);
    barLayout->addWidget(m_search);
    auto *done = new KitButton(L("完成"), ButtonRole::secondary, false, false, bar);
    done->setObjectName(QStringLiteral("focusInboxDone"));
    done->setAccessibleName(L("完成"));
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    barLayout->addWidget(done);
    layout->addWidget(bar);

    m_board = new FocusBoard(m_env, this);
    m_board->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(m_board, 1);

    // Made without a parent; setWidget on the scroll area below takes ownership of its column.
    m_list = new FocusInboxList(m_env);
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    auto *centred = new QHBoxLayout(column);
    centred->setContentsMargins(16, 12, 16, 12);
    centred->addStretch(1);
    // Capped at the column width and flanked by stretches of 1 against its 100, so the list sits
    // centred on a wide sheet.
    m_list->setMaximumWidth(int(focusmetrics::column));
    centred->addWidget(m_list, 100);
    centred->addStretch(1);
    m_listScroll = new QScrollArea(this);
    m_listScroll->setObjectName(QStringLiteral("focusSheetList"));
    // Tab goes from card to card; the list scrolls to the focused one.
    m_listScroll->setFocusPolicy(Qt::NoFocus);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listScroll->viewport()->setAutoFillBackground(false);
    m_listScroll->setWidget(column);
    paint::styleScrollBars(m_listScroll);
    // The sheet's page colour shows through the list.
    m_listScroll->viewport()->setObjectName(QStringLiteral("focusSheetListViewport"));
    column->setObjectName(QStringLiteral("focusSheetListColumn"));
    // The three named layers are made transparent so the page colour from paintEvent fills the
    // list area.
    m_listScroll->setStyleSheet(
        QStringLiteral("#focusSheetList, #focusSheetListViewport, #focusSheetListColumn "
                       "{ background: transparent; }"));
    layout->addWidget(m_listScroll, 1);

    // Both forms receive every search, the hidden one too, so a change of width keeps the same
    // filter.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_board->setSearch(text);
        m_list->setSearch(text);
    });

    // The list's pull to refresh: the refresh key while the list shows.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    // The shortcut fires only while focus is inside the sheet.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] {
        // In board mode the refresh key does nothing.
        if (!m_showsBoard)
            refreshList();
    });

    if (m_env.state()) {
        QPointer<const FocusState> state = m_env.state();
        const QPointer<FocusInboxService> inbox = m_env.inbox;
        // The toast is read from the state and written through the inbox service; each side checks
        // its pointer, so a missing one does nothing.
        m_toast = new ToastHost(
            this, Binding<std::optional<KitToast>>{[state] { return state ? state->toast() : std::nullopt; },
                                                   [inbox](std::optional<KitToast> toast) {
                                                       if (inbox)
                                                           inbox->setToast(std::move(toast));
                                                   }});
        m_toast->setObjectName(QStringLiteral("focusToast"));
        connect(state, &FocusState::toastChanged, m_toast, &ToastHost::refresh);
    }
    // Chooses the first form from the initial size of 1180 before any resize event arrives.
    applyWidth();
    // Focusing the sheet puts the caret in the search field.
    setFocusProxy(m_search);
}

FocusInboxSheet::~FocusInboxSheet()
{
    // The service is told the sheet closed even when no hide event preceded destruction.
    if (m_env.inbox)
        m_env.inbox->setSheetOpen(false);
}

QString FocusInboxSheet::search() const
{
    return m_search->text();
}

void FocusInboxSheet::applyWidth()
{
    m_showsBoard = focusboard::showsBoard(width());
    m_board->setVisible(m_showsBoard);
    m_listScroll->setVisible(!m_showsBoard);
}

void FocusInboxSheet::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
    applyWidth();
}

void FocusInboxSheet::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    if (m_env.inbox)
        m_env.inbox->setSheetOpen(true);
    // Later shows only mark the sheet open; the sync is started once per sheet.
    if (!m_started) {
        m_started = true;
        focusSheetStart(m_env.inbox);
    }
}

void FocusInboxSheet::hideEvent(QHideEvent *event)
{
    KitWidget::hideEvent(event);
    if (m_env.inbox)
        m_env.inbox->setSheetOpen(false);
}

void FocusInboxSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ink(&Ink::page));
}

void FocusInboxSheet::setRefreshing(bool refreshing)
{
    // An unchanged value neither touches the ring nor emits the signal.
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    m_busy->setVisible(refreshing);
    emit refreshingChanged();
}

void FocusInboxSheet::refreshList()
{
    // A refresh still running swallows further requests, so at most one is in flight.
    if (m_refreshing)
        return;
    setRefreshing(true);
    QPointer<FocusInboxSheet> self(this);
    // The sheet may be closed while the refresh is awaited; the guard skips clearing a ring that
    // no longer exists.
    focusSheetRefresh(m_env.inbox, [self] {
        if (self)
            self->setRefreshing(false);
    });
}
