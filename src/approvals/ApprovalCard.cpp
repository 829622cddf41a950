/*
 * Shows one approval request as a card, lets the user allow, deny, choose an allow scope or answer
 * questions, and shows the outcome once the request closes. The user's unsent answers live in
 * m_state, which is saved as a draft under a key built from the draft scope and the approval and
 * is read back at construction. Any change that adds or removes controls goes through rebuild,
 * which throws away the form widget m_content, builds a new one from the approval and m_state, and
 * puts keyboard focus back. Typing only calls refreshDerived, which updates the allow button, the
 * answer count and the limit labels in place. submit marks the card as sending and starts the send
 * coroutine, which awaits the respond callback and then updates the card only if it still exists.
 */
#include "approvals/ApprovalCard.h"

#include "approvals/ApprovalDetailViews.h"
#include "approvals/HoldToConfirmButton.h"
#include "approvals/UserPresenceDialog.h"
#include "approvals/core/ApprovalCardModel.h"
#include "approvals/core/ApprovalDrafts.h"
#include "approvals/core/ApprovalTexts.h"
#include "approvals/detail/ApprovalMarkdown.h"
#include "approvals/detail/ApprovalPaint.h"
#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/Toasts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

using approvaltexts::hasQuestions;

namespace {
// A text field of `minLines` to `maxLines` lines that grows with its text.
class GrowingField final : public QPlainTextEdit
{
public:
    // Tab moves focus instead of inserting a tab, so keyboard users can leave the field. Colours
    // are read from the shared Look when the field is made, so a look change needs a new field,
    // which rebuild provides.
    GrowingField(int minLines, int maxLines, QWidget *parent)
        : QPlainTextEdit(parent), m_min(minLines), m_max(maxLines)
    {
        setFont(fonts::textRoleFont(TextRole::Kind::preview));
        setTabChangesFocus(true);
        const Look &look = Look::shared();
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                     "border-radius: 9px; padding: 4px 6px; }")
                          .arg(look.color(&Ink::composer).name(), look.color(&Ink::text).name(),
                               look.color(&Ink::line).name()));
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
        // Gives the empty field its m_min height at once, before any text arrives.
        fit();
    }
    void fit()
    {
        // The clamp keeps the field between m_min and m_max lines, and the editor scrolls beyond
        // m_max. Example: with a line spacing of 20 pixels and 3 lines, the height is 20 * 3 + 22
        // = 82 pixels, where the fixed 22 adds room beyond the text lines.
        const int lines = std::clamp(int(document()->lineCount()), m_min, m_max);
        setFixedHeight(QFontMetrics(font()).lineSpacing() * lines + 22);
    }

private:
    // Bounds in lines, not pixels, set once by the constructor.
    int m_min;
    int m_max;
};

// One option, or the own-answer switch: a symbol, the label and its detail.
class ChoiceRow final : public QAbstractButton
{
public:
    // The row is checkable and starts checked when selected, but a click does not change
    // m_selected. The card redraws a new row after rebuild, so the symbol and weight follow
    // m_state rather than the button's own checked flag.
    ChoiceRow(const QString &label, const QString &detail, bool selected, bool multiple, QWidget *parent)
        : QAbstractButton(parent), m_label(label), m_detail(detail), m_selected(selected),
          m_multiple(multiple)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label);
        setAccessibleDescription(selected ? L("已选择") : L("未选择"));
        setCheckable(true);
        setChecked(selected);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Rows sit in a card of a reading column; the detail line must fit.
        setMinimumHeight(heightForWidth(540));
    }
    // The width follows the parent and is at least 200, or 400 when there is no parent. The height
    // comes from heightForWidth, so wrapped labels get room.
    QSize sizeHint() const override
    {
        const int width = std::max(200, parentWidget() ? parentWidget()->width() : 400);
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The 20 + 26 taken off matches the paint rect, which starts at x 36 and stops 10 short of
        // the right edge. Example: a width of 400 gives 354 pixels of text, and any width up to
        // 126 is floored to 80.
        const int textWidth = std::max(80, width - 20 - 26);
        int height =
            labelMetrics().boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_label).height();
        if (!m_detail.isEmpty())
            height += 3 + QFontMetrics(fonts::textRoleFont(TextRole::Kind::metadata))
                              .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_detail)
                              .height();
        // The 20 covers the 10-pixel padding above and below, and 44 is the floor. Example: a
        // one-line label 20 pixels tall with no detail gives max(44, 40) = 44.
        return std::max(44, height + 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const Look &look = Look::shared();
        // The half-pixel inset keeps the one-pixel edges of the fill on whole pixels.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        approvalpaint::fill(painter, area, 11, look.color(m_selected ? &Ink::surface : &Ink::paper));
        approvalpaint::strokeInside(painter, rect(), 11, look.color(m_selected ? &Ink::muted : &Ink::line));
        if (hasFocus())
            approvalpaint::strokeInside(painter, rect(), 11, look.color(&Ink::accent), 1.5);
        // Squares mark multiple choice and circles mark single choice, and a filled checkmark
        // marks the selected state.
        const QString symbol = m_selected
                                   ? (m_multiple ? QStringLiteral("checkmark.square.fill")
                                                 : QStringLiteral("checkmark.circle.fill"))
                                   : (m_multiple ? QStringLiteral("square") : QStringLiteral("circle"));
        painter.drawPixmap(QRect(10, 12, 16, 16),
                           Symbols::pixmap(symbol, look.color(m_selected ? &Ink::text : &Ink::muted), 16,
                                           devicePixelRatioF(), look.color(&Ink::paper)));
        const QRect text(36, 10, width() - 46, height() - 20);
        painter.setFont(labelFont());
        painter.setPen(look.color(&Ink::text));
        // The label's wrapped height is measured first so the detail starts 3 pixels below it, the
        // same gap heightForWidth adds.
        QRect used = painter.boundingRect(text, Qt::TextWordWrap, m_label);
        painter.drawText(text, Qt::TextWordWrap, m_label);
        if (!m_detail.isEmpty()) {
            painter.setFont(fonts::textRoleFont(TextRole::Kind::metadata));
            painter.setPen(look.color(&Ink::muted));
            painter.drawText(text.adjusted(0, used.height() + 3, 0, 0), Qt::TextWordWrap, m_detail);
        }
    }

