#pragma once

#include "ui-kit/Look.h"

#include <QDateTime>

// The row between rounds that lie apart in time: the time, between two wavy
// hairlines that share the width the label leaves. The label never wraps or
// shrinks; one accessible element read as the time.
class ConversationTimeDividerView final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationTimeDividerView)
public:
    explicit ConversationTimeDividerView(QDateTime date, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    // The moment the label is formatted against; the current time by default.
    void setNow(const QDateTime &now);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QDateTime m_date;
    std::optional<QDateTime> m_now;
    QString m_label;
};
