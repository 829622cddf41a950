/*
 * Lets the user select conversations of one scope and archive or delete them in a batch, inside a
 * fixed-size modal sheet whose second tab lists archived and recently deleted conversations to
 * restore. Conversations flow from SessionLists and the library's projects through batchselection
 * (candidates, visible, chosen) into refresh(), which resets headers, empty state and footer and
 * has rebuildRows() recreate every row; nearly every list, workspace, settings and look signal
 * leads to refresh(). An action goes request() → showConfirmation() → start() →
 * BatchSessionRun::run → finishBatch(). While it runs, m_busy blocks selection, buttons and
 * closing, and m_operation's cancel token stops it on a non-spontaneous hide, a quit notice or
 * destruction. Selection works only once bind() has pinned m_accountID and while the workspace's
 * host and account still match it (contextIsCurrent).
 */
#include "library/BatchSessionView.h"

#include "library/LibraryConfirmationView.h"
#include "library/SessionActionsMenu.h"
#include "library/core/ConversationLibrary.h"
#include "library/detail/LibraryWidgets.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/Haptics.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/QuitNotice.h"
#include "ui-kit/Symbols.h"
#include "workspace/LibraryState.h"
#include "workspace/SessionLists.h"
#include "workspace/Workspace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace librarydetail;
using Action = LibraryChoice::Action;

namespace {
// One half of the tab switcher.
class TabButton final : public QAbstractButton
{
public:
    // A checkable button showing a symbol and text. Its Expanding horizontal policy makes the two
    // tabs share the switcher's width equally.
    TabButton(const QString &symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        onLookChanged(this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(fonts::styledFont(12, FontWeight::semibold));
        // The width is the text advance plus 12 for the glyph, 5 for the gap and 20 of padding.
        // For example, text 60 pixels wide gives a hint of 97 by 28. The hint measures the
        // semibold font, so the checked tab is the one that fits.
        return {metrics.horizontalAdvance(text()) + 12 + 5 + 20, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        if (isChecked()) {
            paint::fill(painter, box, 6.5, look.color(&Ink::composer));
            QColor border = look.color(&Ink::border);
            border.setAlphaF(0.85f);
            paint::strokeInside(painter, box, 6.5, border, 0.75);
        }
        if (hasFocus() && !isChecked())
            paint::strokeInside(painter, box, 6.5, look.color(&Ink::border), 0.75);
        const QColor color = look.color(isChecked() ? &Ink::text : &Ink::muted);
        const QFont font = fonts::styledFont(12, isChecked() ? FontWeight::semibold : FontWeight::medium);
        const QFontMetrics metrics(font);
        const int glyph = 12;
        // The text is capped at the width left after glyph, gap and padding, and elided beyond it.
        // start centres glyph, gap and text together. For example, at width 120 with text 60
        // pixels wide: textWidth = min(60, 120 - 37) = 60 and start = (120 - 77) / 2 = 21.
        const int textWidth = qMin(metrics.horizontalAdvance(text()), width() - glyph - 5 - 20);
        const int start = (width() - (glyph + 5 + textWidth)) / 2;
        // The pixmap is requested at the widget's device pixel ratio, so the symbol stays sharp on
        // high-density screens.
        painter.drawPixmap(QPointF(start, (height() - glyph) / 2.0),
                           Symbols::pixmap(m_symbol, color, glyph, devicePixelRatioF()));
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRect(start + glyph + 5, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text(), Qt::ElideRight, textWidth));
    }

private:
    QString m_symbol;
};

// The rounded container of the two tab buttons.
class Switcher final : public QWidget
{
public:
    explicit Switcher(QWidget *parent) : QWidget(parent)
    {
        onLookChanged(this, [this] { update(); });
    }

protected:
    // Paints the rounded container (radius 9) in surface ink with a 60 % opaque border; the
    // checked TabButton draws its own raised fill on top.
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint::fill(painter, rect(), 9, look.color(&Ink::surface));
        QColor border = look.color(&Ink::border);
        border.setAlphaF(0.6f);
        paint::strokeInside(painter, rect(), 9, border, 0.75);
    }
};

// The rounded search field of the header.
class SearchBox final : public QWidget
{
public:
    // Takes in a field made elsewhere, reparents it and removes its frame and macOS focus ring, so
    // the only visible outline is the rounded box painted here.
    explicit SearchBox(QLineEdit *field, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(7);
        auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), 12, &Ink::muted, this);
        row->addWidget(glass);
        row->addWidget(field, 1);
        field->setParent(this);
        field->setFrame(false);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        // The box keeps a fixed height of 30, and the field stretches across its width after the
        // magnifying glass.
        setFixedHeight(30);
        restyle(field);
        onLookChanged(this, [this, field] {
            restyle(field);
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint::fill(painter, rect(), 7, look.color(&Ink::surface));
        QColor line = look.color(&Ink::line);
        line.setAlphaF(0.7f);
        paint::strokeInside(painter, rect(), 7, line, 0.5);
    }

private:
    // A transparent Base lets the box's surface fill show through the field. The text and
    // placeholder colours are taken from the look again on every look change.
    static void restyle(QLineEdit *field)
    {
        field->setFont(fonts::styledFont(12));
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Look::shared().color(&Ink::text));
        palette.setColor(QPalette::PlaceholderText, Look::shared().color(&Ink::muted));
        field->setPalette(palette);
    }
};