private:
    // Selected rows use a semibold label. labelMetrics measures with the same font, so the height
    // a row asks for matches what it paints.
    QFont labelFont() const
    {
        return fonts::styledFont(TextStyle::body, m_selected ? FontWeight::semibold : FontWeight::regular);
    }
    QFontMetrics labelMetrics() const { return QFontMetrics(labelFont()); }
    QString m_label;
    QString m_detail;
    bool m_selected;
    bool m_multiple;
};

// Returns a holder with a zero-margin horizontal layout. Callers reach that layout through
// holder->layout() and cast it back.
QWidget *row(QWidget *parent, int spacing = 8)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return holder;
}

// Installs a zero-margin vertical layout on holder and returns the layout rather than the widget.
QVBoxLayout *column(QWidget *holder, int spacing)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Empty when the card does not own the shortcuts, so the buttons show no key hint. The texts match
// the QShortcut sequences made in buildActions.
QString shortcutTip(bool owns, bool deny)
{
    if (!owns)
        return {};
    return deny ? QStringLiteral("Shift+Ctrl+↩") : QStringLiteral("Ctrl+↩");
}

// The icon of the header: the symbol in a 30-point rounded box.
class IconBox final : public QWidget
{
public:
    // A fixed 30 by 30 box with an empty accessible name, because the heading next to it carries
    // the meaning.
    IconBox(QString symbol, bool danger, QWidget *parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_danger(danger)
    {
        setFixedSize(30, 30);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const Look &look = Look::shared();
        approvalpaint::fill(painter, rect(), 9, look.color(m_danger ? &Ink::dangerSoft : &Ink::paper));
        // The 14-point symbol at 8,8 leaves 8 pixels on each side, which centres it in the
        // 30-point box.
        painter.drawPixmap(QRect(8, 8, 14, 14),
                           Symbols::pixmap(m_symbol, look.color(m_danger ? &Ink::danger : &Ink::text), 14,
                                           devicePixelRatioF()));
    }

private:
    QString m_symbol;
    bool m_danger;
};
} // namespace

// restoreDraft runs before the first rebuild so the first form already shows saved answers. Look
// changes trigger rebuild because the colours of child widgets are fixed when they are made.
ApprovalCard::ApprovalCard(JobApproval approval, bool ownsShortcuts, QString draftScope,
                           std::optional<QString> agent, Respond respond, QWidget *parent)
    : QWidget(parent), m_approval(std::move(approval)), m_ownsShortcuts(ownsShortcuts),
      m_draftScope(std::move(draftScope)), m_agent(std::move(agent)), m_respond(std::move(respond)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("approval-") + m_approval.id);
    setAccessibleName(approvaltexts::heading(m_approval, m_agent));
    ApprovalDrafts::sweepOnce();
    UserPresenceDialog::installIfMissing();
    restoreDraft();
    connect(&Look::shared(), &Look::changed, this, [this] { rebuild(); });
    rebuild();
}

ApprovalCard::~ApprovalCard() = default;

// Formats a duration in seconds by passing it straight to approvaldetail::clock.
QString ApprovalCard::elapsed(double seconds)
{
    return approvaldetail::clock(seconds);
}

// The key depends on both the draft scope and the approval, so the same request seen in another
// scope keeps a separate draft.
QString ApprovalCard::draftKey() const
{
    return approvalstate::draftKey(m_draftScope, m_approval);
}

// Drafts are used only with a non-empty scope and an open request. A missing draft leaves m_state
// at its default.
void ApprovalCard::restoreDraft()
{
    if (m_draftScope.isEmpty() || !approvalstate::isOpen(m_approval))
        return;
    if (auto draft = ApprovalDrafts::read(draftKey()))
        m_state = std::move(*draft);
}

