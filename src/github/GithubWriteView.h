#pragma once

#include "github/core/GithubWriteForm.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
#include <QMessageBox>
class QPlainTextEdit;
class QPushButton;
class QUrl;
class SpinningRing;
class GithubSection;

// The sheet that writes a draft pull request (no number) or a review of an
// open one: the repository, login and commit it is written against, the
// fields, a head check for a draft from an earlier commit, and "提交",
// which asks for a confirmation naming the login, the repository and the
// target before the host posts anything.
class GithubWriteView final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubWriteView)
public:
    GithubWriteView(GithubWriteTarget target, GithubRequests requests, std::function<void()> onComplete,
                    std::function<void(const QUrl &)> openLink, QWidget *parent = nullptr);

    GithubWriteForm &form() const { return *m_form; }
    QMessageBox *confirmation() const { return m_confirm; }
    // Asks for the confirmation (what "提交" does).
    void askToSubmit();

protected:
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    GithubWriteForm *m_form;
    std::function<void()> m_onComplete;
    std::function<void(const QUrl &)> m_openLink;
    GithubSection *m_result;
    QPushButton *m_resultLink;
    QWidget *m_inputs;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_base = nullptr;
    QComboBox *m_event = nullptr;
    GithubSection *m_headCheck;
    QPlainTextEdit *m_body;
    GithubSection *m_errorSection;
    QLabel *m_error;
    QPushButton *m_done;
    QPushButton *m_submit;
    SpinningRing *m_ring;
    QPointer<QMessageBox> m_confirm;
};