// A selectable conversation of the active tab: the whole row toggles it.
class SelectionRow final : public QAbstractButton
{
public:
    // All of its state (checked, check symbol, details, failure) is fixed when it is built.
    // refresh() makes a new row rather than updating this one. The accessible description joins
    // details and failure with " · "; for example, details ["p", "2h"] and failure "x" give "p ·
    // 2h · x".
    SelectionRow(const Conversation &conversation, bool selected, const QStringList &details,
                 const std::optional<QString> &failure, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("bulk-session-") + conversation.id);
        setAttribute(Qt::WA_Hover); // repainted as the pointer comes and goes
        setCheckable(true);
        setChecked(selected);
        setPlainToolTip(this, conversation.title);
        setAccessibleName(conversation.title);
        setAccessibleDescription(details.join(QStringLiteral(" · ")) +
                                 (failure ? QStringLiteral(" · ") + *failure : QString()));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(44);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(10);
        // The symbol and its ink are picked once from selected; a click does not change them until
        // the row is rebuilt.
        auto *box =
            new SymbolView(selected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 14,
                           selected ? &Ink::text : &Ink::muted, this);
        box->setObjectName(QStringLiteral("bulkCheck"));
        row->addWidget(box, 0, Qt::AlignTop | Qt::AlignLeft);
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        auto *title = new InkLabel(conversation.title, 13, FontWeight::regular, &Ink::text, this);
        title->setElide(Qt::ElideRight);
        column->addWidget(title);
        auto *detailRow = new QHBoxLayout;
        detailRow->setSpacing(6);
        for (qsizetype i = 0; i < details.size(); ++i) {
            auto *detail = new InkLabel(details.at(i), 11, FontWeight::regular, &Ink::muted, this);
            // Only the first detail is elided, and only when others follow it; a lone detail is
            // shown in full.
            if (i == 0 && details.size() > 1)
                detail->setElide(Qt::ElideMiddle);
            detailRow->addWidget(detail);
        }
        detailRow->addStretch(1);
        column->addLayout(detailRow);
        if (failure) {
            auto *error = new InkLabel(*failure, 11, FontWeight::regular, &Ink::accent, this);
            error->setObjectName(QStringLiteral("bulkError-") + conversation.id);
            error->setWordWrap(true);
            column->addWidget(error);
        }
        row->addLayout(column, 1);
        // Labels let mouse events through, so a click anywhere on the row toggles it.
        for (QLabel *label : findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        onLookChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Look &look = Look::shared();
        // A checked row gets a 55 % selected fill. Otherwise a hovered row gets the surface fill,
        // but only when enabled, so rows disabled during a batch or after an account switch show
        // no hover.
        if (isChecked()) {
            QColor fill = look.color(&Ink::selected);
            fill.setAlphaF(0.55f);
            paint::fill(painter, rect(), 6, fill);
        } else if (underMouse() && isEnabled()) {
            QColor fill = look.color(&Ink::surface);
            paint::fill(painter, rect(), 6, fill);
        }
        if (hasFocus())
            paint::strokeInside(painter, rect(), 6, look.color(&Ink::border));
    }
};

// A heading of the archived tab.
InkLabel *sectionHeader(const QString &text, QWidget *parent)
{
    // Smaller than the row titles, with extra top margin to separate sections of the archived tab.
    auto *label = new InkLabel(text, 11.5, FontWeight::semibold, &Ink::muted, parent);
    label->setContentsMargins(8, 10, 8, 4);
    return label;
}

// A one-point rule in the palette's line colour.
class Rule final : public QWidget
{
public:
    explicit Rule(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        // A horizontal rule is one pixel high at any width; a vertical one is fixed at 1 by 16
        // pixels.
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedSize(1, 16);
        onLookChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Look::shared().color(&Ink::line));
    }
};

// The footer's band in the composer colour.
class Band final : public QWidget
{
public:
    explicit Band(QWidget *parent) : QWidget(parent)
    {
        onLookChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Fills the footer in composer ink and draws a one-pixel line along its top edge,
        // separating it from the list.
        QPainter painter(this);
        painter.fillRect(rect(), Look::shared().color(&Ink::composer));
        painter.fillRect(QRect(0, 0, width(), 1), Look::shared().color(&Ink::line));
    }
};

// Whether the conversation is still archived or recently deleted.
bool listedAsArchived(const SessionLists &lists, const QString &id)
{
    // Searches both lists linearly for the id. The archived tab's menus call it at the moment a
    // choice arrives, not when the rows were built.
    const auto has = [&id](const QList<Conversation> &list) {
        return std::any_of(list.begin(), list.end(),
                           [&id](const Conversation &conversation) { return conversation.id == id; });
    };
    return has(lists.archived()) || has(lists.recentlyDeleted());
}
} // namespace