// Uses the same guard as restoreDraft. A save failure is stored in m_error rather than thrown out
// of a Qt slot. The error shows at the next rebuild, since typing only refreshes derived state.
void ApprovalCard::saveDraft()
{
    if (m_draftScope.isEmpty() || !approvalstate::isOpen(m_approval))
        return;
    try {
        ApprovalDrafts::save(draftKey(), m_state);
    } catch (...) {
        m_error = failureDescription(std::current_exception());
    }
}

void ApprovalCard::setApproval(JobApproval approval)
{
    // The owner hands the same request again whenever anything else at the
    // end of the conversation changes; rebuilding then would take the form
    // from under a hold or a click that is under way.
    if (approval == m_approval)
        return;
    // The draft is dropped and settled is emitted only when the request goes from open to closed.
    // Later changes to a closed request just rebuild.
    const bool wasOpen = approvalstate::isOpen(m_approval);
    m_approval = std::move(approval);
    if (wasOpen && !approvalstate::isOpen(m_approval)) {
        if (!m_draftScope.isEmpty())
            ApprovalDrafts::remove(draftKey());
        // Clears any pending focus request so the settled view does not try to focus a field it no
        // longer has.
        m_focusedField.clear();
        emit settled();
    }
    rebuild();
}

// The draft is saved on every change, before the form is redrawn. Typing takes the refreshDerived
// path so the field being edited keeps its widget, caret and undo history. Selections and switches
// take the rebuild path because they add or remove controls.
void ApprovalCard::changed(bool structural)
{
    saveDraft();
    if (structural)
        rebuild();
    else
        refreshDerived();
}

void ApprovalCard::submit(ApprovalReply reply)
{
    // canSubmit also receives m_sending, which is how stale menu actions, shortcuts or a second
    // click are turned away while a reply is in flight.
    if (!approvalstate::canSubmit(m_approval, m_state, m_sending, reply))
        return;
    reply = approvalstate::normalised(m_approval, std::move(reply));
    m_focusedField.clear();
    // m_sending is set before rebuild so openForm builds the form in its sending state. The old
    // error is cleared so it does not sit next to the progress bar.
    m_sending = true;
    m_error.reset();
    // The operation gets a new UUID id. Only that id is passed on, so send can report a failure
    // under the same id later.
    const HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces), true);
    emit submitted(reply);
    rebuild();
    // The coroutine is started and not awaited, so submit returns at once. this is passed as a
    // QPointer so send can tell whether the card was destroyed while it waited.
    send(this, m_respond, std::move(reply), operation.id());
}

QCoro::Task<> ApprovalCard::send(QPointer<ApprovalCard> self, Respond respond, ApprovalReply reply,
                                 QString operation)
{
    // The exception is kept as a pointer so it can be reported to HapticOperation and also shown
    // on the card, if the card still exists.
    std::exception_ptr failure;
    try {
        co_await respond(std::move(reply));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        HapticOperation(operation).fail(failure);
    // The card may have been deleted during the await. The haptic failure above is still reported,
    // but the card's fields are not touched.
    if (!self)
        co_return;
    if (failure)
        self->m_error = failureDescription(failure);
    // On success m_error stays cleared from submit. Either way sending ends and the form is
    // rebuilt with the request's current state.
    self->m_sending = false;
    self->rebuild();
}

void ApprovalCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Look &look = Look::shared();
    approvalpaint::fill(painter, rect(), 16, look.color(&Ink::surface));
    // Only open requests get a border. High-risk requests use the danger colour at 0.55 alpha, and
    // others use the muted colour at 0.45.
    if (approvalstate::isOpen(m_approval)) {
        QColor border =
            approvalstate::highRisk(m_approval) ? look.color(&Ink::danger) : look.color(&Ink::muted);
        border.setAlphaF(approvalstate::highRisk(m_approval) ? 0.55f : 0.45f);
        approvalpaint::strokeInside(painter, rect(), 16, border, 1.2);
    }
}

