/*
 * Builds the review-starting row and keeps it in step with the shared start object. A click asks
 * the start to begin, and each change signal from it redraws the row. While busy, the button is
 * disabled and the ring replaces the engine name. An error opens one warning dialog at a time, and
 * closing that dialog clears the error.
 */
#include "github/GithubReviewButton.h"

#include "github/GithubWidgets.h"
#include "text/Localization.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

GithubReviewButton::GithubReviewButton(GithubReviewStart &start, QWidget *parent)
    : KitWidget(parent), m_start(start)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = qobject_cast<QPushButton *>(githubwidgets::rowButton(
        L("AI 代码评审"), QStringLiteral("checkmark.bubble"), QStringLiteral("githubAIReview"), this));
    layout->addWidget(m_button, 1);
    m_engine = githubwidgets::text(m_start.engineName(), TextStyle::caption, &Ink::muted, this, false, false);
    layout->addWidget(m_engine);
    m_ring = new SpinningRing(14, this);
    layout->addWidget(m_ring);
    // The result of start() is dropped; its outcome arrives through the changed signal.
    connect(m_button, &QAbstractButton::clicked, this, [this] { (void)m_start.start(); });
    connect(&m_start, &GithubReviewStart::changed, this, &GithubReviewButton::refresh);
    refresh();
}

void GithubReviewButton::refresh()
{
    const bool busy = m_start.busy();
    m_button->setEnabled(!busy);
    m_engine->setVisible(!busy);
    m_engine->setText(m_start.engineName());
    m_ring->setVisible(busy);
    m_ring->setSpinning(busy);
    // m_alert turns null once the dialog deletes itself on close, so a later error can show a new
    // alert.
    if (m_start.error() && !m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, L("无法启动评审"), *m_start.error(),
                                  QMessageBox::NoButton, this);
        m_alert->setObjectName(QStringLiteral("githubReviewAlert"));
        showPlainly(m_alert);
        m_alert->setAccessibleName(L("无法启动评审"));
        m_alert->addButton(L("完成"), QMessageBox::RejectRole);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<GithubReviewButton> self(this);
        // However the alert goes away, the error goes with it.
        connect(m_alert, &QDialog::finished, this, [self] {
            if (self)
                self->m_start.clearError();
        });
        // open() returns at once, so refresh never blocks on the dialog.
        m_alert->open();
    }
}
