/*
 * Shows the dialog in which a conversation is handed to another account, acting as a view over
 * HandoffSheetModel. The constructor creates the model and widgets and stacks them in fields(). It
 * wires widget input to model setters and connects the model's changed signal to apply(), which
 * copies all model state onto the widgets; the model's opened signal accepts the dialog. refresh()
 * resets translated texts, fonts and colours and then runs apply(). On the first show, showEvent()
 * prepares the model and moves focus once the show has finished, while reject() refuses to close
 * during a submission.
 */
#include "handoff/HandoffSheet.h"

#include "feedback/FriendlyError.h"
#include "handoff/HandoffProgressCard.h"
#include "handoff/HandoffSheetParts.h"
#include "handoff/core/HandoffSheetModel.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"

#include <QPainter>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The brief as read: a tap opens or closes its long form.
class HandoffBriefPreview final : public PlainLabel
{
public:
    // Callers rely on the label holding plain text with 12-px margins that keep the text clear of
    // the drawn frame.
    HandoffBriefPreview(std::function<void()> tapped, QWidget *parent)
        : PlainLabel(parent), m_tapped(std::move(tapped))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setContentsMargins(12, 12, 12, 12);
        setCursor(Qt::PointingHandCursor);
        setTextInteractionFlags(Qt::NoTextInteraction);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts only when the left button is released inside the label, so dragging off
        // cancels it. An empty callback is ignored.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tapped)
            m_tapped();
    }
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            paint::fill(painter, QRectF(rect()), 10, ink(&Ink::surface));
            paint::strokeInside(painter, QRectF(rect()), 10, ink(&Ink::border));
        }
        QLabel::paintEvent(event);
    }

private:
    std::function<void()> m_tapped;
};

// Tab moves focus onward instead of inserting a tab character, so keyboard users can leave the
// editor.
QPlainTextEdit *handoffEditor(QWidget *parent, const QString &name, const QString &accessible)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    edit->setTabChangesFocus(true);
    return edit;
}

void handoffSetText(QPlainTextEdit *edit, const QString &text)
{
    // setPlainText clears the undo history and moves the cursor. It also emits textChanged, which
    // would pass the same text back to the model, so equal text is skipped.
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
}
} // namespace

