#pragma once

#include "model/JobApproval.h"
#include "ui-kit/Look.h"

#include <QSet>

class QVBoxLayout;

// The preview of the file edits an approval asks to apply: what it cannot
// show, then each file with its badge, counts, notes and diff lines, the
// first twelve until the file is expanded.
class ApprovalPatchView final : public KitWidget
{
    Q_OBJECT
public:
    explicit ApprovalPatchView(JobApproval::Patch patch, QWidget *parent = nullptr);
    bool expanded(int index) const { return m_open.contains(index); }
    void toggle(int index);

protected:
    void refresh() override;

private:
    JobApproval::Patch m_patch;
    QSet<int> m_open;
    QVBoxLayout *m_layout;
};
