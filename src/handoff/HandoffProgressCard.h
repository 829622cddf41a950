#pragma once

#include "handoff/core/HandoffPhase.h"
#include "ui-kit/Look.h"

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

class QLabel;
class QWidget;

// What the handoff progress card shows, without widgets.
namespace handoffprogress {
// Whole minutes and two-digit seconds ("61:05"); a negative time is 0:00.
QString elapsed(qint64 seconds);
// The note under the steps: the longer one for a long conversation.
QString note(bool longConversation);
} // namespace handoffprogress

// The card of a handoff while it runs: exporting the source conversation,
// then waiting for the target to take over with a clock that counts from
// the start, and a note on how long it may take. It only shows the values
// it is given.
class HandoffProgressCard final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandoffProgressCard)
public:
    HandoffProgressCard(QString source, QString target, HandoffPhase phase, QDateTime startedAt,
                        bool longConversation = false, QWidget *parent = nullptr);

    void setValues(QString source, QString target, HandoffPhase phase, QDateTime startedAt,
                   bool longConversation);
    // The clock as shown, empty while exporting.
    QString clockText() const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showClock();
    QCoro::Task<> tick(quint64 generation);

    QString m_source;
    QString m_target;
    HandoffPhase m_phase;
    QDateTime m_startedAt;
    bool m_long;
    quint64 m_generation = 0;
    QWidget *m_firstIcon;
    QLabel *m_firstText;
    QWidget *m_secondIcon;
    QLabel *m_secondText;
    QLabel *m_clockLabel;
    QLabel *m_note;
};