struct BatchSessionRun
{
    // Runs one confirmed batch; the sheet's token stops it before the next
    // conversation once the sheet has gone. `progress` comes made: a lambda
    // written inside the co_await expression would be a temporary of it, and
    // this compiler (GCC 12) destroys such a closure once more than it made
    // it. Its copy of the sheet's guard then gave back a reference it never
    // took, the guard's count was freed while the sheet still pointed at it,
    // and the sheet's destruction wrote into that freed block.
    static QCoro::Task<> run(QPointer<BatchSessionView> view, QPointer<ConversationLibrary> library,
                             QList<Conversation> records, Action action, SavedHost host, QString accountID,
                             std::shared_ptr<CancelToken> token, std::function<void(int)> progress)
    {
        // Each batch gets its own HapticOperation keyed by a fresh UUID, finished below with a
        // kind chosen from the batch's outcome.
        const HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces), true);
        BatchSessionResult result;
        // When the library is gone, result stays default-constructed; it is still classified and
        // passed to finishBatch, which releases the busy state.
        if (library)
            result =
                co_await library->organizeBatch(records, action, host, accountID, std::move(progress), token);
        switch (batchselection::outcome(result)) {
        case batchselection::Outcome::success:
            operation.finish(HapticKind::success);
            break;
        case batchselection::Outcome::attention:
            operation.finish(HapticKind::attention);
            break;
        case batchselection::Outcome::error:
            operation.finish(HapticKind::error);
            break;
        }
        // The view may have been destroyed during the await; the QPointer is null in that case and
        // nothing is reported.
        if (view)
            view->finishBatch(action, records, result);
    }

    static QCoro::Task<> bind(QPointer<BatchSessionView> view, QPointer<ConversationLibrary> library)
    {
        // bind() runs before and after the sync. The first call pins the account from what the
        // workspace already knows; the second tries again once the sync may have set the host or
        // account. bind() returns early once m_accountID is set, so the second call changes
        // nothing if the first succeeded.
        view->bind();
        if (library)
            co_await library->workspace().sync(false);
        if (!view)
            co_return;
        view->bind();
        // Emitted only after the second bind; when the view is destroyed during the sync, the task
        // returns without it.
        emit view->bound();
    }
};