// The model is parented to the sheet. The progress card starts empty in the exporting phase until
// apply() fills it, and candidate taps reach the model by account id.
HandoffSheet::HandoffSheet(std::shared_ptr<HandoffSheetEnvironment> environment, Conversation session,
                           QString initialDraft, std::optional<QString> upToTurnId, QWidget *parent)
    : KitSheet(L("联合接力"), std::nullopt, QStringLiteral("bolt.horizontal.circle.fill"), 640, true, parent),
      m_model(new HandoffSheetModel(std::move(environment), std::move(session), std::move(initialDraft),
                                    std::move(upToTurnId), this)),
      m_error(new ErrorLine(QString(), FriendlyError::wording(), this)),
      m_failure(new HandoffRunFailureCard(this)),
      m_progress(
          new HandoffProgressCard(QString(), QString(), HandoffPhase::exporting, QDateTime(), false, this)),
      m_targetHeading(handoffsheetparts::heading(QString(), this)),
      m_candidates(new HandoffCandidateList([this](const QString &id) { m_model->tapCandidate(id); }, this)),
      m_instructionHeading(handoffsheetparts::heading(QString(), this)),
      m_instruction(handoffEditor(this, QStringLiteral("handoffInstruction"), L("下一步指令"))),
      m_briefHeading(handoffsheetparts::heading(QString(), this)), m_briefLoading(new PlainLabel(this)),
      m_briefToggle(new KitButton(QString(), ButtonRole::secondary, true)),
      m_briefEdit(new KitButton(QString(), ButtonRole::secondary, true)),
      m_briefEditor(handoffEditor(this, QStringLiteral("handoffBriefEditor"), L("接力上下文预览（可编辑）"))),
      m_briefPreview(new HandoffBriefPreview([this] { m_model->tapPreview(); }, this)),
      m_cancel(new KitButton(L("取消"))), m_submit(new KitButton(QString(), ButtonRole::primary))
{
    setObjectName(QStringLiteral("handoffSheet"));
    setAccessibleName(L("联合接力"));
    setMinimumHeight(560);
    hapticScope(this, QStringLiteral("union-handoff"));
    m_error->setObjectName(QStringLiteral("handoffError"));
    fields()->addWidget(m_error);
    fields()->addWidget(m_failure);
    fields()->addWidget(m_progress);

    auto *targets = new QVBoxLayout;
    targets->setSpacing(8);
    targets->addWidget(m_targetHeading);
    targets->addWidget(m_candidates);
    fields()->addLayout(targets);

    auto *instruction = new QVBoxLayout;
    instruction->setSpacing(8);
    instruction->addWidget(m_instructionHeading);
    m_instruction->setPlaceholderText(L("可选：告诉接手的 CLI 下一步做什么"));
    const int line = QFontMetrics(fonts::styledFont(TextStyle::subheadline)).lineSpacing();
    // The instruction editor is three lines tall plus 24 px; for example, a line spacing of 20 px
    // gives 84 px.
    m_instruction->setFixedHeight(line * 3 + 24);
    instruction->addWidget(m_instruction);
    fields()->addLayout(instruction);

    auto *brief = new QVBoxLayout;
    brief->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_briefHeading);
    m_briefLoading->setObjectName(QStringLiteral("handoffBriefLoading"));
    header->addWidget(m_briefLoading);
    header->addStretch(1);
    m_briefToggle->setObjectName(QStringLiteral("handoffBriefToggle"));
    header->addWidget(m_briefToggle);
    m_briefEdit->setObjectName(QStringLiteral("handoffBriefEdit"));
    m_briefEdit->setAccessibleName(L("编辑接力上下文"));
    header->addWidget(m_briefEdit);
    brief->addLayout(header);
    // The brief editor grows between 160 and 240 px.
    m_briefEditor->setMinimumHeight(160);
    m_briefEditor->setMaximumHeight(240);
    brief->addWidget(m_briefEditor);
    m_briefPreview->setObjectName(QStringLiteral("handoffBriefPreview"));
    brief->addWidget(m_briefPreview);
    fields()->addLayout(brief);

    m_cancel->setObjectName(QStringLiteral("handoffCancel"));
    m_cancel->setAccessibleName(L("取消"));
    addAction(m_cancel);
    m_submit->setObjectName(QStringLiteral("handoffSubmit"));
    addAction(m_submit);

    connect(m_cancel, &QAbstractButton::clicked, this, &HandoffSheet::reject);
    // The task returned by submit() is dropped; progress and outcome return through the model's
    // signals.
    connect(m_submit, &QAbstractButton::clicked, this, [this] { (void)m_model->submit(); });
    connect(m_briefToggle, &QAbstractButton::clicked, this, [this] { m_model->pressToggle(); });
    connect(m_briefEdit, &QAbstractButton::clicked, this, [this] {
        m_model->pressEdit();
        m_briefEditor->setFocus(Qt::OtherFocusReason);
    });
    connect(m_instruction, &QPlainTextEdit::textChanged, this,
            [this] { m_model->setNextInstruction(m_instruction->toPlainText()); });
    connect(m_briefEditor, &QPlainTextEdit::textChanged, this,
            [this] { m_model->setHandoffMarkdown(m_briefEditor->toPlainText()); });
    // Every model change re-applies the whole state. When the model opens the new conversation,
    // the sheet closes as accepted.
    connect(m_model, &HandoffSheetModel::changed, this, &HandoffSheet::apply);
    connect(m_model, &HandoffSheetModel::opened, this, &QDialog::accept);
    // refresh() fills the texts and runs the first apply().
    refresh();
}

void HandoffSheet::reject()
{
    // A running handoff keeps the sheet until it opens the new conversation
    // or ends with its card or error line (its wait has a deadline): a
    // sheet closed meanwhile would open nothing, and the next one would
    // start a second handoff. Escape and the frame end here too.
    if (m_model->submitting())
        return;
    // The model is stopped before the dialog closes.
    m_model->stop();
    KitSheet::reject();
}

void HandoffSheet::showEvent(QShowEvent *event)
{
    KitSheet::showEvent(event);
    // m_prepared keeps a sheet that is shown again from preparing the model a second time.
    if (!m_prepared) {
        m_prepared = true;
        (void)m_model->prepare();
        // The zero-delay timer waits until the show has completed. Focus goes to the first enabled
        // candidate row (rows are disabled when signed out or locked) or else to the instruction
        // editor.
        QTimer::singleShot(0, this, [this] {
            if (!m_candidates->rows().isEmpty())
                for (QWidget *row : m_candidates->rows())
                    if (row->isEnabled()) {
                        row->setFocus(Qt::OtherFocusReason);
                        return;
                    }
            m_instruction->setFocus(Qt::OtherFocusReason);
        });
    }
}

