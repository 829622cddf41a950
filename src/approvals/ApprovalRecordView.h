#pragma once

#include "approvals/core/ApprovalRecord.h"
#include "model/Pairing.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QVBoxLayout;

// The host's approval record as a sheet: newest first, a filter for
// high-risk entries, older pages on demand, and a warning when the host
// finds its record broken. It changes nothing on the host.
class ApprovalRecordView final : public QDialog
{
    Q_OBJECT
public:
    // The record of the host of `pairing`, read through `relay` for a
    // relayed host.
    ApprovalRecordView(Pairing pairing, std::shared_ptr<RelayTransport> relay, QWidget *parent = nullptr);

    const approvalrecord::State &state() const { return m_state; }
    void setHighOnly(bool highOnly);
    // Loads the newest page (again), replacing what is shown once it comes.
    void load();
    void loadMore();
    // Shows a state as loaded, for pictures of the view.
    void showState(approvalrecord::State state);

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    static QCoro::Task<> runLoad(QPointer<ApprovalRecordView> self, HostClient client, bool highOnly,
                                 quint64 generation);
    static QCoro::Task<> runMore(QPointer<ApprovalRecordView> self, HostClient client, bool highOnly,
                                 qint64 cursor);

    Pairing m_pairing;
    std::shared_ptr<RelayTransport> m_relay;
    approvalrecord::State m_state;
    quint64 m_generation = 0;
    QCheckBox *m_highOnly;
    QVBoxLayout *m_top;
    QVBoxLayout *m_rows;
};