void ApprovalCard::rebuild()
{
    // A copy of the pending focus request, such as "reason" or "answer-2", set by a text edit or
    // the explain button. It is taken before the old form is torn down.
    const QString focused = m_focusedField;
    // Shortcuts belong to the card, not to m_content, so they would pile up with each rebuild
    // unless deleted here.
    qDeleteAll(m_shortcuts);
    m_shortcuts.clear();
    // These point into the old form and must not be used after it goes. The build steps below set
    // them again.
    m_allow = nullptr;
    m_progress = nullptr;
    m_limits.clear();
    // The keyboard stays with the card while its form is made again (a new
    // look, an answer on its way), and goes back to the control of the same
    // name: the old form's going would hand it to another part of the window.
    QString focusedControl;
    if (QWidget *focus = QApplication::focusWidget(); m_content && focus && m_content->isAncestorOf(focus)) {
        focusedControl = focus->objectName();
        setFocus(Qt::OtherFocusReason);
    }
    if (m_content) {
        // The old form may hold the button whose click got here: it leaves the
        // card at once and goes when the event is done.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *layout = column(m_content, 12);
    if (approvalstate::isOpen(m_approval)) {
        // Open requests get wider margins than the compact settled line.
        m_layout->setContentsMargins(14, 14, 14, 14);
        // openForm decides which blocks appear and whether input is enabled, from the approval,
        // the state and the sending and explaining flags.
        const auto form = approvalcard::openForm(m_approval, m_state, m_agent, m_sending, m_explaining);
        layout->addWidget(buildHeader());
        if (form.questions)
            layout->addWidget(buildQuestions());
        else
            layout->addWidget(new ApprovalDetail(m_approval, m_content));
        if (form.warningsBlock)
            layout->addWidget(buildWarnings());
        if (form.rawRequest)
            layout->addWidget(buildRaw());
        if (m_explaining) {
            // The reason field exists only after the explain button was pressed. Its object name
            // is what the focus restore below looks up.
            auto *reason = new GrowingField(1, 4, m_content);
            reason->setObjectName(QStringLiteral("denyReason"));
            reason->setAccessibleName(
                approvaltexts::denyPrompt(m_agent, m_approval.tool == u"ExitPlanMode", m_approval.title));
            reason->setPlaceholderText(reason->accessibleName());
            // The draft text is set before textChanged is connected, so restoring it does not
            // count as an edit.
            reason->setPlainText(m_state.reason);
            connect(reason, &QPlainTextEdit::textChanged, this, [this, reason] {
                m_state.reason = reason->toPlainText();
                m_focusedField = QStringLiteral("reason");
                changed(false);
            });
            layout->addWidget(reason);
        }
        if (m_error) {
            auto *line = new ErrorLine(*m_error, FriendlyError::wording(), m_content);
            line->setObjectName(QStringLiteral("approvalError"));
            layout->addWidget(line);
        }
        layout->addWidget(buildActions());
        m_content->setEnabled(form.inputEnabled);
    } else {
        m_layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(buildSettled());
    }
    m_layout->addWidget(m_content);
    // Brings the allow button, the answer count and the limit labels up to date for the new
    // widgets straight away.
    refreshDerived();
    update();
    // The card's height for a width changed with its content; the layout
    // holding the card keeps the old one until told.
    updateGeometry();
    // The card is refocused by object name only when no field asked for focus and the card still
    // holds the keyboard. This relies on object names such as question-option-1-2 staying the same
    // from one rebuild to the next.
    if (focused.isEmpty() && !focusedControl.isEmpty() && hasFocus())
        if (auto *control = m_content->findChild<QWidget *>(focusedControl);
            control && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus))
            control->setFocus(Qt::OtherFocusReason);
    // "reason" maps to the deny field. Any other value is "answer-N", and mid(7) strips "answer-"
    // so that "answer-2" finds "question-custom-2".
    if (!focused.isEmpty()) {
        QWidget *target =
            focused == u"reason"
                ? m_content->findChild<QWidget *>(QStringLiteral("denyReason"))
                : m_content->findChild<QWidget *>(QStringLiteral("question-custom-") + focused.mid(7));
        if (target) {
            target->setFocus();
            // The cursor goes to the end so typing continues after the text that was restored.
            if (auto *edit = qobject_cast<QPlainTextEdit *>(target))
                edit->moveCursor(QTextCursor::End);
        }
    }
}

void ApprovalCard::refreshDerived()
{
    const bool unanswered = approvalstate::unanswered(m_approval, m_state);
    // Only a KitButton allow control is enabled or disabled here, and only when every required
    // question has an answer. A hold control is left as it is.
    if (auto *button = qobject_cast<KitButton *>(m_allow))
        button->setEnabled(!unanswered);
    // m_progress exists only for two or more questions. Example: one answer out of three questions
    // reads as the label followed by "1 / 3".
    if (m_progress && m_approval.questions)
        m_progress->setText(L("已回答") + QStringLiteral(" %1 / %2")
                                              .arg(approvalstate::answeredCount(m_approval, m_state))
                                              .arg(m_approval.questions->size()));
    const QMap<QString, QString> answers = approvalstate::answers(m_approval, m_state);
    for (QLabel *limit : std::as_const(m_limits))
        limit->setVisible(!approvalstate::withinLimit(answers.value(limit->property("question").toString())));
}

