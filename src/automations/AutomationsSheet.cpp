/*
 * Builds and drives the automations screen of one host. The constructor lays out a list page as
 * the first page of a stacked layout: a bar with Done, New and search; error, empty and no-results
 * states; the rows; and the experimental-CLI switch with its notes. Every change of
 * AutomationListModel runs apply, which sets those states and calls rebuildRows. Opening a task
 * pushes an AutomationDetailView onto the stack and closeDetail pops it, while New opens an
 * AutomationEditorSheet as a child. m_detail and m_editor are QPointers, so each is null once its
 * widget is gone, and the model polls only between showEvent and hideEvent.
 */
#include "automations/AutomationsSheet.h"

#include "automations/AutomationDetailView.h"
#include "automations/AutomationEditorSheet.h"
#include "automations/AutomationsPage.h"
#include "automations/core/AutomationScreenRules.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fields.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/KitSwitch.h"
#include "ui-kit/PlainLabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// One automation: a button that opens its detail, and its switch.
QWidget *automationRow(const ScheduledTask &task, const QList<Account> &accounts, bool toggling,
                       std::function<void()> open, std::function<void(bool)> toggle, QWidget *parent)
{
    // Builds one row. The labels sit in a layout inside the row button, so the whole text block is
    // one click target, and the switch stands beside the button, outside it.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(12);
    auto *button = new KitRowButton(QString(), row);
    // Object names carry the task id, so each task's button and switch have names of their own;
    // rebuildRows looks the focused one up by this name after a rebuild.
    button->setObjectName(QStringLiteral("automationRow-") + task.id);
    const QString caption = automationlist::caption(task, accounts);
    const QString detail = task.detailLine();
    button->setAccessibleName(task.title);
    // Screen readers get the title as the name, and the caption and detail line, one per line, as
    // the description.
    button->setAccessibleDescription(caption + QStringLiteral("\n") + detail);
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(12, 8, 0, 8);
    column->setSpacing(3);
    auto *title = new InkLabel(task.title, 14, FontWeight::medium, &Ink::text, button);
    title->setWordWrap(true);
    // The labels ignore the mouse so presses reach the button under them.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title);
    // A task with an empty caption gets no caption label; its column then holds only the title and
    // the detail line.
    if (!caption.isEmpty()) {
        auto *captionLabel = new InkLabel(caption, 11, FontWeight::regular, &Ink::muted, button);
        captionLabel->setElide(Qt::ElideRight);
        captionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(captionLabel);
    }
    // The detail line uses text ink instead of muted ink when pauseText() yields a value.
    auto *line =
        new InkLabel(detail, 11, FontWeight::regular, task.pauseText() ? &Ink::text : &Ink::muted, button);
    line->setWordWrap(true);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(line);
    // The button's minimum height follows the labels' layout, so the button is at least as tall as
    // its stacked labels ask for.
    button->setMinimumHeight(column->sizeHint().height());
    // The row is the connection's context, so the connection ends when the row is deleted.
    QObject::connect(button, &QAbstractButton::clicked, row, [open] { open(); });
    layout->addWidget(button, 1);
    auto *toggle_ = new KitSwitch(QString(), row);
    toggle_->setObjectName(QStringLiteral("automationToggle-") + task.id);
    toggle_->setAccessibleName(automationlist::toggleAccessibleName(task));
    setPlainToolTip(toggle_, L("启用"));
    toggle_->setChecked(task.enabled);
    // While a toggle of this task is in flight the switch is disabled, so no second request for it
    // can start from this row.
    toggle_->setEnabled(!toggling);
    // Connected after setChecked, so setting the current state sends nothing to the model; only a
    // later change by the person is forwarded.
    QObject::connect(toggle_, &QCheckBox::toggled, row, [toggle](bool on) { toggle(on); });
    layout->addWidget(toggle_, 0, Qt::AlignVCenter);
    return row;
}

QLabel *listHeader(const QString &text, QWidget *parent)
{
    auto *label = new InkLabel(text, 12, FontWeight::semibold, &Ink::muted, parent);
    label->setContentsMargins(4, 6, 0, 2);
    return label;
}
} // namespace

