#pragma once

#include "handoff/core/HandoffSheetEnvironment.h"
#include "ui-kit/KitSheet.h"

#include <QPointer>

class Chip;
class ErrorLine;
class HandoffProgressCard;
class ImportSheetModel;
class KitButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class HandoffCandidateList;
class HandoffRunFailureCard;

// The sheet that continues a conversation, or a project folder without one,
// of any account in another account: step one chooses the source, step two
// the account, then the handoff runs until the new conversation opens. "取消"
// (and Escape) always close it; a running wait stops, the host may carry on.
class HandoffImportSheet final : public KitSheet
{
    Q_OBJECT
public:
    explicit HandoffImportSheet(std::shared_ptr<HandoffSheetEnvironment> environment,
                                QWidget *parent = nullptr);
    ImportSheetModel &model() const { return *m_model; }
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    // Held in a frame of the window's (its sheet slot), the sheet keeps that
    // frame from closing while a handoff runs.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refresh() override;

private:
    void apply();
    void rebuildSources();
    void animateStep();
    ImportSheetModel *m_model;
    bool m_loaded = false;
    QPointer<QWidget> m_frame;
    Chip *m_stepOne;
    Chip *m_stepTwo;
    QLabel *m_syncing;
    ErrorLine *m_error;
    QStackedWidget *m_steps;
    // Step one.
    QLineEdit *m_search;
    KitButton *m_clear;
    QWidget *m_sourceRows;
    QVBoxLayout *m_sourceLayout;
    QList<QWidget *> m_rows;
    QStringList m_rowKeys;
    QLabel *m_noMatch;
    // Step two.
    QWidget *m_summary;
    QLabel *m_summaryKind;
    QLabel *m_summaryTitle;
    QLabel *m_summaryDetail;
    KitButton *m_change;
    HandoffProgressCard *m_progress;
    HandoffRunFailureCard *m_failure;
    QLabel *m_targetHeading;
    HandoffCandidateList *m_candidates;
    // Footer.
    KitButton *m_back;
    KitButton *m_cancel;
    KitButton *m_next;
    KitButton *m_continue;
};
