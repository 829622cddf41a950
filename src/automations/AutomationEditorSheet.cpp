/*
 * Builds the sheet that creates or edits a scheduled task, binding each control to an
 * AutomationEditorModel that the sheet owns. User edits flow one way into the model through its
 * setters. Each changed signal from the model runs apply, which writes the draft back into the
 * controls under QSignalBlocker, so writing a control does not echo back into the model as a new
 * edit. Everything else is also driven through the model: showEvent calls prepare, Save and Cancel
 * go to it, a consent request opens a warning whose confirm button calls confirmConsent, and the
 * folder button opens a FolderPicker that passes the chosen path to setCwd. Captions are refitted
 * to the sheet's width after every apply and every resize.
 */
#include "automations/AutomationEditorSheet.h"

#include "compose/FolderPicker.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/QuitNotice.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {
QLabel *editorCaption(QWidget *parent, const QString &objectName = QString())
{
    // Captions start empty; apply or the caller fills them in. The object name is set only when
    // one is given.
    auto *label = new InkLabel(QString(), 11, FontWeight::regular, &Ink::muted, parent);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// A wrapped caption keeps the height its text needs at its width: the
// scrolled form does not ask its labels for a height for their width.
void editorFitCaption(QLabel *label, int width)
{
    // Empty text gets a minimum height of 0, so a blank caption takes no vertical room.
    label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(width));
}

// A label and its control on one row, the control at the trailing edge.
QWidget *editorRow(const QString &label, QWidget *control, QWidget *parent, QLabel **labelOut = nullptr)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new InkLabel(label, 13, FontWeight::regular, &Ink::text, row);
    // The label is made the control's buddy, so activating the label's mnemonic moves focus to the
    // control.
    title->setBuddy(control);
    layout->addWidget(title, 1);
    // Controls can be created without a parent, because the row adopts them here.
    control->setParent(row);
    layout->addWidget(control);
    if (labelOut)
        *labelOut = title;
    return row;
}

// Replaces a picker's rows only when they differ, so that a redraw keeps
// an open list and the keyboard where they are.
void editorSetRows(QComboBox *box, const QList<std::pair<QString, QString>> &rows, const QString &current)
{
    // The rows count as the same only if the count matches and every row's text and data match.
    // The loop stops at the first difference.
    bool same = box->count() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = box->itemText(i) == rows.at(i).first && box->itemData(i).toString() == rows.at(i).second;
    // The blocker covers clearing, refilling and selecting. None of them then emits
    // currentIndexChanged, which would otherwise send the model a value that came from apply
    // itself.
    const QSignalBlocker block(box);
    if (!same) {
        box->clear();
        for (const auto &[text, value] : rows)
            box->addItem(text, value);
    }
    // findData returns -1 when the current value is not among the rows, and max turns that into
    // index 0. The first row is then shown, but the model is not told, because signals are
    // blocked.
    box->setCurrentIndex(std::max(0, box->findData(current)));
}
} // namespace

