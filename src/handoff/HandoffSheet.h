#pragma once

#include "handoff/core/HandoffSheetEnvironment.h"
#include "ui-kit/KitSheet.h"

#include <optional>

class ErrorLine;
class HandoffProgressCard;
class HandoffSheetModel;
class KitButton;
class QLabel;
class QPlainTextEdit;
class HandoffCandidateList;
class HandoffRunFailureCard;

// The sheet in which the open conversation is handed to another account:
// the target, an optional next instruction and the brief (editable), then
// the handoff followed until the target took over, which opens its
// conversation and closes the sheet. "取消" (and Escape) always close it; a
// running wait stops, the host may carry on.
class HandoffSheet final : public KitSheet
{
    Q_OBJECT
public:
    HandoffSheet(std::shared_ptr<HandoffSheetEnvironment> environment, Conversation session,
                 QString initialDraft, std::optional<QString> upToTurnId, QWidget *parent = nullptr);
    HandoffSheetModel &model() const { return *m_model; }
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void refresh() override;

private:
    void apply();
    HandoffSheetModel *m_model;
    bool m_prepared = false;
    ErrorLine *m_error;
    HandoffRunFailureCard *m_failure;
    HandoffProgressCard *m_progress;
    QLabel *m_targetHeading;
    HandoffCandidateList *m_candidates;
    QLabel *m_instructionHeading;
    QPlainTextEdit *m_instruction;
    QLabel *m_briefHeading;
    QLabel *m_briefLoading;
    KitButton *m_briefToggle;
    KitButton *m_briefEdit;
    QPlainTextEdit *m_briefEditor;
    QLabel *m_briefPreview;
    KitButton *m_cancel;
    KitButton *m_submit;
};