// Calls openForm again to get the icon, heading, subtitle and pill. These stay in step with
// rebuild because both read the same state.
QWidget *ApprovalCard::buildHeader()
{
    const auto form = approvalcard::openForm(m_approval, m_state, m_agent, m_sending, m_explaining);
    auto *header = row(m_content, 10);
    auto *layout = static_cast<QHBoxLayout *>(header->layout());
    auto *icon = new IconBox(form.icon, form.danger, header);
    icon->setObjectName(QStringLiteral("approvalIcon"));
    icon->setProperty("symbol", form.icon);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QWidget(header);
    auto *titleColumn = column(titles, 2);
    auto *heading = inkLabel(form.heading, TextRole::Kind::session, &Ink::text, titles, {.wraps = true});
    heading->setObjectName(QStringLiteral("approvalHeading"));
    heading->setAccessibleName(form.heading);
    titleColumn->addWidget(heading);
    auto *subtitleRow = row(titles, 6);
    auto *subtitleLayout = static_cast<QHBoxLayout *>(subtitleRow->layout());
    if (form.subtitle) {
        auto *subtitle = inkLabel(*form.subtitle, TextRole::Kind::metadata, &Ink::muted, subtitleRow);
        subtitle->setObjectName(QStringLiteral("approvalSubtitle"));
        // The subtitle is shortened in the middle to 360 pixels so both ends of a long path or
        // command stay visible.
        subtitle->setText(subtitle->fontMetrics().elidedText(*form.subtitle, Qt::ElideMiddle, 360));
        subtitleLayout->addWidget(subtitle);
    }
    // The elapsed label appears only when requestedAt is present and parses as a date. Otherwise
    // the row has only the subtitle.
    if (m_approval.requestedAt)
        if (const auto since = parseHostDate(*m_approval.requestedAt))
            subtitleLayout->addWidget(new ApprovalElapsedLabel(*since, subtitleRow));
    subtitleLayout->addStretch(1);
    titleColumn->addWidget(subtitleRow);
    layout->addWidget(titles, 1);
    auto *pill = new StatusPill(form.pill.text, form.pill.tone, std::nullopt, header);
    // An empty pill identifier falls back to a fixed name, so the pill can always be found by
    // object name.
    pill->setObjectName(form.pill.identifier.isEmpty() ? QStringLiteral("approvalPill")
                                                       : form.pill.identifier);
    pill->setAccessibleName(form.pill.text);
    layout->addWidget(pill, 0, Qt::AlignTop);
    return header;
}