void HandoffSheet::refresh()
{
    KitSheet::refresh();
    // Without a model there is nothing to style or apply, so the method returns after the base
    // refresh.
    if (!m_model)
        return;
    m_targetHeading->setText(L("选择接力账号"));
    m_instructionHeading->setText(L("下一步指令"));
    m_briefHeading->setText(L("接力上下文预览（可编辑）"));
    m_briefLoading->setText(L("正在生成接力检查点…"));
    m_briefEdit->setText(L("编辑"));
    m_briefLoading->setFont(fonts::styledFont(TextStyle::caption2));
    paint::setTextColor(m_briefLoading, Look::shared().color(&Ink::muted));
    for (QLabel *heading : {m_targetHeading, m_instructionHeading, m_briefHeading}) {
        heading->setFont(fonts::styledFont(TextStyle::headline));
        paint::setTextColor(heading, Look::shared().color(&Ink::text));
    }
    m_instruction->setFont(fonts::styledFont(TextStyle::subheadline));
    m_briefEditor->setFont(fonts::styledFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    m_briefPreview->setFont(fonts::styledFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    paint::setTextColor(m_briefPreview, Look::shared().color(&Ink::muted));
    // apply() runs after the fonts are set, because the preview's maximum height is measured from
    // its font.
    apply();
}

void HandoffSheet::apply()
{
    const HandoffSheetModel &m = *m_model;
    // The error line is shown only when the model holds an error, and its message is emptied
    // otherwise.
    m_error->setVisible(m.error().has_value());
    m_error->setMessage(m.error().value_or(QString()));
    // The failure card is hidden while a submission runs, so it never shows together with the
    // progress card. Its content still updates whenever a failure exists.
    m_failure->setVisible(m.handoffFailure() && !m.submitting());
    if (m.handoffFailure())
        m_failure->setFailure(*m.handoffFailure());
    m_progress->setVisible(m.submitting());
    // Values reach the progress card only while submitting, and setValues restarts its clock only
    // when the phase or start time changes.
    if (m.submitting())
        m_progress->setValues(m.sourceName(), m.targetName(), m.handoffPhase(), m.handoffStartedAt(),
                              m.handoffIsLong());
    m_candidates->setCandidates(m.candidates());
    // Rows are marked with the selected id, the conversation's own account as current, and any
    // per-target failure. All rows are locked during a submission.
    m_candidates->setStates(m.selectedAccountId(), m.session().accountId, m.failedTargets(), m.submitting());
    handoffSetText(m_instruction, m.nextInstruction());
    m_briefLoading->setVisible(m.loadingCheckpoint());
    m_briefToggle->setText(m.toggleTitle());
    m_briefToggle->setAccessibleName(m.toggleTitle());
    m_briefEdit->setVisible(!m.editingContext());
    m_briefEditor->setVisible(m.editingContext());
    // Editor text is written only while editing, so a hidden editor does not overwrite the model's
    // markdown through textChanged.
    if (m.editingContext())
        handoffSetText(m_briefEditor, m.handoffMarkdown());
    m_briefPreview->setVisible(!m.editingContext());
    m_briefPreview->setText(m.previewText());
    const QFontMetrics metrics(m_briefPreview->font());
    // The preview is capped at 5 lines when collapsed and 40 when expanded, plus 26 px, 24 of
    // which are the label's margins. For example, a 16-px line spacing gives 106 px or 666 px.
    m_briefPreview->setMaximumHeight(metrics.lineSpacing() * (m.previewExpanded() ? 40 : 5) + 26);
    // The button text names the target in both states, and the accessible name follows it.
    m_submit->setText(m.submitting() ? L("正在接力至 {0}…", m.targetName())
                                     : L("使用 {0} 继续", m.targetName()));
    m_submit->setAccessibleName(m_submit->text());
    m_submit->setEnabled(m.canSubmit());
    // During a submission the instruction becomes read-only and Cancel is disabled, matching the
    // refusal in reject().
    m_instruction->setReadOnly(m.submitting());
    m_cancel->setEnabled(!m.submitting());
}