AutomationEditorSheet::AutomationEditorSheet(Workspace &workspace, ConversationLibrary &library,
                                             SavedHost host, std::optional<ScheduledTask> task,
                                             QList<AutomationAccount> hostAccounts,
                                             std::optional<QString> hostTimeZone,
                                             AutomationEditorModel::Presenter presenter, QWidget *parent)
    : KitSheet(task ? L("编辑定时任务") : L("新建定时任务"), std::nullopt, QStringLiteral("clock"), 560, true,
               parent)
{
    setObjectName(QStringLiteral("automationEditor"));
    setAccessibleName(task ? L("编辑定时任务") : L("新建定时任务"));
    setMinimumSize(520, 560);
    // The model is parented to the sheet, so it lives exactly as long as the sheet.
    m_model = new AutomationEditorModel(workspace, library, std::move(host), std::move(task),
                                        std::move(hostAccounts), std::move(hostTimeZone),
                                        std::move(presenter), this);

    // Name.
    m_title =
        new TextRoleField(L("名称，比如：每日改动摘要"), QString(), false, QStringLiteral("automationTitle"));
    m_title->setObjectName(QStringLiteral("automationTitle"));
    m_title->setAccessibleName(L("名称，比如：每日改动摘要"));
    fields()->addWidget(m_title);

    // Instruction.
    m_prompt = new QPlainTextEdit(this);
    m_prompt->setObjectName(QStringLiteral("automationPrompt"));
    m_prompt->setAccessibleName(L("要 AI 做的事"));
    m_prompt->setMinimumHeight(110);
    // Tab moves focus out of the prompt instead of inserting a tab character.
    m_prompt->setTabChangesFocus(true);
    m_prompt->setFont(fonts::styledFont(13));
    fields()->addWidget(new KitField(L("要 AI 做的事"), m_prompt));

    // Account, folder, model and permission.
    auto *who = new QWidget(this);
    auto *whoColumn = new QVBoxLayout(who);
    whoColumn->setContentsMargins(0, 0, 0, 0);
    whoColumn->setSpacing(8);
    m_account = new QComboBox;
    m_account->setObjectName(QStringLiteral("automationAccount"));
    m_account->setAccessibleName(L("AI 账号"));
    m_account->setMinimumWidth(260);
    whoColumn->addWidget(editorRow(L("AI 账号"), m_account, who));
    // The folder button and its label are created without a parent, and the folder row adopts
    // both.
    m_folder = new KitButton(QString(), ButtonRole::secondary, true, false);
    m_folder->setObjectName(QStringLiteral("automationFolder"));
    m_folder->setAccessibleName(L("目录"));
    m_folderName = new InkLabel(QString(), 13, FontWeight::regular, &Ink::muted);
    m_folderName->setObjectName(QStringLiteral("automationFolderName"));
    {
        auto *folderRow = new QWidget(who);
        auto *layout = new QHBoxLayout(folderRow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(new InkLabel(L("目录"), 13, FontWeight::regular, &Ink::text, folderRow), 1);
        m_folderName->setParent(folderRow);
        layout->addWidget(m_folderName);
        m_folder->setParent(folderRow);
        layout->addWidget(m_folder);
        whoColumn->addWidget(folderRow);
    }
    m_modelPicker = new QComboBox;
    m_modelPicker->setObjectName(QStringLiteral("automationModel"));
    m_modelPicker->setAccessibleName(L("模型"));
    m_modelRow = editorRow(L("模型"), m_modelPicker, who);
    whoColumn->addWidget(m_modelRow);
    m_mode = new QComboBox;
    m_mode->setObjectName(QStringLiteral("automationMode"));
    m_mode->setAccessibleName(L("权限"));
    m_modeRow = editorRow(L("权限"), m_mode, who);
    whoColumn->addWidget(m_modeRow);
    m_accountFooter = editorCaption(who, QStringLiteral("automationAccountFooter"));
    whoColumn->addWidget(m_accountFooter);
    fields()->addWidget(who);

    // Schedule.
    auto *when = new QWidget(this);
    auto *whenColumn = new QVBoxLayout(when);
    whenColumn->setContentsMargins(0, 0, 0, 0);
    whenColumn->setSpacing(8);
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("automationSchedule"));
    m_kind->setAccessibleName(L("计划"));
    // The schedule picker is filled once, here, from every kind. apply only selects within it,
    // while the account, model and permission pickers are rebuilt through editorSetRows.
    for (AutomationKind kind : automationkind::allCases)
        m_kind->addItem(automationkind::title(kind), automationkind::rawValue(kind));
    whenColumn->addWidget(editorRow(L("计划"), m_kind, when));
    m_date = new QDateEdit;
    m_date->setObjectName(QStringLiteral("automationDate"));
    m_date->setAccessibleName(L("日期"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateRow = editorRow(L("日期"), m_date, when);
    whenColumn->addWidget(m_dateRow);
    m_time = new QTimeEdit;
    m_time->setObjectName(QStringLiteral("automationTime"));
    m_time->setAccessibleName(L("时间"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_timeRow = editorRow(L("时间"), m_time, when);
    whenColumn->addWidget(m_timeRow);
    m_scheduleSummary = editorCaption(when, QStringLiteral("automationScheduleSummary"));
    whenColumn->addWidget(m_scheduleSummary);
    fields()->addWidget(when);

    // Limits.
    m_limits = new QWidget(this);
    auto *limitsColumn = new QVBoxLayout(m_limits);
    limitsColumn->setContentsMargins(0, 0, 0, 0);
    limitsColumn->setSpacing(8);
    m_maxRuntime = new QSpinBox;
    m_maxRuntime->setObjectName(QStringLiteral("automationMaxRuntime"));
    // The run time is limited to 10–240 minutes in steps of 10, and the daily cap to 1–24. Their
    // labels start empty because apply writes each value into its label.
    m_maxRuntime->setRange(10, 240);
    m_maxRuntime->setSingleStep(10);
    // The label is handed back through the out parameter, so apply can rewrite its text later.
    limitsColumn->addWidget(editorRow(QString(), m_maxRuntime, m_limits, &m_maxRuntimeLabel));
    m_cap = new QSpinBox;
    m_cap->setObjectName(QStringLiteral("automationDailyCap"));
    m_cap->setRange(1, 24);
    m_capRow = editorRow(QString(), m_cap, m_limits, &m_capLabel);
    limitsColumn->addWidget(m_capRow);
    m_limitsFooter = editorCaption(m_limits);
    limitsColumn->addWidget(m_limitsFooter);
    fields()->addWidget(m_limits);

    // Notes and the error.
    auto *note = editorCaption(this);
    note->setText(L("定时任务只在主机开机、联网且未睡眠时运行。错过的运行只补最近一次。"));
    fields()->addWidget(note);
    m_error = new InkLabel(QString(), 12, FontWeight::regular, &Ink::danger, this);
    m_error->setObjectName(QStringLiteral("automationEditorError"));
    m_error->setWordWrap(true);
    fields()->addWidget(m_error);

    m_cancel = new KitButton(L("取消"), ButtonRole::secondary);
    m_cancel->setObjectName(QStringLiteral("automationCancel"));
    m_cancel->setAccessibleName(L("取消"));
    addAction(m_cancel);
    m_save = new KitButton(L("保存"), ButtonRole::primary);
    m_save->setObjectName(QStringLiteral("automationSave"));
    m_save->setAccessibleName(L("保存"));
    addAction(m_save);

    AutomationEditorModel *model = m_model;
    // textEdited fires only on the user's own typing, so apply's setText reaches the model only
    // through the blocker-free path if the user types.
    connect(m_title, &QLineEdit::textEdited, model, &AutomationEditorModel::setTitle);
    // textChanged also fires on setPlainText. That is why apply wraps that write in a
    // QSignalBlocker.
    connect(m_prompt, &QPlainTextEdit::textChanged, this,
            [this] { m_model->setPrompt(m_prompt->toPlainText()); });
    connect(m_account, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setAccountId(m_account->currentData().toString()); });
    connect(m_folder, &QAbstractButton::clicked, this, &AutomationEditorSheet::chooseFolder);
    connect(m_modelPicker, &QComboBox::currentIndexChanged, this, [this] {
        const QString value = m_modelPicker->currentData().toString();
        // The CLI default row carries empty data, which reaches the model as no model at all.
        m_model->setModel(value.isEmpty() ? std::nullopt : std::optional(value));
    });
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] {
        // A value that fromRawValue cannot parse is ignored and leaves the model unchanged. The
        // schedule picker is handled the same way.
        if (const auto mode = permissionmode::fromRawValue(m_mode->currentData().toString()))
            m_model->setPermissionMode(*mode);
    });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto kind = automationkind::fromRawValue(m_kind->currentData().toString()))
            m_model->setKind(*kind);
    });
    connect(m_date, &QDateEdit::dateChanged, this,
            [this](QDate date) { m_model->setDate(automationeditor::dateText(date)); });
    connect(m_time, &QTimeEdit::timeChanged, this,
            [this](QTime time) { m_model->setTime(automationeditor::timeText(time)); });
    // The spin boxes connect straight to the setters, because valueChanged already carries the int
    // they take.
    connect(m_maxRuntime, &QSpinBox::valueChanged, model, &AutomationEditorModel::setMaxRuntimeMinutes);
    connect(m_cap, &QSpinBox::valueChanged, model, &AutomationEditorModel::setDailyRunCap);
    connect(m_cancel, &QAbstractButton::clicked, model, &AutomationEditorModel::cancel);
    connect(m_save, &QAbstractButton::clicked, model, &AutomationEditorModel::save);
    connect(model, &AutomationEditorModel::changed, this, &AutomationEditorSheet::apply);
    connect(model, &AutomationEditorModel::consentRequested, this, &AutomationEditorSheet::askConsent);
    // This first apply fills every control from the model's initial draft.
    apply();
}

