#pragma once

#include "outbox/OutboxSender.h"
#include "ui-kit/Look.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ErrorLine;
class QLabel;
class QTimer;
class QVBoxLayout;
class QAbstractButton;

// The three dots of a prompt being sent: a wave that runs through them once
// every 1.2 s; they stand still with reduced motion.
class PendingDotsView final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingDotsView)
public:
    explicit PendingDotsView(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The opacity and lift each dot is drawn with now.
    double dotOpacity(int dot) const;
    double dotLift(int dot) const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    double seconds() const;
    QTimer *m_timer;
};

// Stands in a conversation for a prompt its transcript does not show yet:
// the user's own message with its photos, right-aligned, and one status line
// saying where the prompt stands (sending, waiting for the network, failed,
// uncertain) with the actions that fit: retry, withdraw or the send records.
class PendingBubbleView final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingBubbleView)
public:
    struct Actions
    {
        // Opens the send records.
        std::function<void()> showRecords;
        // Puts a withdrawn prompt back into the composer.
        std::function<void(const OutboxSender::Withdrawn &)> restore;
        // Through the outbox the bubble is shown from (left out: the bubble
        // offers them to no effect).
        std::function<void(const QString &id)> retry;
        std::function<QCoro::Task<std::optional<OutboxSender::Withdrawn>>(QString id)> withdraw;
    };

    PendingBubbleView(OutboxSender::Item item, Actions actions, QWidget *parent = nullptr);
    ~PendingBubbleView() override;

    // A newer copy of the same prompt; the withdraw state stays.
    void setItem(OutboxSender::Item item);
    const OutboxSender::Item &item() const { return m_item; }
    bool withdrawing() const { return m_withdrawing; }
    const std::optional<QString> &withdrawError() const { return m_withdrawError; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void refresh() override;

private:
    void rebuild();
    QWidget *makeBubble();
    QWidget *makeStatus();
    void startWithdraw();
    QCoro::Task<> runWithdraw();

    OutboxSender::Item m_item;
    Actions m_actions;
    bool m_withdrawing = false;
    std::optional<QString> m_withdrawError;
    QVBoxLayout *m_layout;
    QAbstractButton *m_withdrawButton = nullptr;
    ErrorLine *m_errorLine = nullptr;
};