BatchSessionView::BatchSessionView(ConversationLibrary &library, SavedHost host, BatchSessionScope scope,
                                   sessionhandoff::Provider handoff, QWidget *parent)
    : QDialog(parent), m_library(&library), m_lists(library.workspace().sessionLists()),
      m_host(std::move(host)), m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("bulkSessions"));
    setAccessibleName(L("批量管理会话"));
    setWindowTitle(L("批量管理会话"));
    setWindowModality(Qt::WindowModal);
    // The sheet has a fixed size, 600 by 480.
    setFixedSize(600, 480);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QVBoxLayout;
    header->setContentsMargins(18, 16, 18, 12);
    header->setSpacing(12);
    auto *first = new QHBoxLayout;
    first->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new InkLabel(L("批量管理会话"), 15, FontWeight::semibold, &Ink::text, this);
    m_title->setObjectName(QStringLiteral("bulkTitle"));
    titles->addWidget(m_title);
    auto *subtitle = new QHBoxLayout;
    subtitle->setSpacing(6);
    // Scope text and count are set by refresh(). The scope is elided in the middle so both ends of
    // a long path stay visible.
    m_subtitleScope = new InkLabel(QString(), 11, FontWeight::regular, &Ink::muted, this);
    m_subtitleScope->setObjectName(QStringLiteral("bulkScope"));
    m_subtitleScope->setElide(Qt::ElideMiddle);
    auto *dot = new InkLabel(QStringLiteral("·"), 11, FontWeight::regular, &Ink::muted, this);
    m_subtitleCount = new InkLabel(QString(), 11, FontWeight::regular, &Ink::muted, this);
    m_subtitleCount->setObjectName(QStringLiteral("bulkCount"));
    subtitle->addWidget(m_subtitleScope, 0);
    subtitle->addWidget(dot);
    subtitle->addWidget(m_subtitleCount);
    subtitle->addStretch(1);
    titles->addLayout(subtitle);
    first->addLayout(titles, 1);
    first->addSpacing(12);
    m_switcher = new Switcher(this);
    // The tab switcher is kept between 250 and 280 pixels wide beside the titles.
    m_switcher->setMaximumWidth(280);
    m_switcher->setMinimumWidth(250);
    auto *tabs = new QHBoxLayout(m_switcher);
    tabs->setContentsMargins(3, 3, 3, 3);
    tabs->setSpacing(4);
    m_activeTab = new TabButton(QStringLiteral("checklist"), m_switcher);
    m_activeTab->setObjectName(QStringLiteral("batchActiveTab"));
    m_archivedTab = new TabButton(QStringLiteral("archivebox"), m_switcher);
    m_archivedTab->setObjectName(QStringLiteral("sidebarArchive"));
    tabs->addWidget(m_activeTab, 1);
    tabs->addWidget(m_archivedTab, 1);
    first->addWidget(m_switcher, 0, Qt::AlignTop);
    header->addLayout(first);
    // Each tab calls selectTab, which does nothing when the tab is already shown.
    connect(m_activeTab, &QAbstractButton::clicked, this, [this] { selectTab(Tab::active); });
    connect(m_archivedTab, &QAbstractButton::clicked, this, [this] { selectTab(Tab::archived); });

    auto *second = new QHBoxLayout;
    second->setSpacing(12);
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("bulkSearch"));
    m_searchField->setAccessibleName(L("搜索"));
    m_searchField->setClearButtonEnabled(true);
    // SearchBox reparents the field into itself; the search text is shared by both tabs.
    second->addWidget(new SearchBox(m_searchField, this), 1);
    // Its text, visibility and enabled state are all set by refresh().
    m_selectAll = new TextButton(QString(), 12, this);
    m_selectAll->setObjectName(QStringLiteral("bulkSelectAll"));
    second->addWidget(m_selectAll);
    header->addLayout(second);
    column->addLayout(header);
    column->addWidget(new Rule(Qt::Horizontal, this));
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        refresh();
    });
    connect(m_selectAll, &QAbstractButton::clicked, this, &BatchSessionView::toggleAll);

    // List with its empty state over it.
    auto *listHolder = new QWidget(this);
    // As on the archived list, the scroll area and the empty-state view share one grid cell, so
    // the empty view lies over the rows.
    auto *stack = new QGridLayout(listHolder);
    stack->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(listHolder);
    m_scroll->setObjectName(QStringLiteral("bulkList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paint::styleScrollBars(m_scroll);
    // Parentless until setWidget hands it to the scroll area, which then owns it.
    m_rows = new QWidget;
    m_rows->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(8, 6, 8, 6);
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_empty = new EmptyStateView(listHolder);
    stack->addWidget(m_scroll, 0, 0);
    stack->addWidget(m_empty, 0, 0);
    column->addWidget(listHolder, 1);

    // Footer.
    auto *footer = new Band(this);
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(18, 13, 18, 13);
    footerColumn->setSpacing(8);
    m_statusRow = new QWidget(footer);
    auto *status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    // The status row holds the spinner and progress text, shown while a batch runs, and the result
    // text, shown after one.
    m_progressSpinner = new SpinningRing(12, m_statusRow);
    m_progress = new InkLabel(QString(), 11, FontWeight::regular, &Ink::muted, m_statusRow);
    m_progress->setObjectName(QStringLiteral("bulkProgress"));
    m_result = new InkLabel(QString(), 11, FontWeight::regular, &Ink::success, m_statusRow);
    m_result->setObjectName(QStringLiteral("bulkResult"));
    m_result->setWordWrap(true);
    status->addWidget(m_progressSpinner);
    status->addWidget(m_progress);
    status->addWidget(m_result, 1);
    footerColumn->addWidget(m_statusRow);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_count = new InkLabel(QString(), 12, FontWeight::regular, &Ink::muted, footer);
    m_count->setObjectName(QStringLiteral("bulkSelectionCount"));
    buttons->addWidget(m_count);
    buttons->addStretch(1);
    buttons->addSpacing(16);
    m_archive = new KitButton(L("归档"), ButtonRole::secondary, false, false, footer);
    m_archive->setObjectName(QStringLiteral("bulkArchive"));
    m_archive->setAccessibleName(L("归档"));
    m_delete = new KitButton(L("删除"), ButtonRole::destructive, false, false, footer);
    m_delete->setObjectName(QStringLiteral("bulkDelete"));
    m_delete->setAccessibleName(L("删除"));
    // The vertical rule is wrapped in its own widget with 4-pixel margins, so refresh() can hide
    // the divider as one unit.
    m_divider = new QWidget(footer);
    auto *dividerRow = new QHBoxLayout(m_divider);
    dividerRow->setContentsMargins(4, 0, 4, 0);
    dividerRow->addWidget(new Rule(Qt::Vertical, m_divider));
    m_done = new KitButton(L("完成"), ButtonRole::primary, false, false, footer);
    m_done->setObjectName(QStringLiteral("bulkDone"));
    m_done->setAccessibleName(L("完成"));
    buttons->addWidget(m_archive);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_divider);
    buttons->addWidget(m_done);
    footerColumn->addLayout(buttons);
    column->addWidget(footer);
    // Archive and delete share the same path through request(); only the action differs.
    connect(m_archive, &QAbstractButton::clicked, this, [this] { request(Action::archive); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { request(Action::deleteSession); });
    // A click on "完成" during a batch is ignored, as are Escape and the window's close through
    // done().
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            reject();
    });

    // Both serve only the archived tab: the confirmation handles restore, recover and menu
    // choices, and the actions menu fills each row's menu.
    m_libraryConfirmation = new LibraryConfirmationView(library, m_host, this);
    m_actions = new SessionActionsMenu(library.workspace(), std::move(handoff), this);

    // Every one of these signals triggers a full refresh(), including pruning and a rebuild of
    // every row.
    for (auto signal : {&SessionLists::sessionsChanged, &SessionLists::archivedChanged,
                        &SessionLists::recentlyDeletedChanged, &SessionLists::runningChanged,
                        &SessionLists::removedProjectsChanged})
        connect(&m_lists, signal, this, &BatchSessionView::refresh);
    connect(&library.state(), &LibraryState::settingsChanged, this, &BatchSessionView::refresh);
    for (auto signal : {&Workspace::bookChanged, &Workspace::infoChanged, &Workspace::loadErrorChanged,
                        &Workspace::syncDateChanged})
        connect(&library.workspace(), signal, this, &BatchSessionView::refresh);
    onLookChanged(this, [this] {
        update();
        refresh();
    });
    // The first refresh runs before any show. m_accountID is still empty, so the sheet is not
    // current and its rows are disabled.
    refresh();
}

BatchSessionView::~BatchSessionView()
{
    // Cancels the token only. The running task holds its own copy of the shared token, so the
    // cancellation still reaches it after this object is gone.
    stopBatch();
}

void BatchSessionView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Called on every show, so the sheet follows its holder again each time it reappears.
    KitSheet::followHolder(this, m_holder);
    // The bool m_opened makes the binding run on the first show only.
    if (m_opened)
        return;
    m_opened = true;
    BatchSessionRun::bind(QPointer(this), m_library);
}

void BatchSessionView::hideEvent(QHideEvent *event)
{
    // The sheet was taken away although it refuses to close while busy: a
    // running batch stops before its next conversation. A hide the window
    // system sends (the window, or the one that holds the sheet, was
    // minimised) is not a close: the batch goes on and the sheet shows its
    // result when the window comes back.
    if (!event->spontaneous())
        stopBatch();
    QDialog::hideEvent(event);
}