QWidget *ApprovalCard::choiceRow(const QString &label, const QString &detail, bool selected, bool multiple,
                                 const QString &name, std::function<void()> action)
{
    auto *choice = new ChoiceRow(label, detail, selected, multiple, m_content);
    choice->setObjectName(name);
    // The action is moved into the slot, so each row owns its own copy of the callback.
    connect(choice, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    return choice;
}

QWidget *ApprovalCard::buildQuestions()
{
    auto *list = new QWidget(m_content);
    list->setObjectName(QStringLiteral("questionList"));
    auto *layout = column(list, 14);
    // The questions are copied, and each click lambda captures its Question by value, so the
    // callbacks do not depend on m_approval after it is replaced.
    const QList<JobApproval::Question> questions = *m_approval.questions;
    if (questions.size() >= 2) {
        m_progress = inkLabel(QString(), TextRole::Kind::metadata, &Ink::muted, list, {.wraps = true});
        m_progress->setObjectName(QStringLiteral("questionProgress"));
        layout->addWidget(m_progress);
    }
    // Object names carry the question index and, for options, the option index. Example: the
    // second option of the first question is question-option-0-1.
    for (int index = 0; index < questions.size(); ++index) {
        const JobApproval::Question question = questions.at(index);
        auto *block = new QWidget(list);
        block->setObjectName(QStringLiteral("question-") + QString::number(index));
        block->setAccessibleName(question.question);
        auto *blockLayout = column(block, 8);
        if (question.header && !question.header->isEmpty())
            blockLayout->addWidget(
                inkLabel(*question.header, TextRole::Kind::metadata, &Ink::muted, block, {.wraps = true}));
        blockLayout->addWidget(
            inkLabel(question.question, TextRole::Kind::session, &Ink::text, block, {.wraps = true}));
        blockLayout->addWidget(inkLabel(approvalstate::hint(question), TextRole::Kind::metadata, &Ink::muted,
                                        block, {.wraps = true}));
        const QSet<QString> picked = m_state.selections.value(question.question);
        for (int option = 0; option < question.options.size(); ++option) {
            const auto &choice = question.options.at(option);
            const QString suffix = QString::number(index) + u'-' + QString::number(option);
            blockLayout->addWidget(choiceRow(
                choice.label, choice.description, picked.contains(choice.label), question.multiSelect,
                QStringLiteral("question-option-") + suffix, [this, question, label = choice.label] {
                    // tapOption reports whether the state changed. Only then does the haptic play
                    // and the structural rebuild run, so a tap that changes nothing is silent.
                    if (approvalstate::tapOption(m_state, question, label)) {
                        Haptics::play(HapticKind::selection);
                        changed(true);
                    }
                }));
            // A preview toggle appears only for a selected option with a non-empty preview.
            // Whether it is open is kept in m_openPreviews by object name, so it survives
            // rebuilds.
            if (picked.contains(choice.label) && choice.preview && !choice.preview->isEmpty()) {
                const QString name = QStringLiteral("question-preview-") + suffix;
                auto *toggle = new QToolButton(block);
                toggle->setObjectName(name);
                toggle->setText(L("查看选项预览"));
                toggle->setAccessibleName(toggle->text());
                toggle->setCheckable(true);
                toggle->setChecked(m_openPreviews.contains(name));
                toggle->setArrowType(toggle->isChecked() ? Qt::DownArrow : Qt::RightArrow);
                toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                toggle->setAutoRaise(true);
                toggle->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
                connect(toggle, &QToolButton::toggled, this, [this, name](bool open) {
                    // Both branches are cast to void so the ternary can choose between calls with
                    // different return types.
                    open ? void(m_openPreviews.insert(name)) : void(m_openPreviews.remove(name));
                    rebuild();
                });
                blockLayout->addWidget(toggle);
                if (toggle->isChecked()) {
                    auto *preview = new ApprovalMarkdownBox(*choice.preview, 220, block);
                    preview->setObjectName(QStringLiteral("question-preview-text-") + suffix);
                    preview->setAccessibleName(L("选项预览"));
                    blockLayout->addWidget(preview);
                }
            }
        }
        // Whether the own-answer field is on is kept per question text in m_state.customEnabled.
        const bool ownOn = m_state.customEnabled.contains(question.question);
        // The own-answer switch appears only when the question has options. With no options the
        // free-text field is always shown.
        if (!question.options.isEmpty())
            blockLayout->addWidget(choiceRow(question.multiSelect ? L("补充自定义回答") : L("自定义回答"),
                                             QString(), ownOn, question.multiSelect,
                                             QStringLiteral("question-other-") + QString::number(index),
                                             [this, question] {
                                                 approvalstate::toggleCustom(m_state, question);
                                                 Haptics::play(HapticKind::selection);
                                                 changed(true);
                                             }));
        if (question.options.isEmpty() || ownOn) {
            auto *field = new GrowingField(2, 6, block);
            field->setObjectName(QStringLiteral("question-custom-") + QString::number(index));
            field->setAccessibleName(L("输入你的回答"));
            field->setPlaceholderText(L("输入你的回答"));
            field->setPlainText(m_state.custom.value(question.question));
            connect(field, &QPlainTextEdit::textChanged, this,
                    [this, field, text = question.question, index] {
                        m_state.custom[text] = field->toPlainText();
                        m_focusedField = QStringLiteral("answer-") + QString::number(index);
                        changed(false);
                    });
            blockLayout->addWidget(field);
        }
        // Every question gets a limit label, hidden or shown by refreshDerived rather than here,
        // so typing can show it without a rebuild.
        auto *limit = inkLabel(L("每个回答最多 8000 字符"), TextRole::Kind::metadata, &Ink::danger, block,
                               {.wraps = true});
        limit->setObjectName(QStringLiteral("question-limit-") + QString::number(index));
        limit->setProperty("question", question.question);
        m_limits.append(limit);
        blockLayout->addWidget(limit);
        layout->addWidget(block);
    }
    return list;
}

// The block is named approvalWarnings when there are warning codes and approvalReason otherwise.
// Any reason text goes at the end in both cases.
QWidget *ApprovalCard::buildWarnings()
{
    auto *block = new QWidget(m_content);
    auto *layout = column(block, 4);
    const QStringList warnings = m_approval.warnings.value_or(QStringList());
    if (!warnings.isEmpty()) {
        block->setObjectName(QStringLiteral("approvalWarnings"));
        for (const QString &code : warnings) {
            auto *line = row(block, 6);
            auto *icon = new PlainLabel(line);
            icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                            Look::shared().color(&Ink::danger), 12, devicePixelRatioF()));
            line->layout()->addWidget(icon);
            // Each warning code is turned into its text by warningText, so unknown codes are
            // handled there.
            auto *text = inkLabel(approvaltexts::warningText(code), TextRole::Kind::metadata, &Ink::danger,
                                  line, {.wraps = true});
            line->layout()->addWidget(text);
            static_cast<QHBoxLayout *>(line->layout())->addStretch(1);
            layout->addWidget(line);
        }
    } else {
        block->setObjectName(QStringLiteral("approvalReason"));
    }
    if (m_approval.reason)
        layout->addWidget(
            inkLabel(*m_approval.reason, TextRole::Kind::metadata, &Ink::muted, block, {.wraps = true}));
    return block;
}

QWidget *ApprovalCard::buildRaw()
{
    auto *block = new QWidget(m_content);
    auto *layout = column(block, 6);
    auto *toggle = new QToolButton(block);
    toggle->setObjectName(QStringLiteral("approvalRaw"));
    toggle->setText(L("查看原始请求 · ") + m_approval.tool);
    toggle->setAccessibleName(toggle->text());
    toggle->setCheckable(true);
    toggle->setChecked(m_showsRaw);
    toggle->setArrowType(m_showsRaw ? Qt::DownArrow : Qt::RightArrow);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setAutoRaise(true);
    toggle->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    approvalpaint::setColor(toggle, Look::shared().color(&Ink::muted));
    // Opening or closing the raw view changes only m_showsRaw, which is kept across rebuilds, and
    // then redraws the form.
    connect(toggle, &QToolButton::toggled, this, [this](bool open) {
        m_showsRaw = open;
        rebuild();
    });
    layout->addWidget(toggle);
    if (m_showsRaw) {
        // The raw request is selectable code text in a frameless scroll area no taller than 200
        // pixels.
        auto *scroll = new QScrollArea(block);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *text = inkLabel(m_approval.preview, TextRole::Kind::code, &Ink::text, scroll, {.wraps = true});
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        scroll->setWidget(text);
        scroll->setMaximumHeight(200);
        layout->addWidget(scroll);
    }
    return block;
}

