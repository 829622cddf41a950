#pragma once

#include "automations/AutomationDetailView.h"
#include "automations/AutomationEditorSheet.h"
#include "automations/core/AutomationListModel.h"
#include "ui-kit/Surfaces.h"

#include <QPointer>
#include <functional>

class QCheckBox;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class KitButton;
class TextRoleField;

// The automations of one host: a list that searches, switches tasks on and
// off and reloads every 5 seconds while shown, the detail of one task pushed
// over it, and the editor for a new task as a sheet over both.
class AutomationsSheet final : public KitPage
{
    Q_OBJECT
public:
    // `close` closes the whole sheet (Done, or a run's conversation opened).
    // What the sheet and the screens it opens read of the host comes from
    // `workspace` and `library`, which outlive it.
    AutomationsSheet(Workspace &workspace, ConversationLibrary &library, SavedHost host,
                     std::function<void()> close, QWidget *parent = nullptr);
    ~AutomationsSheet() override;

    AutomationListModel &model() const { return *m_model; }
    AutomationDetailView *detail() const { return m_detail; }
    AutomationEditorSheet *editor() const { return m_editor; }

    void openDetail(const ScheduledTask &task);
    void closeDetail();
    void openEditor();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void apply();
    void rebuildRows();

    Workspace &m_workspace;
    ConversationLibrary &m_library;
    AutomationListModel *m_model;
    std::function<void()> m_close;
    QStackedLayout *m_stack;
    QWidget *m_listPage;
    TextRoleField *m_search;
    QLabel *m_error;
    QWidget *m_rows;
    QVBoxLayout *m_rowsColumn;
    QWidget *m_empty;
    QLabel *m_noResults;
    QCheckBox *m_experimental;
    QPointer<AutomationDetailView> m_detail;
    QPointer<AutomationEditorSheet> m_editor;
    QString m_shownRows;
};