void BatchSessionView::done(int result)
{
    // Escape, the window's close and a reject all end here; like "完成"
    // they wait for the batch, which would otherwise stop with the rest
    // undone on a sheet nobody sees.
    if (m_busy)
        return;
    QDialog::done(result);
}

bool BatchSessionView::event(QEvent *event)
{
    // A quit notice cancels a running batch; the event is then handled as usual.
    if (event->type() == quitnotice::type())
        stopBatch();
    return QDialog::event(event);
}

bool BatchSessionView::eventFilter(QObject *watched, QEvent *event)
{
    // Held in another dialog, the sheet hears the quit through it.
    if (watched == m_holder && event->type() == quitnotice::type())
        stopBatch();
    // Held in another dialog, the sheet is closed with it: its Escape and
    // its close wait for the batch too.
    if (watched == m_holder && m_busy && KitSheet::refusesDismissal(event))
        return true;
    // Other events of the holder, and all events once no batch runs, go to the normal filter.
    return QDialog::eventFilter(watched, event);
}

void BatchSessionView::paintEvent(QPaintEvent *)
{
    // Fills the sheet with paper ink; the list viewport and rows do not fill their own
    // backgrounds, so it shows behind them.
    QPainter(this).fillRect(rect(), Look::shared().color(&Ink::paper));
}

void BatchSessionView::stopBatch()
{
    // Only cancels. m_busy stays true until the task calls finishBatch, so the controls stay
    // disabled until the batch reports back. Without a batch, m_operation is empty and nothing
    // happens.
    if (m_operation)
        m_operation->cancel();
}

void BatchSessionView::bind()
{
    // The account is pinned once. After that the sheet keeps its account, and a later switch only
    // makes contextIsCurrent false.
    if (m_accountID)
        return;
    const auto selected = selectedHost();
    // The account is taken only when the workspace's selected host has this sheet's contextID;
    // otherwise m_accountID stays empty and the sheet is not current.
    if (selected && selected->contextID() == m_host.contextID()) {
        if (const auto account = currentAccount())
            m_accountID = account->id;
    }
    // Refreshes whether or not an account was found, so the empty state can change from waiting to
    // its final form.
    refresh();
}

std::optional<SavedHost> BatchSessionView::selectedHost() const
{
    // An empty QPointer gives no host instead of reaching into a destroyed library.
    return m_library ? m_library->workspace().selected() : std::nullopt;
}

std::optional<Account> BatchSessionView::currentAccount() const
{
    return m_library ? m_library->workspace().account() : std::nullopt;
}

bool BatchSessionView::contextIsCurrent() const
{
    if (!m_accountID)
        return false;
    const auto selected = selectedHost();
    const auto account = currentAccount();
    // All three must hold: a pinned account, the same host context, and the same account id. For
    // example, after binding to account A, a switch to account B makes this false; rows are
    // disabled, actions refuse and rebuildRows shows the stale notice.
    return selected && selected->contextID() == m_host.contextID() && account && account->id == *m_accountID;
}

QList<Conversation> BatchSessionView::candidates() const
{
    // The base comes from the scope, the library's projects and the session list. It is then
    // narrowed with the records of the last failures, the pinned account and the ids that
    // succeeded in earlier batches (m_completed).
    const QList<Conversation> base = batchselection::baseFor(
        m_scope, m_library ? m_library->projects() : QList<ProjectGroup>(), m_lists.sessions());
    return batchselection::candidates(base, m_failedRecords, m_accountID, m_scope, m_completed);
}

QList<Conversation> BatchSessionView::visible() const
{
    // The candidates filtered by the search text; these are the rows of the active tab.
    return batchselection::visible(candidates(), m_search);
}

QList<Conversation> BatchSessionView::matchingArchived() const
{
    // The archived tab filters both of its lists with the same search text as the active tab.
    return batchselection::visible(m_lists.archived(), m_search);
}

QList<Conversation> BatchSessionView::matchingDeleted() const
{
    return batchselection::visible(m_lists.recentlyDeleted(), m_search);
}

QList<Conversation> BatchSessionView::chosen() const
{
    // Works from all candidates, not just the visible rows, so selected rows hidden by the search
    // are still acted on.
    return batchselection::chosen(candidates(), m_selected);
}

bool BatchSessionView::allVisibleSelected() const
{
    return batchselection::allVisibleSelected(visible(), m_selected);
}

void BatchSessionView::selectTab(Tab tab)
{
    // Switching tabs keeps the selection and the search text; only the rows and labels change.
    if (m_tab == tab)
        return;
    m_tab = tab;
    refresh();
}

void BatchSessionView::toggle(const QString &id)
{
    // Ignored while a batch runs or once the account or host has changed.
    if (m_busy || !contextIsCurrent())
        return;
    // QSet::remove returns false for an id that was not selected, which then gets inserted. For
    // example, toggling "a" on {a, b} gives {b}, and toggling it again gives {a, b}.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    Haptics::play(HapticKind::selection);
    refresh();
}

void BatchSessionView::toggleAll()
{
    const QList<Conversation> rows = visible();
    // Works on the visible rows only and does nothing when the search leaves none.
    if (m_busy || !contextIsCurrent() || rows.isEmpty())
        return;
    m_selected = batchselection::toggledAll(rows, m_selected);
    Haptics::play(HapticKind::selection);
    refresh();
}

