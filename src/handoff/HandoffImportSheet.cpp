/*
 * Runs the two-step import sheet: a stacked widget holds the source list (page 0) and the target
 * step (page 1), and ImportSheetModel owns all state. Each model `changed` signal runs apply(),
 * which reads the whole model and sets every widget's text, visibility and enabled state; source
 * rows are rebuilt only when their key list changes. `stepChanged` fades the new page in, and
 * `opened` accepts the dialog. Dismissal is refused while a handoff is submitting, both through
 * reject() and through eventFilter() on the frame passed to followHolder().
 */
#include "handoff/HandoffImportSheet.h"

#include "feedback/FriendlyError.h"
#include "handoff/HandoffProgressCard.h"
#include "handoff/HandoffSheetParts.h"
#include "handoff/core/ImportSheetModel.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Plain-text label that ignores the mouse, so a press on any label inside an ImportSourceRow
// reaches the row itself, which is the clickable QAbstractButton.
QLabel *importLabel(QWidget *parent, const QString &name)
{
    auto *label = new PlainLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// One source of step one: a conversation or an empty project, selectable.
class ImportSourceRow final : public QAbstractButton
{
public:
    // The object name comes from the record's id, so each row can be found by id. Only an empty
    // project gets the extra badge. restyle(false) fills every label, so a new row starts
    // unselected.
    ImportSourceRow(const HandoffItemSelection &item, QWidget *parent) : QAbstractButton(parent), m_item(item)
    {
        const auto *session = std::get_if<HandoffSourceSession>(&item);
        // get_if yields null for an empty project, so that case reads its id through std::get on
        // the other alternative.
        const QString id = session ? session->id : std::get<HandoffEmptyProject>(item).id;
        setObjectName(QStringLiteral("handoffSource-") + id);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        // Holds the circle or checkmark pixmap that restyle() picks. It has no object name.
        m_mark = importLabel(this, QString());
        m_mark->setFixedSize(18, 18);
        row->addWidget(m_mark, 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        m_title = importLabel(this, QStringLiteral("handoffSourceTitle"));
        first->addWidget(m_title, 1);
        // m_emptyBadge stays null for sessions; restyle() and paintEvent() test it before using
        // it.
        if (!session) {
            m_emptyBadge = importLabel(this, QStringLiteral("handoffSourceEmpty"));
            m_emptyBadge->setContentsMargins(6, 2, 6, 2);
            first->addWidget(m_emptyBadge);
        }
        m_account = importLabel(this, QStringLiteral("handoffSourceAccount"));
        m_account->setContentsMargins(6, 2, 6, 2);
        first->addWidget(m_account);
        column->addLayout(first);
        m_detail = importLabel(this, QStringLiteral("handoffSourceDetail"));
        column->addWidget(m_detail);
        row->addLayout(column, 1);
        restyle(false);
    }
    const HandoffItemSelection &item() const { return m_item; }
    // The row's record as last listed (the host's reply brings fuller ones
    // under the same id, title and folder) and whether it is the chosen one.
    void setRecord(const HandoffItemSelection &item, bool selected)
    {
        // apply() calls this for every row on each model change, so an unchanged record and
        // selection skips the restyle and repaint.
        if (item == m_item && selected == m_selected)
            return;
        m_item = item;
        restyle(selected);
    }

protected:
    // Selected rows get an accent-tinted fill and a 1.5 px accent stroke instead of 1 px. The
    // focus ring is inset 2 px with radius 10, so it follows the 12 px outer corner. Badge pills
    // are painted behind their labels at those labels' geometry. A radius of half the height makes
    // them round-ended, and the labels' 6/2 contents margins give the padding.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        paint::fill(painter, area, 12, m_selected ? ink(&Ink::accent, 0.08) : ink(&Ink::surface));
        paint::strokeInside(painter, area, 12, m_selected ? ink(&Ink::accent) : ink(&Ink::border),
                            m_selected ? 1.5 : 1.0);
        if (hasFocus())
            paint::strokeInside(painter, area.adjusted(2, 2, -2, -2), 10, ink(&Ink::accent, 0.5));
        for (QLabel *badge : {m_emptyBadge, m_account}) {
            if (!badge)
                continue;
            const QRectF r = QRectF(badge->geometry());
            paint::fill(painter, r, r.height() / 2,
                        badge == m_account ? ink(&Ink::border, 0.45) : ink(&Ink::accent, 0.14));
        }
    }

private:
    // Rebuilds every text and colour from m_item. For a session, the detail is the project key
    // plus the whitespace-collapsed preview: key "app" and preview "fix\n  bug" give "app · fix
    // bug". An empty project shows its cwd, elided in the middle so both ends of the path stay
    // readable. Titles elide at 380 px, details at 480 px.
    void restyle(bool selected)
    {
        m_selected = selected;
        const Look &look = Look::shared();
        m_mark->setPixmap(
            Symbols::pixmap(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                            look.color(selected ? &Ink::accent : &Ink::muted), 18, devicePixelRatioF()));
        const auto *session = std::get_if<HandoffSourceSession>(&m_item);
        const QString title = importsheet::titleOf(m_item);
        QString detail;
        if (session) {
            detail = session->projectKey;
            if (session->preview && !session->preview->isEmpty())
                detail += QStringLiteral(" · ") + session->preview->simplified();
        } else {
            detail = std::get<HandoffEmptyProject>(m_item).cwd;
        }
        const QString account =
            session ? session->accountLabel : std::get<HandoffEmptyProject>(m_item).accountLabel;
        m_title->setFont(fonts::styledFont(TextStyle::subheadline, FontWeight::semibold));
        paint::setTextColor(m_title, look.color(&Ink::text));
        m_title->setText(QFontMetrics(m_title->font()).elidedText(title, Qt::ElideRight, 380));
        m_account->setText(account);
        m_account->setFont(fonts::styledFont(TextStyle::caption2, FontWeight::medium));
        paint::setTextColor(m_account, look.color(&Ink::muted));
        if (m_emptyBadge) {
            m_emptyBadge->setText(L("空项目"));
            m_emptyBadge->setFont(fonts::styledFont(TextStyle::caption2, FontWeight::medium));
            paint::setTextColor(m_emptyBadge, look.color(&Ink::accent));
        }
        m_detail->setFont(fonts::styledFont(TextStyle::caption));
        paint::setTextColor(m_detail, look.color(&Ink::muted));
        m_detail->setText(QFontMetrics(m_detail->font())
                              .elidedText(detail, session ? Qt::ElideRight : Qt::ElideMiddle, 480));
        setAccessibleName(title);
        // Screen readers hear the selected state first, then the account, then the same detail
        // text shown on screen.
        setAccessibleDescription((selected ? L("已选择") + QStringLiteral(", ") : QString()) + account +
                                 QStringLiteral(", ") + detail);
        update();
    }

    HandoffItemSelection m_item;
    bool m_selected = false;
    QLabel *m_mark = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_emptyBadge = nullptr;
    QLabel *m_account = nullptr;
    QLabel *m_detail = nullptr;
};

// The card of the chosen source on step two.
class ImportSummaryCard final : public QWidget
{
public:
    // Only paints a surface-filled rounded card with a softer accent border. The constructor of
    // the sheet lays out its labels and button.
    explicit ImportSummaryCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint::fill(painter, QRectF(rect()), 12, ink(&Ink::surface));
        paint::strokeInside(painter, QRectF(rect()), 12, ink(&Ink::accent, 0.45));
    }
};

