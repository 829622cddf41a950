/*
 * Shows the modal sheet that fills in a GithubWriteForm for either a draft pull request or a
 * review, as the target decides. The constructor restores the form first, builds the widgets from
 * the form's values and wires each field's edits back to the form's setters. The form's changed
 * signal drives refresh, the one place that decides what is visible and enabled from busy,
 * submitted, error and canSubmit. Submitting goes through askToSubmit, which opens a confirmation
 * box and calls the form's submit only when that box's submit button was clicked. The form's
 * completed signal and the error section's reload button both call the onComplete callback.
 */
#include "github/GithubWriteView.h"

#include "github/GithubWidgets.h"
#include "github/core/GithubRules.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QPushButton *githubWriteButton(const QString &text, const QString &name, bool primary, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    // Auto-default is off so a focused button does not become the default; only a button made with
    // primary set takes Enter.
    button->setDefault(primary);
    button->setAutoDefault(false);
    return button;
}
} // namespace

GithubWriteView::GithubWriteView(GithubWriteTarget target, GithubRequests requests,
                                 std::function<void()> onComplete, std::function<void(const QUrl &)> openLink,
                                 QWidget *parent)
    : QDialog(parent), m_form(new GithubWriteForm(std::move(target), std::move(requests), this)),
      m_onComplete(std::move(onComplete)), m_openLink(std::move(openLink))
{
    const GithubWriteTarget &t = m_form->target();
    // reviews() on the target picks the mode: the review title and fields when true, the draft
    // pull request ones otherwise.
    const QString title = t.reviews() ? L("提交评审意见") : L("创建草稿 PR");
    setObjectName(QStringLiteral("githubWriteSheet"));
    hapticScope(this, QStringLiteral("github-submit"));
    setWindowTitle(title);
    setAccessibleName(title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 500);
    resize(600, 620);
    githubwidgets::applySheetStyle(this);
    // Restored before any field is built, because the fields below read their starting text and
    // choice from the form.
    m_form->restore();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 12);
    outer->setSpacing(10);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 16, 0);
    m_done = githubWriteButton(L("完成"), QStringLiteral("githubWriteDone"), false, this);
    // Done goes through reject, which the override below ignores while the form is busy.
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::reject);
    bar->addWidget(m_done);
    bar->addStretch(1);
    bar->addWidget(githubwidgets::text(title, TextStyle::headline, &Ink::text, this, false, false));
    bar->addStretch(1);
    m_ring = new SpinningRing(16, this);
    bar->addWidget(m_ring);
    m_submit = githubWriteButton(L("提交", TextContext("github.write")), QStringLiteral("githubWriteSubmit"),
                                 true, this);
    connect(m_submit, &QAbstractButton::clicked, this, &GithubWriteView::askToSubmit);
    bar->addWidget(m_submit);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("githubWritePage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(16);

    auto *context = new GithubSection(QString(), QString(), page);
    context->addRow(githubwidgets::labelledValue(L("仓库"), t.repository));
    context->addRow(githubwidgets::labelledValue(QStringLiteral("GitHub"), u'@' + t.login));
    // Only the first eight characters of the head commit are shown; the line is selectable so it
    // can be copied.
    context->addRow(githubwidgets::text(t.branch + QStringLiteral(" · ") + t.head.left(8), TextStyle::caption,
                                        &Ink::muted, nullptr, true));
    layout->addWidget(context);

    m_result = new GithubSection(QString(), QString(), page);
    m_result->setObjectName(QStringLiteral("githubWriteResult"));
    auto *done = new PlainLabel(m_result);
    done->setText(L("已提交到 GitHub"));
    done->setObjectName(QStringLiteral("githubSubmitted"));
    done->setFont(fonts::styledFont(TextStyle::headline));
    m_result->addRow(done);
    m_resultLink = qobject_cast<QPushButton *>(githubwidgets::rowButton(
        L("在 GitHub 打开"), QStringLiteral("safari"), QStringLiteral("githubResultLink"), nullptr));
    m_result->addRow(m_resultLink);
    connect(m_resultLink, &QAbstractButton::clicked, this, [this] {
        // Nothing opens unless the form has a result URL, githubrules::webLink makes a link from
        // it and an openLink callback was given.
        if (const auto url = m_form->resultURL() ? githubrules::webLink(*m_form->resultURL()) : std::nullopt)
            if (m_openLink)
                m_openLink(*url);
    });
    layout->addWidget(m_result);

    m_inputs = new QWidget(page);
    auto *inputs = new QVBoxLayout(m_inputs);
    inputs->setContentsMargins(0, 0, 0, 0);
    inputs->setSpacing(16);
    auto *fields = new GithubSection(QString(), QString(), m_inputs);
    if (!t.reviews()) {
        // The title and base edits exist only for a draft; in review mode m_title and m_base stay
        // null, which showEvent tests.
        m_title = new QLineEdit(m_form->title(), fields);
        m_title->setObjectName(QStringLiteral("githubWriteTitle"));
        m_title->setPlaceholderText(L("PR 标题"));
        m_title->setAccessibleName(L("PR 标题"));
        connect(m_title, &QLineEdit::textChanged, m_form, &GithubWriteForm::setTitle);
        fields->addRow(m_title);
        m_base = new QLineEdit(m_form->base(), fields);
        m_base->setObjectName(QStringLiteral("githubWriteBase"));
        m_base->setPlaceholderText(L("目标分支"));
        m_base->setAccessibleName(L("目标分支"));
        connect(m_base, &QLineEdit::textChanged, m_form, &GithubWriteForm::setBase);
        fields->addRow(m_base);
        fields->addRow(githubwidgets::text(L("使用已推送分支创建草稿 PR；未提交的改动不会包含在 PR 中。"),
                                           TextStyle::caption, &Ink::muted));
    } else {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(
            githubwidgets::text(L("评审类型"), TextStyle::body, &Ink::text, row, false, false));
        m_event = new QComboBox(row);
        m_event->setObjectName(QStringLiteral("githubWriteEvent"));
        m_event->setAccessibleName(L("评审类型"));
        m_event->addItem(L("评论"), QStringLiteral("COMMENT"));
        m_event->addItem(L("批准", TextContext("github.write")), QStringLiteral("APPROVE"));
        m_event->addItem(L("请求修改"), QStringLiteral("REQUEST_CHANGES"));
        // findData gives -1 when the saved event matches no item, and std::max turns that into
        // index 0, the comment item.
        m_event->setCurrentIndex(std::max(0, m_event->findData(m_form->event())));
        connect(m_event, &QComboBox::currentIndexChanged, this,
                [this] { m_form->setEvent(m_event->currentData().toString()); });
        rowLayout->addStretch(1);
        rowLayout->addWidget(m_event);
        fields->addRow(row);
    }
    inputs->addWidget(fields);

    m_headCheck = new GithubSection(QString(), QString(), m_inputs);
    m_headCheck->setObjectName(QStringLiteral("githubHeadCheck"));
    m_headCheck->addRow(
        githubwidgets::text(L("草稿来自先前的提交，请先重新检查 Diff。"), TextStyle::callout, &Ink::text));
    QAbstractButton *checked =
        githubwidgets::rowButton(L("已核对当前提交"), QStringLiteral("checkmark.circle"),
                                 QStringLiteral("githubHeadChecked"), nullptr);
    connect(checked, &QAbstractButton::clicked, m_form, &GithubWriteForm::confirmHead);
    m_headCheck->addRow(checked);
    inputs->addWidget(m_headCheck);

    auto *description = new GithubSection(L("说明"), QString(), m_inputs);
    // Created without a parent; addRow below reparents it into the section's frame, as it does for
    // the other rows made with none.
    m_body = new QPlainTextEdit(m_form->bodyText());
    m_body->setObjectName(QStringLiteral("githubWriteBody"));
    m_body->setAccessibleName(L("说明"));
    m_body->setMinimumHeight(160);
    m_body->setFrameShape(QFrame::NoFrame);
    // Tab moves focus out of the body instead of inserting a tab character.
    m_body->setTabChangesFocus(true);
    m_body->setFont(fonts::styledFont(TextStyle::body));
    connect(m_body, &QPlainTextEdit::textChanged, this,
            [this] { m_form->setBodyText(m_body->toPlainText()); });
    description->addRow(m_body);
    inputs->addWidget(description);

    m_errorSection = new GithubSection(QString(), QString(), m_inputs);
    m_error = githubwidgets::text(QString(), TextStyle::callout, &Ink::danger, nullptr, true);
    m_error->setObjectName(QStringLiteral("githubWriteError"));
    m_errorSection->addRow(m_error);
    QAbstractButton *reload = githubwidgets::rowButton(L("刷新 PR 状态"), QStringLiteral("arrow.clockwise"),
                                                       QStringLiteral("githubRefreshState"), nullptr);
    // Reloading hands control back through onComplete and closes through the base reject, not the
    // override above.
    connect(reload, &QAbstractButton::clicked, this, [this] {
        if (m_onComplete)
            m_onComplete();
        QDialog::reject();
    });
    m_errorSection->addRow(reload);
    inputs->addWidget(m_errorSection);
    layout->addWidget(m_inputs);
    layout->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // Every form change re-runs refresh; the call at the end sets the first state before any
    // change arrives.
    connect(m_form, &GithubWriteForm::changed, this, &GithubWriteView::refresh);
    connect(m_form, &GithubWriteForm::completed, this, [this] {
        if (m_onComplete)
            m_onComplete();
    });
    refresh();
}