void BatchSessionView::request(Action action)
{
    // The records are fixed here, so changes to the selection while the confirmation is open do
    // not change what it covers.
    const QList<Conversation> records = chosen();
    if (m_busy || !contextIsCurrent() || records.isEmpty())
        return;
    m_confirmationRecords = records;
    m_confirmation = action;
    showConfirmation();
}

void BatchSessionView::showConfirmation()
{
    // An open confirmation is replaced: the old sheet is hidden and deleted later, and the new one
    // takes its place in m_confirmDialog.
    if (m_confirmDialog) {
        m_confirmDialog->hide();
        m_confirmDialog->deleteLater();
    }
    if (!m_confirmation)
        return;
    const Action action = *m_confirmation;
    // Title, message, button text and the destructive flag come from the action and the number of
    // records. For example, deleting 3 records gives texts for 3 and a destructive button.
    const auto texts = batchselection::confirmation(action, int(m_confirmationRecords.size()));
    auto *sheet = new KitSheet(texts.title, std::nullopt, std::nullopt, 440, false, this);
    sheet->setObjectName(QStringLiteral("bulkConfirmDialog"));
    auto *message = new InkLabel(texts.message, 13, FontWeight::regular, &Ink::muted, sheet);
    message->setObjectName(QStringLiteral("bulkConfirmMessage"));
    message->setWordWrap(true);
    sheet->fields()->addWidget(message);
    auto *cancel = new KitButton(L("取消"), ButtonRole::secondary, false, false, sheet);
    cancel->setObjectName(QStringLiteral("bulkConfirmCancel"));
    cancel->setAccessibleName(L("取消"));
    auto *confirm =
        new KitButton(texts.confirm, texts.destructive ? ButtonRole::destructive : ButtonRole::primary, false,
                      false, sheet);
    confirm->setObjectName(QStringLiteral("bulkConfirmAction"));
    confirm->setAccessibleName(texts.confirm);
    sheet->addAction(cancel);
    sheet->addAction(confirm);
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, sheet, &QDialog::accept);
    // Closing the alert in any way ends the confirmation.
    connect(sheet, &QDialog::finished, this, [this, sheet, action](int code) {
        // A sheet replaced by a newer one no longer matches m_confirmDialog, so its finish does
        // nothing.
        if (m_confirmDialog != sheet)
            return;
        m_confirmDialog = nullptr;
        sheet->deleteLater();
        // start() runs before the reset because it reads m_confirmationRecords and re-checks the
        // account. Cancelling leaves m_confirmationRecords in place until the next request
        // replaces it.
        if (code == QDialog::Accepted)
            start(action);
        m_confirmation.reset();
    });
    m_confirmDialog = sheet;
    // Focus starts on the cancel button rather than on the action.
    cancel->setFocus();
    // open() shows the sheet modally without blocking; the answer arrives through finished.
    sheet->open();
}

void BatchSessionView::start(Action action)
{
    // Every condition is checked again: the account or host may have changed while the
    // confirmation was open, and without a pinned account there is no id to pass to the library.
    if (m_busy || !contextIsCurrent() || !m_accountID || m_confirmationRecords.isEmpty())
        return;
    const QList<Conversation> records = m_confirmationRecords;
    m_confirmationRecords.clear();
    m_confirmation.reset();
    // Busy from here on. The summary is cleared and progress reset, so the refresh below shows a
    // spinner at 0 of m_total.
    m_busy = true;
    m_summary.reset();
    m_processed = 0;
    m_total = int(records.size());
    // A fresh token for each batch; stopBatch cancels it, and finishBatch drops it.
    m_operation = CancelToken::make();
    refresh();
    const QPointer<BatchSessionView> self(this);
    // Each report stores the count and refreshes, so the progress text and row states follow the
    // batch. A destroyed view leaves the QPointer null and the report is dropped.
    std::function<void(int)> progress = [self](int handled) {
        if (self) {
            self->m_processed = handled;
            self->refresh();
        }
    };
    // The task gets its own copies of the records, host, account id and token, so it does not
    // depend on the sheet's later state.
    BatchSessionRun::run(self, m_library, records, action, m_host, *m_accountID, m_operation,
                         std::move(progress));
}

void BatchSessionView::finishBatch(Action action, const QList<Conversation> &records,
                                   const BatchSessionResult &result)
{
    // Succeeded ids are moved from the selection into m_completed. The failures and the failed
    // records replace those of any earlier batch, giving failed rows their messages.
    m_completed.unite(result.succeeded);
    m_selected.subtract(result.succeeded);
    m_failures = result.failures;
    m_failedRecords = batchselection::failedRecords(records, result);
    // Busy ends before the pruning and refresh, so the controls come back enabled in this same
    // refresh.
    m_busy = false;
    // Selected ids that are no longer candidates after the batch are dropped. pruneOnChange skips
    // pruning while busy, so it is done here.
    m_selected = batchselection::pruned(m_selected, candidates());
    // The result text turns red in refresh() when any failure remains, and green otherwise.
    m_summary = batchselection::summary(action, result);
    m_operation.reset();
    refresh();
    emit batchFinished();
}

void BatchSessionView::restore(const Conversation &conversation)
{
    m_libraryConfirmation->choose(std::nullopt);
    // A conversation with recoverUntil set is recently deleted and gets recover; any other gets
    // restore. Clearing the choice first means the confirmation always receives a new choice.
    m_libraryConfirmation->choose(LibraryChoice{conversation.recoverUntil ? Action::recover : Action::restore,
                                                conversation.id, conversation.title});
}