QWidget *ApprovalCard::buildActions()
{
    const auto form = approvalcard::openForm(m_approval, m_state, m_agent, m_sending, m_explaining);
    auto *actions = row(m_content, 8);
    auto *layout = static_cast<QHBoxLayout *>(actions->layout());
    auto *deny =
        new KitButton(form.denyText, form.denyDestructive ? ButtonRole::destructive : ButtonRole::secondary,
                      false, false, actions);
    deny->setObjectName(QStringLiteral("denyApproval"));
    deny->setAccessibleName(form.denyText);
    setPlainToolTip(deny, shortcutTip(m_ownsShortcuts, true));
    // m_state.reason is read at click time, so the reply carries whatever was typed before the
    // click.
    connect(deny, &QAbstractButton::clicked, this, [this] {
        submit(ApprovalReply{QStringLiteral("deny"), {}, std::nullopt, m_state.reason, std::nullopt});
    });
    layout->addWidget(deny);
    if (form.explainButton) {
        auto *explain = new QToolButton(actions);
        explain->setObjectName(QStringLiteral("explainApproval"));
        explain->setAccessibleName(L("说明原因"));
        setPlainToolTip(explain, L("说明原因"));
        explain->setIcon(Symbols::icon(QStringLiteral("text.bubble"), Look::shared().color(&Ink::text), 16));
        explain->setFixedSize(44, 44);
        explain->setAutoRaise(true);
        // Sets m_explaining and asks for focus on the reason field. The rebuild then adds the
        // field and focuses it.
        connect(explain, &QToolButton::clicked, this, [this] {
            m_explaining = true;
            m_focusedField = QStringLiteral("reason");
            rebuild();
        });
        layout->addWidget(explain);
    }
    layout->addStretch(1);
    if (form.progress) {
        auto *busy = new QProgressBar(actions);
        busy->setObjectName(QStringLiteral("approvalProgress"));
        busy->setAccessibleName(L("正在发送"));
        // A range of 0 to 0 makes the bar run without stopping, as no progress amount is known.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(40, 6);
        layout->addWidget(busy);
    }
    // Allowing once sends no answers and no scope id. Both the hold button and the scope menu send
    // this reply.
    const ApprovalReply allowOnce{QStringLiteral("allow"), {}, std::nullopt, std::nullopt, std::nullopt};
    // With the hold control no Ctrl+Return shortcut is made, so allowing takes the deliberate
    // press.
    if (form.allow == approvalcard::AllowControl::hold) {
        auto *hold = new HoldToConfirmButton(
            form.allowText, 0.6, [this, allowOnce] { submit(allowOnce); }, actions);
        m_allow = hold;
        layout->addWidget(hold);
    } else {
        auto *allow = new KitButton(form.allowText, ButtonRole::primary, false, false, actions);
        allow->setObjectName(QStringLiteral("allowApproval"));
        allow->setAccessibleName(form.allowText);
        setPlainToolTip(allow, shortcutTip(m_ownsShortcuts, false));
        connect(allow, &QAbstractButton::clicked, this, [this] {
            // This path sends the current answers, which refreshDerived keeps out of reach until
            // every question is answered.
            submit(ApprovalReply{QStringLiteral("allow"), approvalstate::answers(m_approval, m_state),
                                 std::nullopt, std::nullopt, std::nullopt});
        });
        m_allow = allow;
        layout->addWidget(allow);
        if (m_ownsShortcuts) {
            auto *allowKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
            // The shortcut clicks only while the button is enabled and visible in a window that is
            // itself enabled, so a disabled window does not let the key through.
            connect(allowKey, &QShortcut::activated, allow, [allow] {
                if (allow->isEnabled() && allow->window()->isEnabled() && allow->isVisibleTo(allow->window()))
                    allow->click();
            });
            // Tracked so the next rebuild deletes it along with the other shortcuts.
            m_shortcuts.append(allowKey);
        }
        if (form.scopeMenu) {
            auto *menuButton = new popupmenus::MenuButton(actions);
            menuButton->setObjectName(QStringLiteral("approvalScopes"));
            menuButton->setAccessibleName(L("选择允许范围"));
            setPlainToolTip(menuButton, L("选择允许范围"));
            menuButton->setFixedSize(40, 44);
            menuButton->setIcon(
                Symbols::icon(QStringLiteral("chevron.down"), Look::shared().color(&Ink::text), 13));
            menuButton->setStyleSheet(
                QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 12px; } "
                               "QToolButton::menu-indicator { image: none; }")
                    .arg(Look::shared().color(&Ink::line).name()));
            auto *menu = new QMenu(menuButton);
            menu->addSection(L("允许范围"));
            menu->addAction(L("仅这一次"), this, [this, allowOnce] { submit(allowOnce); })
                ->setObjectName(QStringLiteral("approvalScopeOnce"));
            // Each scope becomes an action whose reply carries the scope id. The menu is built
            // from m_approval.scopes, which openForm's scopeMenu flag stands for.
            for (const JobApproval::Scope &scope : *m_approval.scopes)
                menu->addAction(approvaltexts::scopeTitle(scope), this,
                                [this, id = scope.id] {
                                    submit(ApprovalReply{
                                        QStringLiteral("allow"), {}, id, std::nullopt, std::nullopt});
                                })
                    ->setObjectName(QStringLiteral("approvalScope-") + scope.id);
            // The button's own, so it goes with the actions when the card
            // builds them again; submit refuses what the card can no longer
            // send.
            popupmenus::attach(menuButton, menu);
            layout->addWidget(menuButton);
        }
    }
    if (m_ownsShortcuts) {
        // The deny shortcut exists whether allowing uses a button or a hold, so denying always has
        // a key when the card owns shortcuts.
        auto *denyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), this);
        connect(denyKey, &QShortcut::activated, deny, [deny] {
            if (deny->isEnabled() && deny->isVisibleTo(deny->window()))
                deny->click();
        });
        m_shortcuts.append(denyKey);
    }
    return actions;
}

