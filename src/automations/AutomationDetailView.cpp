/*
 * Shows one scheduled task as a page: a bar with a back button and the title, then error and note
 * captions, then sections for the task's details, its prompt and its runs, and finally the run
 * now, edit and delete buttons. An AutomationDetailModel owned by the view holds the task and its
 * runs, and each changed signal from it runs apply. apply refreshes the bar, the captions and the
 * run now state every time, but it rebuilds the sections only when a text fingerprint of their
 * contents differs. The model polls only between showEvent and hideEvent. Run now and delete are
 * confirmed in dialogs that call the model's runNow and remove. Edit opens at most one
 * AutomationEditorSheet at a time, whose presenter reports back to the model.
 */
#include "automations/AutomationDetailView.h"
#include "automations/AutomationsPage.h"

#include "automations/AutomationEditorSheet.h"
#include "automations/core/AutomationScreenRules.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fields.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QLabel *detailSectionHeader(const QString &text, QWidget *parent)
{
    // The header's accessible name is its visible text, so a screen reader announces the section
    // by the same words.
    auto *label = new InkLabel(text, 12, FontWeight::semibold, &Ink::muted, parent);
    label->setAccessibleName(text);
    return label;
}

// A labelled value row of the information section, read as one element.
QWidget *detailLabeled(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    // Top alignment keeps the label on the first line when the value wraps onto several lines.
    layout->addWidget(new InkLabel(label, 13, FontWeight::regular, &Ink::muted, row), 0, Qt::AlignTop);
    // The stretch pushes the value to the trailing edge of the row.
    layout->addStretch(1);
    auto *text = new InkLabel(value, 13, FontWeight::regular, &Ink::text, row);
    text->setAlignment(Qt::AlignRight | Qt::AlignTop);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 0, Qt::AlignTop);
    // The row's accessible name is the label and value joined by a space, so the row is announced
    // as one element.
    row->setAccessibleName(label + QStringLiteral(" ") + value);
    return row;
}

// One run: when, what became of it, and a way into its conversation.
class AutomationRunRow final : public KitRowButton
{
public:
    // The button is created with empty text because the row's own layout draws the title and the
    // detail.
    AutomationRunRow(const AutomationRun &run, QWidget *parent) : KitRowButton(QString(), parent)
    {
        // The object name carries the run id, so each run's row can be found on its own.
        setObjectName(QStringLiteral("automationRun-") + run.runId);
        const QString title = automationdetail::runTitle(run);
        const QString detail = automationdetail::runDetail(run);
        // When the title is empty, the accessible name is the detail alone. Otherwise the two are
        // joined with a full-width comma.
        setAccessibleName(title.isEmpty() ? detail : title + QStringLiteral("，") + detail);
        // A run with no session id, or an empty one, gives a disabled row that cannot be clicked.
        // Only enabled rows get the chevron below.
        setEnabled(run.sessionId.has_value() && !run.sessionId->isEmpty());
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(10);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(new InkLabel(title, 13, FontWeight::regular, &Ink::text, this));
        auto *below = new InkLabel(detail, 11, FontWeight::regular, &Ink::muted, this);
        below->setWordWrap(true);
        column->addWidget(below);
        layout->addLayout(column, 1);
        if (isEnabled())
            layout->addWidget(new InkLabel(QStringLiteral("›"), 15, FontWeight::regular, &Ink::muted, this));
    }
    // The hint is the larger of the layout's hint and the base button's hint, in each dimension,
    // so the row has room for both label lines.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(KitRowButton::sizeHint()); }
};
} // namespace