// Both alternatives have an `id` field, so std::visit returns it whichever record the selection
// holds.
QString importRowKey(const HandoffItemSelection &item)
{
    return std::visit([](const auto &record) { return record.id; }, item);
}
} // namespace

// Most child widgets are created without a parent and reparented into their page below. Their
// texts start empty because refresh() sets all wording. The summary labels are parented to
// m_summary from the start. Taps on a candidate go straight to the model.
HandoffImportSheet::HandoffImportSheet(std::shared_ptr<HandoffSheetEnvironment> environment, QWidget *parent)
    : KitSheet(L("导入并继续…"), std::nullopt, QStringLiteral("arrow.triangle.swap"), 620, true, parent),
      m_model(new ImportSheetModel(std::move(environment), this)),
      m_stepOne(new Chip(QString(), QString(), true, false)),
      m_stepTwo(new Chip(QString(), QString(), false, false)), m_syncing(new PlainLabel(this)),
      m_error(new ErrorLine(QString(), FriendlyError::wording(), this)), m_steps(new QStackedWidget(this)),
      m_search(new TextRoleField(QString(), QString(), false, QStringLiteral("importSearch"))),
      m_clear(new KitButton(QString(), ButtonRole::secondary, true)), m_sourceRows(new QWidget),
      m_sourceLayout(new QVBoxLayout(m_sourceRows)), m_noMatch(new PlainLabel),
      m_summary(new ImportSummaryCard(nullptr)),
      m_summaryKind(importLabel(m_summary, QStringLiteral("importSourceKind"))),
      m_summaryTitle(importLabel(m_summary, QStringLiteral("importSourceTitle"))),
      m_summaryDetail(importLabel(m_summary, QStringLiteral("importSourceDetail"))),
      m_change(new KitButton(QString(), ButtonRole::secondary, true)),
      m_progress(new HandoffProgressCard(QString(), QString(), HandoffPhase::exporting, QDateTime(), false)),
      m_failure(new HandoffRunFailureCard), m_targetHeading(handoffsheetparts::heading(QString(), nullptr)),
      m_candidates(new HandoffCandidateList([this](const QString &id) { m_model->tapCandidate(id); })),
      m_back(new KitButton(QString())), m_cancel(new KitButton(QString())),
      m_next(new KitButton(QString(), ButtonRole::primary)),
      m_continue(new KitButton(QString(), ButtonRole::primary))
{
    setObjectName(QStringLiteral("handoffImportSheet"));
    setAccessibleName(L("导入并继续…"));
    setMinimumHeight(540);
    hapticScope(this, QStringLiteral("union-import"));
    fields()->setSpacing(16);

    // Header row: the two step chips with a chevron between them, and the syncing note pushed to
    // the right by the stretch.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_stepOne->setObjectName(QStringLiteral("importStepOne"));
    header->addWidget(m_stepOne);
    auto *chevron = new PlainLabel(this);
    chevron->setPixmap(Symbols::pixmap(QStringLiteral("chevron.right"), Look::shared().color(&Ink::muted), 11,
                                       devicePixelRatioF()));
    header->addWidget(chevron);
    m_stepTwo->setObjectName(QStringLiteral("importStepTwo"));
    header->addWidget(m_stepTwo);
    header->addStretch(1);
    m_syncing->setObjectName(QStringLiteral("importSyncing"));
    header->addWidget(m_syncing);
    fields()->addLayout(header);
    m_error->setObjectName(QStringLiteral("importError"));
    fields()->addWidget(m_error);

    // Step one, added first as page 0. apply() and animateStep() rely on that index.
    auto *one = new QWidget;
    auto *oneLayout = new QVBoxLayout(one);
    oneLayout->setContentsMargins(0, 0, 0, 0);
    oneLayout->setSpacing(12);
    auto *search = new QHBoxLayout;
    search->setSpacing(8);
    m_search->setParent(one);
    m_search->setAccessibleName(L("搜索项目或对话"));
    search->addWidget(m_search, 1);
    m_clear->setParent(one);
    m_clear->setObjectName(QStringLiteral("importSearchClear"));
    search->addWidget(m_clear);
    oneLayout->addLayout(search);
    m_sourceLayout->setContentsMargins(0, 0, 0, 0);
    m_sourceLayout->setSpacing(8);
    m_sourceRows->setParent(one);
    oneLayout->addWidget(m_sourceRows);
    m_noMatch->setParent(one);
    m_noMatch->setObjectName(QStringLiteral("importNoMatch"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setContentsMargins(0, 24, 0, 24);
    oneLayout->addWidget(m_noMatch);
    oneLayout->addStretch(1);
    m_steps->addWidget(one);

    // Step two, page 1: the summary card, the progress and failure cards, then the target list.
    auto *two = new QWidget;
    auto *twoLayout = new QVBoxLayout(two);
    twoLayout->setContentsMargins(0, 0, 0, 0);
    twoLayout->setSpacing(16);
    m_summary->setParent(two);
    m_summary->setObjectName(QStringLiteral("importSourceSummary"));
    auto *summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(12, 12, 12, 12);
    summary->setSpacing(12);
    auto *summaryText = new QVBoxLayout;
    summaryText->setSpacing(3);
    summaryText->addWidget(m_summaryKind);
    summaryText->addWidget(m_summaryTitle);
    summaryText->addWidget(m_summaryDetail);
    summary->addLayout(summaryText, 1);
    m_change->setParent(m_summary);
    m_change->setObjectName(QStringLiteral("importChangeSource"));
    summary->addWidget(m_change, 0, Qt::AlignVCenter);
    twoLayout->addWidget(m_summary);
    m_progress->setParent(two);
    twoLayout->addWidget(m_progress);
    m_failure->setParent(two);
    twoLayout->addWidget(m_failure);
    m_targetHeading->setParent(two);
    twoLayout->addWidget(m_targetHeading);
    m_candidates->setParent(two);
    twoLayout->addWidget(m_candidates);
    twoLayout->addStretch(1);
    m_steps->addWidget(two);
    fields()->addWidget(m_steps, 1);

    // All four footer buttons are added here; apply() shows Back and Continue only on step two,
    // and Next only on step one.
    m_back->setObjectName(QStringLiteral("importBack"));
    m_cancel->setObjectName(QStringLiteral("importCancel"));
    m_next->setObjectName(QStringLiteral("handoffNext"));
    m_continue->setObjectName(QStringLiteral("handoffContinue"));
    addAction(m_back);
    addAction(m_cancel);
    addAction(m_next);
    addAction(m_continue);

    // Chips, Back and Change never switch pages themselves. They ask the model, whose
    // `stepChanged` and `changed` signals drive the page, chips and fade.
    connect(m_stepOne, &QAbstractButton::clicked, this, [this] { m_model->showStepOne(); });
    connect(m_stepTwo, &QAbstractButton::clicked, this, [this] { m_model->showStepTwo(); });
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_model->showStepOne(); });
    connect(m_change, &QAbstractButton::clicked, this, [this] { m_model->showStepOne(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_model->next(); });
    // The returned value is discarded. Progress, failure and the final `opened` all come back
    // through model signals.
    connect(m_continue, &QAbstractButton::clicked, this, [this] { (void)m_model->continueHandoff(); });
    connect(m_cancel, &QAbstractButton::clicked, this, &HandoffImportSheet::reject);
    // The clear button empties the model's search text; the field itself is emptied by apply(),
    // which copies the model's text into it.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_model->setSearchText(QString());
        m_search->setFocus(Qt::OtherFocusReason);
    });
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_model->setSearchText(text); });
    connect(m_model, &ImportSheetModel::changed, this, &HandoffImportSheet::apply);
    connect(m_model, &ImportSheetModel::stepChanged, this, &HandoffImportSheet::animateStep);
    // accept() does not go through reject(), so an opened conversation closes the sheet even while
    // submitting() still holds.
    connect(m_model, &ImportSheetModel::opened, this, &QDialog::accept);
    // refresh() sets all wording and ends in apply(), giving the initial state before the sheet is
    // shown.
    refresh();
}