void BatchSessionView::pruneOnChange()
{
    // m_candidateIDs is empty before the first refresh, so nothing is pruned on first display. Ids
    // are compared in order, so a reordering also prunes.
    QStringList ids;
    for (const Conversation &conversation : candidates())
        ids.append(conversation.id);
    // Not on first display, and never while a batch runs.
    if (m_candidateIDs && *m_candidateIDs != ids && !m_busy)
        m_selected = batchselection::pruned(m_selected, candidates());
    // Recorded even while busy, so a change during a batch is not pruned later; finishBatch prunes
    // at its end instead.
    m_candidateIDs = ids;
}

void BatchSessionView::refresh()
{
    // Pruning comes first, so the counts and buttons below use the pruned selection.
    pruneOnChange();
    const bool active = m_tab == Tab::active;
    const QList<Conversation> all = candidates();
    const QList<Conversation> rows = batchselection::visible(all, m_search);
    const QList<Conversation> archived = matchingArchived();
    const QList<Conversation> deleted = matchingDeleted();
    // The tab totals count both full lists, while archived and deleted below are filtered by the
    // search.
    const int archivedTotal = int(m_lists.archived().size() + m_lists.recentlyDeleted().size());
    const bool current = contextIsCurrent();

    m_subtitleScope->setFullText(batchsheet::subtitleScope(m_tab, m_scope.title));
    m_subtitleCount->setFullText(batchsheet::subtitleCount(m_tab, int(all.size()), archivedTotal));
    m_activeTab->setText(batchsheet::tabTitle(Tab::active, int(all.size()), archivedTotal));
    m_activeTab->setAccessibleName(m_activeTab->text());
    m_activeTab->setChecked(active);
    m_archivedTab->setText(batchsheet::tabTitle(Tab::archived, int(all.size()), archivedTotal));
    m_archivedTab->setAccessibleName(m_archivedTab->text());
    m_archivedTab->setChecked(!active);
    m_searchField->setPlaceholderText(batchsheet::searchPlaceholder(m_tab));
    const bool allSelected = batchselection::allVisibleSelected(rows, m_selected);
    m_selectAll->setText(batchsheet::selectAllTitle(allSelected));
    m_selectAll->setAccessibleName(m_selectAll->text());
    m_selectAll->setVisible(active);
    // Select-all is shown only on the active tab and enabled only when idle, current and with
    // visible rows.
    m_selectAll->setEnabled(!m_busy && current && !rows.isEmpty());
    // The button's text changes between titles, so its size hint is given to the layout again.
    m_selectAll->updateGeometry();

    rebuildRows();

    // batchsheet picks among no empty state, a spinner and a message, from the tab, search,
    // binding, currency, counts and the workspace's sync error.
    const auto empty = batchsheet::emptyState(m_tab, m_search, m_accountID.has_value(), current,
                                              int(rows.size()), int(archived.size()), int(deleted.size()),
                                              m_library ? m_library->workspace().syncError() : std::nullopt);
    switch (empty.kind) {
    case batchsheet::EmptyState::Kind::none:
        m_empty->hide();
        break;
    case batchsheet::EmptyState::Kind::spinner:
        m_empty->showSpinner();
        break;
    case batchsheet::EmptyState::Kind::message:
        m_empty->show(empty.symbol, empty.title, empty.description);
        break;
    }

    // Footer.
    m_statusRow->setVisible(active && (m_busy || m_summary));
    m_progressSpinner->setVisible(m_busy);
    m_progress->setVisible(m_busy);
    m_progress->setFullText(batchsheet::progress(m_processed, m_total));
    // The result stays hidden while busy; start() has already cleared the summary by then.
    m_result->setVisible(!m_busy && m_summary);
    m_result->setFullText(m_summary.value_or(QString()));
    m_result->setColor(m_failures.isEmpty() ? &Ink::success : &Ink::danger);
    const QList<Conversation> picked = batchselection::chosen(all, m_selected);
    // The active tab counts every selected id, including ones hidden by the search; the archived
    // tab counts the recoverable conversations that match the search.
    m_count->setFullText(active ? batchsheet::selectionCount(int(m_selected.size()))
                                : batchsheet::recoverableCount(int(archived.size() + deleted.size())));
    m_archive->setVisible(active);
    // Whether delete appears depends on the current account and on the picked conversations, as
    // batchsheet::showsDelete decides.
    m_delete->setVisible(active && batchsheet::showsDelete(currentAccount(), picked));
    m_divider->setVisible(active);
    // Both actions need an idle sheet, a current context and at least one picked conversation.
    const bool canAct = !m_busy && current && !picked.isEmpty();
    m_archive->setEnabled(canAct);
    m_delete->setEnabled(canAct);
    m_done->setEnabled(!m_busy);
}