// The sheet owns the list model, which keeps the host. The Workspace and ConversationLibrary
// references are passed on to the detail and editor screens it opens.
AutomationsSheet::AutomationsSheet(Workspace &workspace, ConversationLibrary &library, SavedHost host,
                                   std::function<void()> close, QWidget *parent)
    : KitPage(parent), m_workspace(workspace), m_library(library), m_close(std::move(close))
{
    setObjectName(QStringLiteral("automationsSheet"));
    setAccessibleName(L("定时任务"));
    setMinimumSize(620, 520);
    resize(720, 600);
    // Feedback of the sheet's operations plays while it is on screen.
    hapticScope(this, QStringLiteral("automations"));
    m_model = new AutomationListModel(m_workspace, std::move(host), this);
    // The stack shows the list page, or one detail view that openDetail pushes on top of it.
    m_stack = new QStackedLayout(this);

    m_listPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(m_listPage);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(18, 14, 18, 10);
    barColumn->setSpacing(10);
    auto *top = new QHBoxLayout;
    auto *done = new KitButton(L("完成"), ButtonRole::secondary, true, false, bar);
    done->setObjectName(QStringLiteral("automationsDone"));
    done->setAccessibleName(L("完成"));
    top->addWidget(done);
    auto *title = new InkLabel(L("定时任务"), 17, FontWeight::semibold, &Ink::text, bar);
    title->setAlignment(Qt::AlignCenter);
    top->addWidget(title, 1);
    auto *add = new KitButton(QStringLiteral("+ ") + L("新建"), ButtonRole::primary, true, false, bar);
    add->setObjectName(QStringLiteral("automationsNew"));
    add->setAccessibleName(L("新建"));
    top->addWidget(add);
    barColumn->addLayout(top);
    // Typing here filters the list through AutomationListModel::setSearch, which is connected
    // below.
    m_search = new TextRoleField(L("搜索定时任务"), QString(), false, QStringLiteral("automationsSearch"));
    m_search->setObjectName(QStringLiteral("automationsSearch"));
    m_search->setAccessibleName(L("搜索定时任务"));
    barColumn->addWidget(m_search);
    column->addWidget(bar);

    const AutomationsScrolledPage scrolled = automationsScrolledPage(m_listPage, 12);
    QScrollArea *scroll = scrolled.scroll;
    QWidget *page = scrolled.page;
    QVBoxLayout *pageColumn = scrolled.column;
    // apply fills this label from the model's error and hides it when there is none.
    m_error = new InkLabel(QString(), 12, FontWeight::regular, &Ink::danger, page);
    m_error->setObjectName(QStringLiteral("automationsError"));
    m_error->setWordWrap(true);
    pageColumn->addWidget(m_error);

    // Empty state, shown by apply only when the overlay rules choose it; its button opens the same
    // editor as New.
    m_empty = new QWidget(page);
    m_empty->setObjectName(QStringLiteral("automationsEmpty"));
    {
        auto *emptyColumn = new QVBoxLayout(m_empty);
        emptyColumn->setContentsMargins(24, 36, 24, 24);
        emptyColumn->setSpacing(10);
        auto *clock = new InkLabel(QStringLiteral("◷"), 34, FontWeight::light, &Ink::muted, m_empty);
        clock->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(clock);
        auto *heading = new InkLabel(L("还没有定时任务"), 16, FontWeight::semibold, &Ink::text, m_empty);
        heading->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(heading);
        auto *description =
            new InkLabel(L("让 AI 按时做事：比如每天早上看看仓库昨天的改动，或每个工作日跑一遍测试。"), 13,
                         FontWeight::regular, &Ink::muted, m_empty);
        description->setAlignment(Qt::AlignCenter);
        description->setWordWrap(true);
        emptyColumn->addWidget(description);
        auto *emptyNew = new KitButton(L("新建定时任务"), ButtonRole::primary, false, false, m_empty);
        emptyNew->setObjectName(QStringLiteral("automationsEmptyNew"));
        emptyNew->setAccessibleName(L("新建定时任务"));
        emptyColumn->addWidget(emptyNew, 0, Qt::AlignCenter);
        connect(emptyNew, &QAbstractButton::clicked, this, &AutomationsSheet::openEditor);
    }
    pageColumn->addWidget(m_empty);
    // apply sets the text of this no-results message for the current search and decides its
    // visibility.
    m_noResults = new InkLabel(QString(), 13, FontWeight::regular, &Ink::muted, page);
    m_noResults->setObjectName(QStringLiteral("automationsNoResults"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setContentsMargins(0, 24, 0, 24);
    pageColumn->addWidget(m_noResults);

    // rebuildRows empties this container and refills it with the enabled and paused sections.
    m_rows = new QWidget(page);
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(12);
    pageColumn->addWidget(m_rows);

    auto *settings = new QWidget(page);
    auto *settingsColumn = new QVBoxLayout(settings);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    settingsColumn->setSpacing(6);
    m_experimental = new KitSwitch(L("显示实验性 CLI"), settings);
    m_experimental->setObjectName(QStringLiteral("automationsExperimental"));
    m_experimental->setAccessibleName(L("显示实验性 CLI"));
    // The switch reads and writes the static experimental setting of AutomationListModel, not a
    // setting of this sheet's model instance.
    m_experimental->setChecked(AutomationListModel::experimental());
    settingsColumn->addWidget(new KitCard(m_experimental));
    auto *terms = new InkLabel(
        L("Antigravity、Cursor、Copilot 和 Grok 的无人值守使用条款还没核对完，打开后才能选它们。"), 11,
        FontWeight::regular, &Ink::muted, settings);
    terms->setWordWrap(true);
    settingsColumn->addWidget(terms);
    auto *local = new InkLabel(L("定时任务只在主机开机、联网且未睡眠时运行，任务也只保存在主机上。"), 11,
                               FontWeight::regular, &Ink::muted, settings);
    local->setObjectName(QStringLiteral("automationsLocalNote"));
    local->setWordWrap(true);
    settingsColumn->addWidget(local);
    pageColumn->addWidget(settings);
    // The stretch keeps the rows and notes at the top when the list is shorter than the view.
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
    m_stack->addWidget(m_listPage);

    auto *refresh = new QAction(L("刷新"), this);
    refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // In this context the shortcut fires only while focus is inside the sheet. It reloads the open
    // detail if there is one, and the list otherwise.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, [this] {
        if (m_detail)
            m_detail->model().load();
        else
            m_model->load();
    });

    connect(done, &QAbstractButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    connect(add, &QAbstractButton::clicked, this, &AutomationsSheet::openEditor);
    connect(m_search, &QLineEdit::textChanged, m_model, &AutomationListModel::setSearch);
    connect(m_experimental, &QCheckBox::toggled, this,
            [](bool on) { AutomationListModel::setExperimental(on); });
    // Every model change reruns apply. The direct call fills the screen from the model's starting
    // state before any change arrives.
    connect(m_model, &AutomationListModel::changed, this, &AutomationsSheet::apply);
    apply();
}

AutomationsSheet::~AutomationsSheet() = default;

void AutomationsSheet::showEvent(QShowEvent *event)
{
    // Polling starts on each show and stops in hideEvent, so a hidden sheet sends no reloads.
    // Focus goes to the search field only while the list, not a detail, is showing.
    KitPage::showEvent(event);
    m_model->startPolling();
    if (!m_detail)
        m_search->setFocus();
}

void AutomationsSheet::hideEvent(QHideEvent *event)
{
    KitPage::hideEvent(event);
    m_model->stopPolling();
}

void AutomationsSheet::apply()
{
    // The overlay rules choose the empty state, the no-results message or neither from the loaded
    // flag, tasks, error and search text.
    m_error->setText(m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    const auto overlay =
        automationlist::overlay(m_model->loaded(), m_model->tasks(), m_model->error(), m_model->search());
    m_empty->setVisible(overlay == automationlist::Overlay::empty);
    m_noResults->setText(L("没有找到“{0}”的结果", m_model->search()));
    m_noResults->setVisible(overlay == automationlist::Overlay::noResults);
    rebuildRows();
}

void AutomationsSheet::rebuildRows()
{
    // The rows are built from the model's filtered tasks, together with its accounts, which the
    // captions need.
    const QList<ScheduledTask> shown = m_model->shown();
    const QList<Account> accounts = m_model->accounts();
    // Rebuilt only when something shown changed, so the reload every 5
    // seconds leaves the keyboard on the row it was on.
    QString signature;
    // Each task adds its id, title, caption and detail line, then '1' or '0' for enabled and 't'
    // or '-' for a toggle in flight. Fields are split by a unit separator and each task ends with
    // a record separator, so an enabled task that is not being toggled ends in '1-'. A change in
    // any field, or in the order of tasks, triggers a rebuild.
    for (const ScheduledTask &task : shown)
        signature += task.id + u'\x1f' + task.title + u'\x1f' + automationlist::caption(task, accounts) +
                     u'\x1f' + task.detailLine() + u'\x1f' + (task.enabled ? u'1' : u'0') +
                     (m_model->toggling().contains(task.id) ? u't' : u'-') + u'\x1e';
    if (signature == m_shownRows)
        return;
    m_shownRows = signature;
    // Only a focused widget inside the rows counts. Its object name, such as automationToggle-
    // followed by the task id, is looked up again after the rebuild.
    QWidget *focused = m_rows->focusWidget();
    const QString focusName = focused && m_rows->isAncestorOf(focused) ? focused->objectName() : QString();
    // Each old section is taken out of the layout and hidden at once. deleteLater leaves
    // destruction to the event loop, so a row whose own signal led here is not destroyed while its
    // handler runs.
    while (QLayoutItem *item = m_rowsColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QList<ScheduledTask> enabled;
    QList<ScheduledTask> paused;
    for (const ScheduledTask &task : shown)
        (task.enabled ? enabled : paused).append(task);
    // Adds one card of rows for a group and skips an empty group. A header is drawn only when one
    // is given, which here means only the paused group; enabled tasks come first, in the model's
    // order.
    const auto section = [&](const QList<ScheduledTask> &tasks, const std::optional<QString> &header) {
        if (tasks.isEmpty())
            return;
        auto *box = new QWidget(m_rows);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(4);
        if (header) {
            auto *label = listHeader(*header, box);
            label->setObjectName(QStringLiteral("automationsPausedHeader"));
            boxColumn->addWidget(label);
        }
        auto *list = new QWidget(box);
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        for (const ScheduledTask &task : tasks) {
            const QString id = task.id;
            // Each row's open callback holds its own copy of the task and its toggle callback
            // holds the id, so neither depends on the list that built them.
            listColumn->addWidget(automationRow(
                task, accounts, m_model->toggling().contains(id), [this, task] { openDetail(task); },
                [this, id](bool on) { m_model->toggle(id, on); }, list));
        }
        boxColumn->addWidget(new KitCard(list, std::nullopt, 0));
        m_rowsColumn->addWidget(box);
    };
    section(enabled, std::nullopt);
    // The paused header's text comes from automationlist::pausedHeader, given the number of paused
    // tasks.
    section(paused, automationlist::pausedHeader(int(paused.size())));
    if (!focusName.isEmpty())
        if (auto *again = m_rows->findChild<QWidget *>(focusName))
            again->setFocus();
}

void AutomationsSheet::openDetail(const ScheduledTask &task)
{
    // Any open detail is closed first, so the stack holds at most one detail view above the list.
    closeDetail();
    // The callbacks can run after the sheet is gone, so they reach it through a guarded pointer
    // and do nothing once it is null.
    QPointer<AutomationsSheet> self(this);
    AutomationDetailModel::Callbacks callbacks;
    // After an edit or a delete, the detail awaits this reload of the list.
    callbacks.changed = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->m_model->load();
    };
    callbacks.close = [self] {
        if (self && self->m_close)
            self->m_close();
    };
    callbacks.dismiss = [self] {
        if (self)
            self->closeDetail();
    };
    // The detail gets the same host, accounts and time zone that the list model holds, and is
    // parented to the sheet.
    m_detail =
        new AutomationDetailView(m_workspace, m_library, m_model->host(), task, m_model->hostAccounts(),
                                 m_model->hostTimeZone(), std::move(callbacks), this);
    connect(m_detail, &AutomationDetailView::back, this, &AutomationsSheet::closeDetail);
    m_stack->addWidget(m_detail);
    m_stack->setCurrentWidget(m_detail);
    m_detail->setFocus();
}

void AutomationsSheet::closeDetail()
{
    // Called from Back, from the detail's dismiss callback and from openDetail; a call with no
    // detail open returns here.
    if (!m_detail)
        return;
    AutomationDetailView *detail = m_detail;
    // m_detail is cleared first, so code that runs while the view is being removed already sees no
    // detail.
    m_detail = nullptr;
    // The list becomes current before the detail leaves the stack. The detail is hidden now and
    // destroyed later, because this can be called from the detail's own back signal.
    m_stack->setCurrentWidget(m_listPage);
    m_stack->removeWidget(detail);
    detail->hide();
    detail->deleteLater();
}

void AutomationsSheet::openEditor()
{
    // Only one editor exists at a time; New is ignored while one is open.
    if (m_editor)
        return;
    QPointer<AutomationsSheet> self(this);
    AutomationEditorModel::Presenter presenter;
    // Ends the editor whether it saved or was cancelled, then tells the list model whether a task
    // was created.
    presenter.done = [self](bool created) {
        if (!self)
            return;
        // Off the screen at once: a close that ended the editor (the
        // window system's, a quit's) is taken the first time it is asked.
        if (self->m_editor) {
            self->m_editor->hide();
            self->m_editor->deleteLater();
        }
        self->m_editor = nullptr;
        self->m_model->editorDone(created);
    };
    presenter.reload = [self] {
        if (self)
            self->m_model->load();
    };
    // No task is passed, so the editor starts empty and creates a new automation.
    m_editor = new AutomationEditorSheet(m_workspace, m_library, m_model->host(), std::nullopt,
                                         m_model->hostAccounts(), m_model->hostTimeZone(),
                                         std::move(presenter), this);
    m_editor->open();
}