AutomationDetailView::AutomationDetailView(Workspace &workspace, ConversationLibrary &library, SavedHost host,
                                           ScheduledTask initial, QList<AutomationAccount> hostAccounts,
                                           std::optional<QString> hostTimeZone,
                                           AutomationDetailModel::Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_library(library), m_hostAccounts(std::move(hostAccounts)),
      m_hostTimeZone(std::move(hostTimeZone))
{
    setObjectName(QStringLiteral("automationDetail"));
    // The model is parented to the view, so it is destroyed with the view. It must exist before
    // apply runs at the end of the constructor.
    m_model = new AutomationDetailModel(m_workspace, std::move(host), std::move(initial),
                                        std::move(callbacks), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(18, 14, 18, 10);
    barLayout->setSpacing(10);
    auto *backButton =
        new KitButton(QStringLiteral("‹ ") + L("定时任务"), ButtonRole::secondary, true, false, bar);
    backButton->setObjectName(QStringLiteral("automationDetailBack"));
    backButton->setAccessibleName(L("返回"));
    connect(backButton, &QAbstractButton::clicked, this, &AutomationDetailView::back);
    barLayout->addWidget(backButton);
    m_title = new InkLabel(QString(), 17, FontWeight::semibold, &Ink::text, bar);
    m_title->setObjectName(QStringLiteral("automationDetailTitle"));
    barLayout->addWidget(m_title, 1);
    column->addWidget(bar);

    const AutomationsScrolledPage scrolled = automationsScrolledPage(this, 14);
    QScrollArea *scroll = scrolled.scroll;
    QWidget *page = scrolled.page;
    QVBoxLayout *pageColumn = scrolled.column;
    m_error = new InkLabel(QString(), 12, FontWeight::regular, &Ink::danger, page);
    m_error->setObjectName(QStringLiteral("automationDetailError"));
    m_error->setWordWrap(true);
    pageColumn->addWidget(m_error);
    m_note = new InkLabel(QString(), 12, FontWeight::regular, &Ink::muted, page);
    m_note->setObjectName(QStringLiteral("automationDetailNote"));
    m_note->setWordWrap(true);
    pageColumn->addWidget(m_note);
    // m_content holds only the sections that apply rebuilds, so clearing m_sections never touches
    // the error, the note or the action buttons.
    m_content = new QWidget(page);
    m_sections = new QVBoxLayout(m_content);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(14);
    pageColumn->addWidget(m_content);

    auto *actions = new QWidget(page);
    auto *actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(10);
    m_runNow = new KitButton(L("立即运行一次"), ButtonRole::primary, false, false, actions);
    m_runNow->setObjectName(QStringLiteral("automationRunNow"));
    m_runNow->setAccessibleName(L("立即运行一次"));
    m_edit = new KitButton(L("编辑"), ButtonRole::secondary, false, false, actions);
    m_edit->setObjectName(QStringLiteral("automationEdit"));
    m_edit->setAccessibleName(L("编辑"));
    m_delete = new KitButton(L("删除定时任务"), ButtonRole::destructive, false, false, actions);
    m_delete->setObjectName(QStringLiteral("automationDelete"));
    m_delete->setAccessibleName(L("删除定时任务"));
    actionsRow->addWidget(m_runNow);
    actionsRow->addWidget(m_edit);
    actionsRow->addStretch(1);
    actionsRow->addWidget(m_delete);
    pageColumn->addWidget(actions);
    pageColumn->addStretch(1);
    // The page becomes the scroll area's widget only after all of its children have been added.
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    connect(m_runNow, &QAbstractButton::clicked, this, &AutomationDetailView::confirmRun);
    connect(m_edit, &QAbstractButton::clicked, this, &AutomationDetailView::edit);
    connect(m_delete, &QAbstractButton::clicked, this, &AutomationDetailView::confirmDelete);
    connect(m_model, &AutomationDetailModel::changed, this, &AutomationDetailView::apply);
    // This first direct call shows the initial task before the model emits any changed signal.
    apply();
}

void AutomationDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Polling starts on every show and stops on every hide, so a hidden view does not keep
    // reloading.
    m_model->startPolling();
}

void AutomationDetailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->stopPolling();
}

