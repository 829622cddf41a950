#pragma once

#include "rounds/core/TaskPlan.h"
#include "ui-kit/Look.h"

class LiveCount;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The colours the checklist draws with.
namespace taskchecklist {
// The status symbol: success when done, text while in progress, else muted.
InkColor Ink::*symbolColor(const TaskPlan::Item &item);
// The count of finished tasks: muted at 0, success above.
InkColor Ink::*countColor(int completed);
// "/ 7": the number of tasks after the count.
QString totalText(qsizetype count);
} // namespace taskchecklist

// A conversation's task plan as a checklist: title and progress, a row per
// task with its status symbol, present-tense line and unfinished
// prerequisites, a window of six tasks around the one in progress in a long
// plan until the user asks for all, and a copy of the whole list as
// Markdown. The compact form (the run inspector) has smaller text and no
// surface.
class TaskChecklist final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskChecklist)
public:
    explicit TaskChecklist(TaskPlan plan, bool compact = false, QWidget *parent = nullptr);

    void setPlan(TaskPlan plan);
    const TaskPlan &plan() const { return m_plan; }
    bool expanded() const { return m_expanded; }
    bool copied() const { return m_copied; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildRows();
    void copy();

    TaskPlan m_plan;
    bool m_compact;
    bool m_expanded = false;
    bool m_copied = false;

    QVBoxLayout *m_layout;
    QLabel *m_title;
    QWidget *m_progress;
    QLabel *m_doneLabel;
    LiveCount *m_count = nullptr;
    InkColor Ink::*m_countColor = nullptr;
    QLabel *m_total;
    QToolButton *m_copy;
    QWidget *m_rows;
    QToolButton *m_expand;
    QLabel *m_truncated;
};
