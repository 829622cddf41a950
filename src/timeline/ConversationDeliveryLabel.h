#pragma once

#include "ui-kit/Look.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;

// The one-line delivery state of a prompt the host handed on to another
// client. It draws itself again once, when the ten seconds after `since`
// have passed, and at no other time of its own accord.
class ConversationDeliveryLabel final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationDeliveryLabel)
public:
    ConversationDeliveryLabel(QString state, std::optional<QString> target, std::optional<QDateTime> since,
                              QWidget *parent = nullptr);

    void setState(QString state, std::optional<QString> target, std::optional<QDateTime> since);
    QString text() const;
    bool waited() const { return m_waited; }

protected:
    void refresh() override;

private:
    void schedule();
    QCoro::Task<> redrawAtDeadline(quint64 generation, double seconds);

    QString m_state;
    std::optional<QString> m_target;
    std::optional<QDateTime> m_since;
    QLabel *m_label;
    bool m_waited = false;
    quint64 m_generation = 0;
};