// The settled view shows a status pill, a one-line summary, an optional copy button, the answers
// given and any deny note.
QWidget *ApprovalCard::buildSettled()
{
    auto *settled = new QWidget(m_content);
    settled->setObjectName(QStringLiteral("approvalSettled"));
    auto *layout = column(settled, 8);
    auto *header = row(settled, 8);
    auto *headerLayout = static_cast<QHBoxLayout *>(header->layout());
    const approvalcard::Pill pill = approvalcard::settledPill(m_approval);
    auto *status = new StatusPill(pill.text, pill.tone, pill.symbol, header);
    status->setObjectName(pill.identifier);
    status->setAccessibleName(pill.text);
    headerLayout->addWidget(status);
    const QString summary = approvalcard::settledSummary(m_approval, m_agent);
    auto *summaryLabel = inkLabel(summary, TextRole::Kind::metadata, &Ink::muted, header);
    summaryLabel->setObjectName(QStringLiteral("approvalSummary"));
    // The summary is shortened in the middle to 420 pixels, and the tooltip keeps the full text.
    summaryLabel->setText(summaryLabel->fontMetrics().elidedText(summary, Qt::ElideMiddle, 420));
    setPlainToolTip(summaryLabel, summary);
    headerLayout->addWidget(summaryLabel);
    headerLayout->addStretch(1);
    if (approvalcard::showsCopy(m_approval)) {
        auto *copy = new QToolButton(header);
        copy->setObjectName(QStringLiteral("approvalCopyAnswers"));
        copy->setAccessibleName(L("复制回答"));
        setPlainToolTip(copy, L("复制回答"));
        copy->setFixedSize(32, 32);
        copy->setAutoRaise(true);
        copy->setIcon(Symbols::icon(QStringLiteral("doc.on.doc"), Look::shared().color(&Ink::muted), 14));
        connect(copy, &QToolButton::clicked, this,
                [this] { copyToClipboard(approvalcard::copyText(m_approval), true); });
        headerLayout->addWidget(copy);
    }
    layout->addWidget(header);
    if (approvalcard::showsAnswerList(m_approval)) {
        const QMap<QString, QString> given = m_approval.answers.value_or(QMap<QString, QString>());
        // Answers are listed in question order, and questions with no recorded answer are skipped.
        for (const JobApproval::Question &question : *m_approval.questions) {
            if (!given.contains(question.question))
                continue;
            auto *pair = new QWidget(settled);
            auto *pairLayout = column(pair, 2);
            pairLayout->addWidget(
                inkLabel(question.question, TextRole::Kind::metadata, &Ink::muted, pair, {.wraps = true}));
            auto *answer = inkLabel(given.value(question.question), TextRole::Kind::preview, &Ink::text, pair,
                                    {.wraps = true});
            answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
            pairLayout->addWidget(answer);
            layout->addWidget(pair);
        }
    }
    // The user's own deny reason is shown after the answers, with a fixed prefix label.
    if (m_approval.denyReason) {
        auto *note = inkLabel(L("你的说明：") + *m_approval.denyReason, TextRole::Kind::metadata, &Ink::muted,
                              settled, {.wraps = true});
        note->setObjectName(QStringLiteral("approvalDenyNote"));
        layout->addWidget(note);
    }
    return settled;
}