void HandoffImportSheet::reject()
{
    // A running handoff keeps the sheet until it opens the new conversation
    // or ends with its card or error line: closed meanwhile, it would open
    // nothing and the next sheet would start a second handoff.
    if (m_model->submitting())
        return;
    // Stops the model's work before the dialog closes.
    m_model->stop();
    KitSheet::reject();
}

// followHolder() gets m_frame on every show. Sources load and the search field takes focus only on
// the first show, so hiding and re-showing does not reload.
void HandoffImportSheet::showEvent(QShowEvent *event)
{
    KitSheet::showEvent(event);
    followHolder(this, m_frame);
    if (!m_loaded) {
        m_loaded = true;
        (void)m_model->loadSources();
        m_search->setFocus(Qt::OtherFocusReason);
    }
}

// Swallows only events on m_frame for which refusesDismissal() holds, and only while a handoff is
// submitting. Everything else goes to KitSheet.
bool HandoffImportSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame && m_model->submitting() && refusesDismissal(event))
        return true;
    return KitSheet::eventFilter(watched, event);
}

// The page index mirrors apply(): 1 on the CLI step, 0 otherwise.
void HandoffImportSheet::animateStep()
{
    // The new step fades in; with reduced motion it is simply there.
    QWidget *page = m_steps->widget(m_model->step() == ImportSheetModel::Step::selectCLI ? 1 : 0);
    if (Look::shared().reduceMotion())
        return;
    // The effect and animation are children of the page. The effect is removed when the fade
    // finishes, so the page afterwards paints without it. DeleteWhenStopped frees the animation.
    auto *effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    auto *fade = new QVariantAnimation(page);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The fade takes 220 ms and eases out, fast at first and slow at the end.
    fade->setDuration(220);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Re-applies every localized string, font and Look colour, then reruns apply(). It returns early
// when the model pointer is null.
void HandoffImportSheet::refresh()
{
    KitSheet::refresh();
    if (!m_model)
        return;
    const Look &look = Look::shared();
    m_stepOne->setText(QStringLiteral("1  ") + L("选择对话"));
    m_stepOne->setAccessibleName(L("选择对话"));
    m_stepTwo->setText(QStringLiteral("2  ") + L("选择接力 CLI"));
    m_stepTwo->setAccessibleName(L("选择接力 CLI"));
    m_syncing->setText(L("正在同步会话列表…"));
    m_syncing->setFont(fonts::styledFont(TextStyle::caption2));
    paint::setTextColor(m_syncing, look.color(&Ink::muted));
    m_search->setPlaceholderText(L("搜索项目或对话"));
    m_clear->setText(L("清除"));
    m_clear->setAccessibleName(L("清除"));
    m_noMatch->setText(L("没有匹配的对话"));
    m_noMatch->setFont(fonts::styledFont(TextStyle::subheadline));
    paint::setTextColor(m_noMatch, look.color(&Ink::muted));
    m_change->setText(L("更换"));
    m_change->setAccessibleName(L("更换"));
    m_targetHeading->setText(L("选择接力 CLI"));
    m_targetHeading->setFont(fonts::styledFont(TextStyle::headline));
    paint::setTextColor(m_targetHeading, look.color(&Ink::text));
    m_back->setText(QStringLiteral("‹ ") + L("返回"));
    m_back->setAccessibleName(L("返回"));
    m_cancel->setText(L("取消"));
    m_cancel->setAccessibleName(L("取消"));
    m_next->setText(L("下一步：选择接力 CLI") + QStringLiteral("  →"));
    m_next->setAccessibleName(L("下一步：选择接力 CLI"));
    m_summaryKind->setFont(fonts::styledFont(TextStyle::caption2, FontWeight::semibold));
    paint::setTextColor(m_summaryKind, look.color(&Ink::accent));
    m_summaryTitle->setFont(fonts::styledFont(TextStyle::subheadline, FontWeight::semibold));
    paint::setTextColor(m_summaryTitle, look.color(&Ink::text));
    m_summaryDetail->setFont(fonts::styledFont(TextStyle::caption));
    paint::setTextColor(m_summaryDetail, look.color(&Ink::muted));
    m_rowKeys.clear(); // rows carry texts of the language
    apply();
}

// Lists sessions first, then empty projects, and keys each one by variant index, id, title and
// cwd, joined by newlines. A session "a1" titled "T" with no cwd gives "0\na1\nT\n". The variant
// index keeps a session and a project with the same id apart.
void HandoffImportSheet::rebuildSources()
{
    QList<HandoffItemSelection> items;
    for (const HandoffSourceSession &session : m_model->visibleSessions())
        items.append(session);
    for (const HandoffEmptyProject &project : m_model->filteredEmptyProjects())
        items.append(project);
    QStringList keys;
    for (const HandoffItemSelection &item : items)
        keys.append(QString::number(item.index()) + u'\n' + importRowKey(item) + u'\n' +
                    importsheet::titleOf(item) + u'\n' + importsheet::cwdOf(item).value_or(QString()));
    // Row widgets are replaced only when some key differs. Otherwise the same widgets, and any
    // keyboard focus on them, are kept.
    if (keys != m_rowKeys) {
        m_rowKeys = keys;
        for (QWidget *row : std::as_const(m_rows)) {
            // Gone at once, not only once the event loop deletes it.
            row->hide();
            m_sourceLayout->removeWidget(row);
            row->deleteLater();
        }
        m_rows.clear();
        for (const HandoffItemSelection &item : items) {
            auto *row = new ImportSourceRow(item, m_sourceRows);
            // The lambda captures the row; the connection ends when deleteLater() destroys the
            // row.
            connect(row, &QAbstractButton::clicked, this, [this, row] { m_model->tapSource(row->item()); });
            m_sourceLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    // Rows that stay take the records now listed, so that the chosen one,
    // replaced by the host's fuller record, is still marked as chosen.
    for (qsizetype i = 0; i < m_rows.size() && i < items.size(); ++i)
        static_cast<ImportSourceRow *>(m_rows.at(i))
            ->setRecord(items.at(i), m_model->isSelected(items.at(i)));
}

// Recomputes the whole view from the model on every change, so calling it again with an unchanged
// model changes nothing visible.
void HandoffImportSheet::apply()
{
    const ImportSheetModel &m = *m_model;
    const bool two = m.step() == ImportSheetModel::Step::selectCLI;
    m_steps->setCurrentIndex(two ? 1 : 0);
    m_stepOne->setEnabled(true);
    m_stepOne->setActive(!two);
    m_stepTwo->setActive(two);
    // Step two can be reached only once something is selected, and not while a handoff runs.
    m_stepTwo->setEnabled(m.selectedItem() && !m.submitting());
    m_syncing->setVisible(m.loading());
    m_error->setVisible(m.error().has_value());
    m_error->setMessage(m.error().value_or(QString()));
    // Writes only when the texts differ, so typing does not get its cursor reset by echoing the
    // same text back.
    if (m_search->text() != m.searchText())
        m_search->setText(m.searchText());
    m_clear->setVisible(!m.searchText().isEmpty());
    rebuildSources();
    m_noMatch->setVisible(m.showsNoMatch());
    // Summary labels update only while a selection exists. Without one the card is hidden below
    // and keeps its old text.
    if (const std::optional<HandoffItemSelection> &item = m.selectedItem()) {
        const bool session = std::holds_alternative<HandoffSourceSession>(*item);
        const QString account = session ? std::get<HandoffSourceSession>(*item).accountLabel
                                        : std::get<HandoffEmptyProject>(*item).accountLabel;
        m_summaryKind->setText((session ? L("已选对话") : L("已选空项目")) + QStringLiteral(" · ") + account);
        m_summaryTitle->setText(importsheet::titleOf(*item));
        m_summaryDetail->setText(session ? std::get<HandoffSourceSession>(*item).projectKey
                                         : std::get<HandoffEmptyProject>(*item).cwd);
    }
    m_summary->setVisible(m.selectedItem().has_value());
    m_change->setEnabled(!m.submitting());
    m_progress->setVisible(m.submitting());
    // Progress values are pushed only while submitting, since the card is hidden otherwise.
    if (m.submitting())
        m_progress->setValues(m.sourceName(), m.targetName(), m.handoffPhase(), m.handoffStartedAt(),
                              m.handoffIsLong());
    // The failure card hides during a run but still receives the latest failure, ready for when
    // the run ends.
    m_failure->setVisible(!m.submitting() && m.handoffFailure());
    if (m.handoffFailure())
        m_failure->setFailure(*m.handoffFailure());
    m_candidates->setCandidates(m.candidates());
    // The chosen source's account id, or none without a selection, goes with the target choice,
    // failed targets and run flag into the candidate states.
    const std::optional<QString> source =
        m.selectedItem() ? std::optional<QString>(importsheet::accountIdOf(*m.selectedItem())) : std::nullopt;
    m_candidates->setStates(m.selectedTargetAccountId(), source, m.failedTargets(), m.submitting());
    m_back->setVisible(two);
    m_back->setEnabled(!m.submitting());
    m_cancel->setEnabled(!m.submitting());
    m_next->setVisible(!two);
    m_next->setEnabled(m.selectedItem().has_value());
    m_continue->setVisible(two);
    m_continue->setEnabled(m.canContinue());
    // While a run is on, the same button shows the handoff under way to the target. canContinue()
    // decides whether it can be pressed.
    m_continue->setText(m.submitting() ? L("正在接力至 {0}…", m.targetName())
                                       : L("使用 {0} 继续", m.targetName()));
    // Keeps the accessible name equal to whichever wording is shown.
    m_continue->setAccessibleName(m_continue->text());
}
