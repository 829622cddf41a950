#pragma once

#include "compose/ModelControlsModel.h"
#include "compose/core/ModelControlsRules.h"
#include "ui-kit/Look.h"
#include "workspace/ComposerMemory.h"

#include <QMessageBox>
#include <QPointer>

class ModelChip;
class ModelListMemory;
class WindowPresence;
class QBoxLayout;
class Workspace;

// What a composer builds its model controls on: the workspace, held weakly,
// and the memory of the last good model lists that the application keeps for
// its composers (the screen that builds the composer hands it; without it
// no controls).
struct ModelControlsSource
{
    QPointer<Workspace> workspace;
    ModelListMemory *lists = nullptr;
};

// A read-only chip of the editor status: a symbol and a text in a capsule.
class EditorStatusChipView final : public KitWidget
{
    Q_OBJECT
public:
    EditorStatusChipView(const EditorStatusChip &chip, QWidget *parent = nullptr);
    QString text() const { return m_chip.text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EditorStatusChip m_chip;
};

// The row under a composer through which the user sees and changes the model,
// the thinking level and the permission mode of the account the composer talks
// to; for a conversation an editor manages, read-only status chips instead.
// It carries the full-access confirmation, the one-time mode notice and the
// gone-model alert.
class ModelControls final : public KitWidget
{
    Q_OBJECT
public:
    // The controls read and write `workspace`, as the model does; `lists`
    // keeps the last good model list of each host and account.
    ModelControls(Workspace &workspace, ModelControlsInputs inputs, ModelListMemory &lists,
                  QWidget *parent = nullptr);
    ~ModelControls() override;

    ModelControlsModel &model() const { return *m_model; }
    ModelChip *modelChip() const { return m_modelChip; }
    ModelChip *thinkingChip() const { return m_thinkingChip; }
    ModelChip *permissionChip() const { return m_permissionChip; }
    // The alert on screen now, if any.
    QMessageBox *fullAccessAlert() const { return m_fullAccess; }
    QMessageBox *noticeAlert() const { return m_notice; }
    QMessageBox *goneAlert() const { return m_gone; }

protected:
    void refresh() override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void applyAlerts();
    void followWindow();
    QStringList lookParts() const;

    ModelControlsModel *m_model;
    WindowPresence *m_presence = nullptr;
    QWidget *m_chips;
    ModelChip *m_modelChip;
    ModelChip *m_thinkingChip;
    ModelChip *m_permissionChip;
    QWidget *m_editorStatus;
    QBoxLayout *m_editorLayout;
    QPointer<QMessageBox> m_fullAccess;
    QPointer<QMessageBox> m_notice;
    QPointer<QMessageBox> m_gone;
};
