#pragma once

#include "handoff/core/HandoffSheetEnvironment.h"
#include "ui-kit/KitSheet.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Chip;
class ErrorLine;
class ExportSheetModel;
class HandoffProgressCard;
class KitButton;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class HandoffRunFailureCard;

// The sheet that exports a conversation, whole or up to one message, as a
// brief, a bundle or the transcript: shown, copied or saved as a file. With
// signed-in accounts on the host it also hands the conversation in one step
// to a chosen account and opens the result. "完成" (and Escape) always
// close it; a running import stops waiting, the host may carry on.
class HandoffExportSheet final : public KitSheet
{
    Q_OBJECT
public:
    // Asks over `parent` where a format's text is saved (the proposed file
    // name given); empty: not saved. The sheet may be gone by the time it
    // answers, so the task must not need `parent` after it first waits.
    using SaveLocation = std::function<QCoro::Task<QString>(QWidget *parent, QString proposed)>;

    HandoffExportSheet(std::shared_ptr<HandoffSheetEnvironment> environment, Conversation session,
                       std::optional<QString> upToTurnId, SaveLocation saveLocation = {},
                       QWidget *parent = nullptr);
    ExportSheetModel &model() const { return *m_model; }
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void refresh() override;

private:
    void apply();
    void rebuildTargets();
    // Asks where to save the text shown and writes it there.
    QCoro::Task<> save();
    ExportSheetModel *m_model;
    SaveLocation m_saveLocation;
    bool m_loaded = false;
    QWidget *m_importCard;
    QLabel *m_importHeading;
    QHBoxLayout *m_targetRow;
    QList<Chip *> m_targets;
    QStringList m_targetIds;
    KitButton *m_import;
    HandoffProgressCard *m_progress;
    HandoffRunFailureCard *m_failure;
    QList<Chip *> m_formats;
    ErrorLine *m_importError;
    QLabel *m_loading;
    ErrorLine *m_error;
    QPlainTextEdit *m_preview;
    KitButton *m_copy;
    KitButton *m_save;
    KitButton *m_done;
};
