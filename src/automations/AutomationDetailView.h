#pragma once

#include "automations/AutomationEditorSheet.h"
#include "automations/core/AutomationDetailModel.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;
class KitButton;

// One automation inside the automations sheet: its schedule, state, runs
// newest first, and run now, edit and delete. Reloads every 5 seconds while
// it is shown.
class AutomationDetailView final : public QWidget
{
    Q_OBJECT
public:
    // `hostAccounts` and `hostTimeZone` are handed to the editor.
    AutomationDetailView(Workspace &workspace, ConversationLibrary &library, SavedHost host,
                         ScheduledTask initial, QList<AutomationAccount> hostAccounts,
                         std::optional<QString> hostTimeZone, AutomationDetailModel::Callbacks callbacks,
                         QWidget *parent = nullptr);

    AutomationDetailModel &model() const { return *m_model; }
    AutomationEditorSheet *editor() const { return m_editor; }

signals:
    void back();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void apply();
    void confirmRun();
    void confirmDelete();
    void edit();

    Workspace &m_workspace;
    ConversationLibrary &m_library;
    AutomationDetailModel *m_model;
    QList<AutomationAccount> m_hostAccounts;
    std::optional<QString> m_hostTimeZone;
    QLabel *m_title;
    QLabel *m_error;
    QLabel *m_note;
    QWidget *m_content;
    QVBoxLayout *m_sections;
    KitButton *m_runNow;
    KitButton *m_edit;
    KitButton *m_delete;
    QPointer<AutomationEditorSheet> m_editor;
    QString m_shown;
};