void AutomationEditorSheet::showEvent(QShowEvent *event)
{
    KitSheet::showEvent(event);
    // prepare runs on every show, and then focus goes to the name field.
    m_model->prepare();
    m_title->setFocus();
}

bool AutomationEditorSheet::event(QEvent *event)
{
    // Once a quit notice arrives, m_quitAsked stays set for the rest of the sheet's life.
    if (event->type() == quitnotice::type())
        m_quitAsked = true;
    return KitSheet::event(event);
}

void AutomationEditorSheet::reject()
{
    // Cancelled, a save on its way still reaches the host, but the
    // application that quits would end before it: the quit waits for it.
    if (m_quitAsked && m_model->saving())
        return;
    // Escape is the Cancel button: the presenter closes the sheet.
    m_model->cancel();
}

void AutomationEditorSheet::apply()
{
    const AutomationDraft &draft = m_model->draft();
    // Writing only when the text differs keeps the cursor where it is in a field the user is
    // typing in, since setText moves the cursor.
    if (m_title->text() != draft.title) {
        const QSignalBlocker block(m_title);
        m_title->setText(draft.title);
    }
    if (m_prompt->toPlainText() != draft.prompt) {
        const QSignalBlocker block(m_prompt);
        m_prompt->setPlainText(draft.prompt);
    }
    QList<std::pair<QString, QString>> accounts;
    // The placeholder row exists only while no account is chosen, and it disappears once one is
    // picked.
    if (draft.accountId.isEmpty())
        accounts.append({L("请选择"), QString()});
    for (const Account &account : m_model->eligible())
        accounts.append({automationeditor::accountRow(account), account.id});
    editorSetRows(m_account, accounts, draft.accountId);
    const QString folder = automationeditor::folderLabel(draft.cwd);
    m_folderName->setText(folder);
    m_folder->setText(draft.cwd.isEmpty() ? L("请选择") : L("更改"));
    m_folder->setAccessibleName(L("目录") + QStringLiteral(" ") + folder);

    const QList<ModelChoice> &models = m_model->models();
    // The model and permission rows are hidden when there is nothing to offer.
    m_modelRow->setVisible(!models.isEmpty());
    // Any choice whose value is default is dropped, so the first row, with empty data, is the only
    // way to pick the CLI default.
    QList<std::pair<QString, QString>> modelRows{{L("CLI 默认"), QString()}};
    for (const ModelChoice &choice : models)
        if (choice.value != u"default")
            modelRows.append({choice.name, choice.value});
    editorSetRows(m_modelPicker, modelRows, draft.model.value_or(QString()));

    const QList<PermissionMode> modes = m_model->offeredModes();
    m_modeRow->setVisible(!modes.isEmpty());
    QList<std::pair<QString, QString>> modeRows;
    for (PermissionMode mode : modes)
        modeRows.append({permissionmode::title(mode), permissionmode::rawValue(mode)});
    editorSetRows(m_mode, modeRows, permissionmode::rawValue(draft.permissionMode));
    QStringList footer;
    // The mode's description is shown only when the current mode is one of those offered. The
    // consent hint and the account notes follow it, one per line.
    if (modes.contains(draft.permissionMode))
        footer.append(permissionmode::detail(draft.permissionMode));
    if (const auto hint = m_model->consentHint())
        footer.append(*hint);
    footer.append(m_model->accountNotes());
    m_accountFooter->setText(footer.join(u'\n'));
    m_accountFooter->setVisible(!footer.isEmpty());

    {
        const QSignalBlocker block(m_kind);
        m_kind->setCurrentIndex(m_kind->findData(automationkind::rawValue(draft.kind)));
    }
    m_dateRow->setVisible(automationeditor::showsDate(draft.kind));
    m_timeRow->setVisible(automationeditor::showsTime(draft.kind));
    // Today is taken in the system time zone. It is both the earliest date that can be picked and
    // the fallback when the draft's date cannot be used.
    const QDate today = Clock::shared().now().toTimeZone(QTimeZone::systemTimeZone()).date();
    {
        const QSignalBlocker block(m_date);
        m_date->setMinimumDate(today);
        m_date->setDate(automationeditor::dateOf(draft.date, today));
    }
    {
        const QSignalBlocker block(m_time);
        const QTime time = automationeditor::timeOf(draft.time);
        // When the draft has no valid time, the picker shows the current local time. The model is
        // not told about it until the user changes the time.
        m_time->setTime(time.isValid() ? time : Clock::shared().now().toLocalTime().time());
    }
    // The summary names the host's time zone, because the schedule runs by that zone rather than
    // the viewer's.
    m_scheduleSummary->setText(L("{0} · 按主机的时区（{1}）", draft.schedule().summary(), draft.tz));

    const bool api = m_model->isAPI();
    // The limits section follows showsLimits, and the daily cap row appears only for API accounts.
    m_limits->setVisible(automationeditor::showsLimits(draft, api));
    {
        const QSignalBlocker block(m_maxRuntime);
        m_maxRuntime->setValue(draft.maxRuntimeMinutes);
    }
    // Each limit's label states the current value and also serves as the spin box's accessible
    // name.
    m_maxRuntimeLabel->setText(L("最长运行 {0} 分钟", draft.maxRuntimeMinutes));
    m_maxRuntime->setAccessibleName(m_maxRuntimeLabel->text());
    m_capRow->setVisible(api);
    {
        const QSignalBlocker block(m_cap);
        m_cap->setValue(draft.dailyRunCap);
    }
    m_capLabel->setText(L("每天最多运行 {0} 次", draft.dailyRunCap));
    m_cap->setAccessibleName(m_capLabel->text());
    m_limitsFooter->setText(api ? L("API 模型按用量计费：到了每天的次数就不再运行，超时就停下。")
                                : L("超过这个时间仍没结束，就停下这次运行。"));

    m_error->setText(m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    // Save is enabled only when the model reports that the draft can be saved.
    m_save->setEnabled(m_model->canSave());
    // Captions are refitted after every apply, because their minimum height depends on the text
    // just written.
    fitCaptions();
}

void AutomationEditorSheet::fitCaptions()
{
    // The captions span the form, which is the sheet less its margins and
    // the scroll bar; a little short of that errs on the side of room.
    const int width = std::max(200, this->width() - 72);
    for (QLabel *label : {m_accountFooter, m_scheduleSummary, m_limitsFooter, m_error})
        editorFitCaption(label, width);
}

void AutomationEditorSheet::resizeEvent(QResizeEvent *event)
{
    KitSheet::resizeEvent(event);
    fitCaptions();
}

void AutomationEditorSheet::chooseFolder()
{
    // The picker holds a guarded pointer to the model, so a path chosen after the sheet and its
    // model are gone does nothing.
    auto *picker = new FolderPicker(
        m_model->host(), m_model->relay(), m_model->recentFolders(), m_model->draft().cwd, false,
        [model = QPointer(m_model)](QString path) {
            if (model)
                model->setCwd(path);
        },
        this);
    // The picker frees itself when it closes.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->open();
}

void AutomationEditorSheet::askConsent()
{
    auto *box = new QMessageBox(QMessageBox::Warning, L("以完全放行运行这个任务？"),
                                L("以完全放行运行这个任务？"), QMessageBox::NoButton, this);
    box->setInformativeText(automationeditor::consentMessage(m_model->account(), m_model->draft().cwd));
    box->setObjectName(QStringLiteral("automationConsent"));
    showPlainly(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm = box->addButton(L("确认并保存"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("automationConsentConfirm"));
    QPushButton *cancel = box->addButton(L("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("automationConsentCancel"));
    // Cancel is the default button, so pressing Enter never grants full permission.
    box->setDefaultButton(cancel);
    // Only the confirm button reaches the model, through confirmConsent.
    connect(confirm, &QAbstractButton::clicked, m_model, &AutomationEditorModel::confirmConsent);
    box->open();
}