void AutomationDetailView::apply()
{
    const ScheduledTask &task = m_model->task();
    m_title->setText(task.title);
    m_title->setAccessibleName(task.title);
    // The error and note captions are hidden whenever the model has no text for them, so they take
    // no room.
    m_error->setText(m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    m_note->setText(m_model->note().value_or(QString()));
    m_note->setVisible(m_model->note().has_value());
    m_runNow->setEnabled(m_model->canRunNow());

    // The sections are rebuilt only when what they show changed, so a
    // reload every 5 seconds leaves the keyboard where it was.
    const QList<Account> accounts = m_workspace.accounts();
    // The rows are computed once and used both for the fingerprint and for building the section,
    // so the two always match.
    const auto rows = automationdetail::infoRows(task, accounts);
    QString shown;
    for (const auto &row : rows)
        shown += row.label + u'\x1f' + row.value + u'\x1e';
    shown += automationdetail::dstNote(task).value_or(QString()) + u'\x1e' + task.prompt.value_or(QString());
    // Each run adds its id, title, detail and session id, then a record separator. A new run, a
    // changed status or a newly linked conversation therefore changes the string and forces a
    // rebuild.
    for (const AutomationRun &run : m_model->runs())
        shown += run.runId + automationdetail::runTitle(run) + automationdetail::runDetail(run) +
                 run.sessionId.value_or(QString()) + u'\x1e';
    if (shown == m_shown)
        return;
    m_shown = shown;
    // takeAt(0) is repeated until it returns null, which empties the layout. Widgets are deleted
    // later rather than at once, so a run row whose click led here is not destroyed while its
    // clicked signal is still being delivered.
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }

    // These section widgets are created without a parent. Adding them to m_sections reparents them
    // into m_content.
    auto *info = new QWidget;
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(6);
    for (const auto &row : rows)
        infoColumn->addWidget(detailLabeled(row.label, row.value, info));
    // The daylight saving note appears only when dstNote returns one. It sits under the rows in
    // smaller muted text.
    if (const auto note = automationdetail::dstNote(task)) {
        auto *dst = new InkLabel(*note, 11, FontWeight::regular, &Ink::muted, info);
        dst->setWordWrap(true);
        infoColumn->addWidget(dst);
    }
    m_sections->addWidget(new KitCard(info));

    // The prompt section is left out entirely when the prompt is missing or empty.
    if (task.prompt && !task.prompt->isEmpty()) {
        auto *prompt = new QWidget;
        auto *promptColumn = new QVBoxLayout(prompt);
        promptColumn->setContentsMargins(0, 0, 0, 0);
        promptColumn->setSpacing(6);
        promptColumn->addWidget(detailSectionHeader(L("要 AI 做的事"), prompt));
        auto *text = new InkLabel(*task.prompt, 13, FontWeight::regular, &Ink::text, prompt);
        text->setObjectName(QStringLiteral("automationDetailPrompt"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        promptColumn->addWidget(new KitCard(text));
        m_sections->addWidget(prompt);
    }

    auto *runs = new QWidget;
    auto *runsColumn = new QVBoxLayout(runs);
    runsColumn->setContentsMargins(0, 0, 0, 0);
    runsColumn->setSpacing(6);
    runsColumn->addWidget(detailSectionHeader(L("运行记录"), runs));
    // With no runs yet, a placeholder label takes the place of the list.
    if (m_model->runs().isEmpty()) {
        auto *empty = new InkLabel(L("还没有运行过"), 12, FontWeight::regular, &Ink::muted, runs);
        empty->setObjectName(QStringLiteral("automationRunsEmpty"));
        runsColumn->addWidget(empty);
    } else {
        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        for (const AutomationRun &run : m_model->runs()) {
            auto *row = new AutomationRunRow(run, list);
            // The run is captured by value, so each row opens the run it was built for even after
            // the model's run list has moved on.
            connect(row, &QAbstractButton::clicked, this, [this, run] { m_model->open(run); });
            listColumn->addWidget(row);
        }
        runsColumn->addWidget(new KitCard(list, std::nullopt, 0));
    }
    m_sections->addWidget(runs);
}

void AutomationDetailView::confirmRun()
{
    // The dialog is opened without blocking, and WA_DeleteOnClose frees it after it closes. Only
    // the Run button is connected, so Cancel just closes the dialog.
    auto *box = new QMessageBox(QMessageBox::Question, L("立即运行一次？"), L("立即运行一次？"),
                                QMessageBox::NoButton, this);
    box->setInformativeText(L("不影响原来的计划时间。"));
    box->setObjectName(QStringLiteral("automationRunNowDialog"));
    showPlainly(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *run = box->addButton(L("运行"), QMessageBox::AcceptRole);
    run->setObjectName(QStringLiteral("automationRunNowConfirm"));
    box->addButton(L("取消"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("automationRunNowCancel"));
    // Run is the default button here, so Enter confirms. Running once does not change the
    // schedule.
    box->setDefaultButton(run);
    connect(run, &QAbstractButton::clicked, m_model, &AutomationDetailModel::runNow);
    box->open();
}

void AutomationDetailView::confirmDelete()
{
    const ScheduledTask &task = m_model->task();
    auto *box = new QMessageBox(QMessageBox::Warning, automationdetail::deleteTitle(task),
                                automationdetail::deleteTitle(task), QMessageBox::NoButton, this);
    box->setInformativeText(automationdetail::deleteMessage(task));
    box->setObjectName(QStringLiteral("automationDeleteDialog"));
    showPlainly(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(L("删除"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("automationDeleteConfirm"));
    QPushButton *cancel = box->addButton(L("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("automationDeleteCancel"));
    // Cancel is the default button, so pressing Enter in this dialog never deletes the task.
    box->setDefaultButton(cancel);
    connect(remove, &QAbstractButton::clicked, m_model, &AutomationDetailModel::remove);
    box->open();
}

void AutomationDetailView::edit()
{
    // m_editor is a QPointer and reads as null once its sheet is destroyed. So this guard allows
    // at most one editor and does not block a new one after the old one is gone.
    if (m_editor)
        return;
    // Both presenter callbacks go through a guarded pointer, so a call that arrives after this
    // view is destroyed does nothing.
    QPointer<AutomationDetailView> self(this);
    AutomationEditorModel::Presenter presenter;
    // The bool passed to done is ignored. Every ending takes the same path: hide and delete the
    // sheet, clear m_editor, then tell the model that editing finished.
    presenter.done = [self](bool) {
        if (!self)
            return;
        // Off the screen at once: a close that ended the editor (the
        // window system's, a quit's) is taken the first time it is asked.
        if (self->m_editor) {
            self->m_editor->hide();
            self->m_editor->deleteLater();
        }
        self->m_editor = nullptr;
        self->m_model->editorDone();
    };
    // reload tells the model to refresh but leaves the editor open.
    presenter.reload = [self] {
        if (self)
            self->m_model->editorDone();
    };
    // The editor is parented to this view and is given the current host and task, plus the
    // accounts and time zone kept from construction.
    m_editor = new AutomationEditorSheet(m_workspace, m_library, m_model->host(), m_model->task(),
                                         m_hostAccounts, m_hostTimeZone, std::move(presenter), this);
    m_editor->open();
}
