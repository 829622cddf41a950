#pragma once

#include "automations/core/AutomationEditorModel.h"
#include "ui-kit/KitSheet.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTimeEdit;
class QWidget;
class KitButton;
class TextRoleField;

// The sheet in which an automation is created or edited: name, instruction,
// account, folder, model, permission mode, schedule and limits. It never
// closes itself: Cancel and a successful save report to the presenter, which
// closes it. Once the person has asked the application to quit, a save on
// its way keeps the sheet (its close is refused) until the host has answered.
class AutomationEditorSheet final : public KitSheet
{
    Q_OBJECT
public:
    AutomationEditorSheet(Workspace &workspace, ConversationLibrary &library, SavedHost host,
                          std::optional<ScheduledTask> task, QList<AutomationAccount> hostAccounts,
                          std::optional<QString> hostTimeZone, AutomationEditorModel::Presenter presenter,
                          QWidget *parent = nullptr);

    AutomationEditorModel &model() const { return *m_model; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void fitCaptions();
    void chooseFolder();
    void askConsent();

    AutomationEditorModel *m_model;
    TextRoleField *m_title;
    QPlainTextEdit *m_prompt;
    QComboBox *m_account;
    KitButton *m_folder;
    QLabel *m_folderName;
    QWidget *m_modelRow;
    QComboBox *m_modelPicker;
    QWidget *m_modeRow;
    QComboBox *m_mode;
    QLabel *m_accountFooter;
    QComboBox *m_kind;
    QWidget *m_dateRow;
    QDateEdit *m_date;
    QWidget *m_timeRow;
    QTimeEdit *m_time;
    QLabel *m_scheduleSummary;
    QWidget *m_limits;
    QLabel *m_maxRuntimeLabel;
    QSpinBox *m_maxRuntime;
    QWidget *m_capRow;
    QLabel *m_capLabel;
    QSpinBox *m_cap;
    QLabel *m_limitsFooter;
    QLabel *m_error;
    KitButton *m_cancel;
    KitButton *m_save;
    bool m_quitAsked = false;
};