void GithubWriteView::refresh()
{
    const bool busy = m_form->busy();
    const bool submitted = m_form->submitted();
    m_result->setVisible(submitted);
    // The link row shows only when a result URL exists and webLink can make a web link from it,
    // the same test the click handler makes.
    m_resultLink->setVisible(submitted && m_form->resultURL() && githubrules::webLink(*m_form->resultURL()));
    m_inputs->setVisible(!submitted);
    // While posting the inputs stay visible but disabled, so no field can change mid-request.
    m_inputs->setEnabled(!busy);
    m_headCheck->setVisible(m_form->needsHeadCheck());
    m_errorSection->setVisible(m_form->error().has_value());
    m_error->setText(m_form->error().value_or(QString()));
    m_submit->setVisible(!submitted);
    m_submit->setEnabled(m_form->canSubmit());
    m_done->setEnabled(!busy);
    m_ring->setVisible(busy);
    m_ring->setSpinning(busy);
}

void GithubWriteView::askToSubmit()
{
    // m_confirm is a QPointer, so it turns null once the box closes and deletes itself; while it
    // is set, a second press does nothing.
    if (!m_form->canSubmit() || m_confirm)
        return;
    // The title is the dialog's text too: a desktop message box keeps its
    // window title out of sight.
    m_confirm = new QMessageBox(QMessageBox::Question, L("确认提交到 GitHub？"), L("确认提交到 GitHub？"),
                                QMessageBox::NoButton, this);
    m_confirm->setInformativeText(m_form->confirmationMessage());
    m_confirm->setObjectName(QStringLiteral("githubConfirm"));
    showPlainly(m_confirm);
    m_confirm->setAccessibleName(L("确认提交到 GitHub？"));
    QPushButton *submit =
        m_confirm->addButton(L("提交", TextContext("github.write")), QMessageBox::AcceptRole);
    submit->setObjectName(QStringLiteral("githubConfirmSubmit"));
    QPushButton *cancel = m_confirm->addButton(L("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("githubConfirmCancel"));
    // Cancel is the default, so Enter in the box does not post.
    m_confirm->setDefaultButton(cancel);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    // The guarded copy lets the lambda test that the box still exists before reading
    // clickedButton, since the box deletes itself on close.
    QPointer<QMessageBox> box = m_confirm;
    connect(m_confirm, &QDialog::finished, this, [this, box, submit] {
        if (box && box->clickedButton() == submit)
            (void)m_form->submit();
    });
    m_confirm->open();
}

void GithubWriteView::reject()
{
    // Nothing closes the form while the host is posting.
    if (m_form->busy())
        return;
    QDialog::reject();
}

void GithubWriteView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // In draft mode an empty title takes the focus first; otherwise, and always in review mode,
    // the body does.
    if (m_title && m_title->text().isEmpty())
        m_title->setFocus();
    else
        m_body->setFocus();
}
