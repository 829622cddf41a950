#pragma once

#include "github/core/GithubReviewStart.h"
#include "ui-kit/Look.h"

#include <QPointer>

class QLabel;
#include <QMessageBox>
class QPushButton;
class SpinningRing;

// The row that starts an AI review: "AI 代码评审", then the engine's name,
// or a spinning ring while the start is in flight. A failed start shows the
// alert "无法启动评审". The start itself (and its request identifier) is
// the owner's, so that a redrawn row retries with the same identifier.
class GithubReviewButton final : public KitWidget
{
    Q_OBJECT
public:
    explicit GithubReviewButton(GithubReviewStart &start, QWidget *parent = nullptr);
    QPushButton *button() const { return m_button; }
    QMessageBox *alert() const { return m_alert; }

protected:
    void refresh() override;

private:
    GithubReviewStart &m_start;
    QPushButton *m_button;
    QLabel *m_engine;
    SpinningRing *m_ring;
    QPointer<QMessageBox> m_alert;
};