void BatchSessionView::rebuildRows()
{
    // Keep the row that has focus focused across the rebuild.
    QString focused;
    // The focused widget's object name is kept, and it is looked up again after the rebuild. Rows
    // are named after their conversation id, so a surviving row gets its focus back.
    if (QWidget *focus = m_rows->focusWidget(); focus && m_rows->isAncestorOf(focus))
        focused = focus->objectName();
    // Clears the layout as the archived list does: widgets are hidden at once and deleted later,
    // and items, including the stretch, are deleted.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool current = contextIsCurrent();
    if (m_tab == Tab::active) {
        const QSet<QString> running = m_lists.running();
        for (const Conversation &conversation : visible()) {
            // Only ids listed in m_failures get a failure line, taken from the last batch.
            const auto failure = m_failures.contains(conversation.id)
                                     ? std::optional(m_failures.value(conversation.id))
                                     : std::nullopt;
            auto *row =
                new SelectionRow(conversation, m_selected.contains(conversation.id),
                                 batchsheet::rowDetails(conversation, m_scope.projectID.has_value(),
                                                        running.contains(conversation.id), m_failures),
                                 failure, m_rows);
            // Disabled rows take no clicks, so the selection cannot change during a batch or after
            // an account switch.
            row->setEnabled(!m_busy && current);
            const QString id = conversation.id;
            // The id is captured by value, so the slot does not depend on the row's conversation
            // after the rebuild.
            connect(row, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
            m_rowsLayout->addWidget(row);
        }
        // The notice appears only when an account was pinned but is no longer current; a sheet
        // still waiting to bind shows none.
        if (m_accountID && !current) {
            auto *line = new InkLabel(L("账号已切换，请关闭后重新选择会话。"), 12, FontWeight::regular,
                                      &Ink::danger, m_rows);
            line->setObjectName(QStringLiteral("bulkStale"));
            line->setWordWrap(true);
            line->setContentsMargins(8, 10, 8, 10);
            m_rowsLayout->addWidget(line);
        }
    } else {
        // An empty list adds nothing, not even its header.
        auto addSection = [this](const QString &header, const QList<Conversation> &list) {
            if (list.isEmpty())
                return;
            m_rowsLayout->addWidget(sectionHeader(header, m_rows));
            for (const Conversation &conversation : list) {
                auto *row = new QWidget(m_rows);
                row->setObjectName(QStringLiteral("archived-") + conversation.id);
                row->setContextMenuPolicy(Qt::CustomContextMenu);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(8, 4, 8, 4);
                line->setSpacing(10);
                auto *labels = new QVBoxLayout;
                labels->setSpacing(3);
                auto *title = new InkLabel(conversation.title, 13.5, FontWeight::medium, &Ink::text, row);
                title->setElide(Qt::ElideRight);
                labels->addWidget(title);
                auto *details = new QHBoxLayout;
                details->setSpacing(6);
                auto *project =
                    new InkLabel(conversation.project(), 11.5, FontWeight::regular, &Ink::muted, row);
                project->setElide(Qt::ElideMiddle);
                details->addWidget(project, 1);
                // Only conversations with a recoverUntil time get the accent line, formatted by
                // shortTime.
                if (conversation.recoverUntil) {
                    auto *until = new InkLabel(L("可恢复至 ") + shortTime(conversation.recoverUntil), 11.5,
                                               FontWeight::regular, &Ink::accent, row);
                    until->setObjectName(QStringLiteral("recoverUntil-") + conversation.id);
                    details->addWidget(until);
                }
                labels->addLayout(details);
                line->addLayout(labels, 1);
                auto *restore = new KitButton(L("恢复会话"), ButtonRole::secondary, true, false, row);
                restore->setObjectName(QStringLiteral("restore-") + conversation.id);
                restore->setAccessibleName(L("恢复会话"));
                line->addWidget(restore);
                auto *more = new popupmenus::MenuButton(row);
                more->setObjectName(QStringLiteral("archivedOptions-") + conversation.id);
                more->setAccessibleName(L("归档会话选项"));
                setPlainToolTip(more, L("归档会话选项"));
                more->setIcon(
                    Symbols::icon(QStringLiteral("ellipsis.circle"), Look::shared().color(&Ink::muted), 16));
                more->setAutoRaise(true);
                line->addWidget(more);
                const Conversation copy = conversation;
                // A menu may be answered after the lists have changed: a
                // conversation that left both meanwhile is not acted on.
                auto choose = [this, id = conversation.id](LibraryChoice choice) {
                    if (!listedAsArchived(m_lists, id))
                        return;
                    m_libraryConfirmation->choose(std::nullopt);
                    m_libraryConfirmation->choose(choice);
                };
                // The sheet's, not the row's, made as it opens from the
                // row's button or a right click: every sync builds the rows
                // again, and may do so while it is open.
                const auto rowMenu = [this, copy, choose] {
                    auto *menu = new QMenu(this);
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->setObjectName(QStringLiteral("archivedRowMenu"));
                    m_actions->fill(menu, copy, true, choose);
                    return menu;
                };
                popupmenus::attach(more, rowMenu);
                connect(row, &QWidget::customContextMenuRequested, this,
                        [row, rowMenu](QPoint at) { rowMenu()->popup(row->mapToGlobal(at)); });
                // this-> is needed because the local button named restore hides the member
                // function restore.
                connect(restore, &QAbstractButton::clicked, this, [this, copy] { this->restore(copy); });
                m_rowsLayout->addWidget(row);
            }
        };
        // The recently deleted section comes before the archived one.
        addSection(L("最近删除 · 30 天内可恢复"), matchingDeleted());
        addSection(L("已归档"), matchingArchived());
    }
    // The stretch keeps the rows at the top of the viewport.
    m_rowsLayout->addStretch(1);
    // Nothing is focused when no row of that name exists after the rebuild.
    if (!focused.isEmpty())
        if (auto *again = m_rows->findChild<QWidget *>(focused))
            again->setFocus();
}
