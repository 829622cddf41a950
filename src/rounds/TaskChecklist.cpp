/*
 * Builds a task plan's checklist widget. The constructor lays out a header (title, progress row,
 * copy button), a row container, an expand button and a truncation note, then refresh fills them
 * from m_plan, m_expanded and m_copied. setPlan, copy and the expand button each change that state
 * and call refresh, so refresh is the one path that turns state into widgets. refresh rebuilds the
 * task rows from scratch through rebuildRows, which asks TaskChecklistWindow which slice of the
 * plan to show. The free functions pick colours as pointers to Ink fields, which are resolved
 * against the current look when drawn.
 */
#include "rounds/TaskChecklist.h"

#include "text/Localization.h"
#include "rounds/core/TaskChecklistWindow.h"
#include "ui-kit/Counts.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace taskchecklist {

InkColor Ink::*symbolColor(const TaskPlan::Item &item)
{
    // Status is matched against the exact strings completed and in_progress; any other status
    // draws muted.
    if (item.status == u"completed")
        return &Ink::success;
    if (item.status == u"in_progress")
        return &Ink::text;
    return &Ink::muted;
}

InkColor Ink::*countColor(int completed)
{
    return completed > 0 ? &Ink::success : &Ink::muted;
}

// Example: 7 tasks give "/ 7". The finished count is a separate widget placed before this text.
QString totalText(qsizetype count)
{
    return QStringLiteral("/ ") + QString::number(count);
}

} // namespace taskchecklist

namespace {
// Sets both text roles because a label may paint with either. The colour is read from the shared
// look at call time, and refresh repeats this on every pass.
void colourLabel(QLabel *label, InkColor Ink::*field)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::shared().color(field));
    palette.setColor(QPalette::Text, Look::shared().color(field));
    label->setPalette(palette);
}

// Plain text keeps task titles from being read as rich text. Labels wrap by default; the two
// labels in the progress row turn wrapping off.
QLabel *textLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new PlainLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
} // namespace

TaskChecklist::TaskChecklist(TaskPlan plan, bool compact, QWidget *parent)
    : KitWidget(parent), m_plan(std::move(plan)), m_compact(compact), m_layout(new QVBoxLayout(this)),
      m_title(textLabel(QStringLiteral("taskChecklistTitle"), this)), m_progress(new QWidget(this)),
      m_doneLabel(textLabel(QStringLiteral("taskChecklistDone"), m_progress)),
      m_total(textLabel(QStringLiteral("taskChecklistTotal"), m_progress)), m_copy(new QToolButton(this)),
      m_rows(new QWidget(this)), m_expand(new QToolButton(this)),
      m_truncated(textLabel(QStringLiteral("taskChecklistTruncated"), this))
{
    setObjectName(QStringLiteral("taskChecklist"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets the parent give wrapped task titles the height they need at a given
    // width; heightForWidth answers from the main layout.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The compact form has no padding, matching its lack of a surface in paintEvent.
    const int padding = m_compact ? 0 : 16;
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(12);

    auto *header = new QHBoxLayout();
    header->setSpacing(8);
    auto *heading = new QVBoxLayout();
    heading->setSpacing(3);
    heading->addWidget(m_title);
    m_progress->setObjectName(QStringLiteral("taskChecklistProgress"));
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(4);
    m_doneLabel->setWordWrap(false);
    m_total->setWordWrap(false);
    progress->addWidget(m_doneLabel);
    progress->addWidget(m_total);
    // The stretch keeps the labels packed to the left. refresh later inserts the count at index 1,
    // between the done label and the total.
    progress->addStretch(1);
    heading->addWidget(m_progress);
    header->addLayout(heading, 1);
    m_copy->setObjectName(QStringLiteral("copyTaskChecklist"));
    m_copy->setAutoRaise(true);
    m_copy->setFixedSize(44, 44);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_copy, &QToolButton::clicked, this, &TaskChecklist::copy);
    header->addWidget(m_copy, 0, Qt::AlignTop);
    m_layout->addLayout(header);

    m_rows->setObjectName(QStringLiteral("taskChecklistRows"));
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    m_layout->addWidget(m_rows);

    m_expand->setObjectName(QStringLiteral("expandTaskChecklist"));
    m_expand->setAutoRaise(true);
    m_expand->setMinimumHeight(44);
    m_expand->setCursor(Qt::PointingHandCursor);
    // Toggling goes through refresh, which asks the window for the full or the short range and
    // retitles the button.
    connect(m_expand, &QToolButton::clicked, this, [this] {
        m_expanded = !m_expanded;
        refresh();
    });
    m_layout->addWidget(m_expand, 0, Qt::AlignLeft);
    m_layout->addWidget(m_truncated);
    refresh();
}

void TaskChecklist::setPlan(TaskPlan plan)
{
    // An equal plan skips the rebuild entirely.
    if (plan == m_plan)
        return;
    // The check mark shows until the list it copied changes.
    if (plan.markdown() != m_plan.markdown())
        m_copied = false;
    m_plan = std::move(plan);
    refresh();
}

void TaskChecklist::copy()
{
    copyToClipboard(m_plan.markdown(), true);
    // Makes refresh swap the copy icon for a check mark, which stays until setPlan sees different
    // Markdown.
    m_copied = true;
    refresh();
}

int TaskChecklist::heightForWidth(int width) const
{
    // The main layout sums the heights its wrapping labels need at this width.
    return m_layout->totalHeightForWidth(width);
}

void TaskChecklist::rebuildRows()
{
    auto *rows = static_cast<QVBoxLayout *>(m_rows->layout());
    // Empties the layout from the front, deleting each row widget with its children; the loop
    // stops when takeAt returns null.
    while (QLayoutItem *item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const TaskChecklistWindow::Range range = TaskChecklistWindow::visible(m_plan, m_expanded);
    const FontSpec roleSpec = TextRole::of(m_compact ? TextRole::Kind::metadata : TextRole::Kind::preview)
                                  .font(look().fontSize());
    const QFont rowFont = fonts::textRoleFont(m_compact ? TextRole::Kind::metadata : TextRole::Kind::preview);
    const QFont metaFont = fonts::textRoleFont(TextRole::Kind::metadata);
    // The symbol is drawn square at the row role's font size for the current look, rounded to
    // whole pixels; for example 13.5 gives 14.
    const int symbolSide = int(std::round(roleSpec.size));
    // Bounded by both the window's range and the item count, so a range that runs past the end
    // draws only the existing items.
    for (qsizetype i = range.first; i < range.first + range.count && i < m_plan.items.size(); ++i) {
        const TaskPlan::Item &item = m_plan.items.at(i);
        auto *row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("taskItem-") + item.id);
        row->setAccessibleName(item.title);
        row->setAccessibleDescription(m_plan.statusTitle(item));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *symbol = new PlainLabel(row);
        symbol->setObjectName(QStringLiteral("taskSymbol"));
        symbol->setFixedWidth(18);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        symbol->setContentsMargins(0, 2, 0, 0);
        symbol->setPixmap(
            Symbols::icon(m_plan.symbol(item), color(taskchecklist::symbolColor(item)), symbolSide)
                .pixmap(symbolSide, symbolSide));
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto *title = textLabel(QStringLiteral("taskTitle"), row);
        title->setText(item.title);
        title->setFont(rowFont);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        colourLabel(title, &Ink::text);
        texts->addWidget(title);
        // The active line and the blocker line appear only when the window returns text for them,
        // each in the metadata font.
        if (const std::optional<QString> active = TaskChecklistWindow::activeLine(item)) {
            auto *label = textLabel(QStringLiteral("taskActive"), row);
            label->setText(*active);
            label->setFont(metaFont);
            colourLabel(label, &Ink::muted);
            texts->addWidget(label);
        }
        if (const std::optional<QString> blockers = TaskChecklistWindow::blockerLine(m_plan, item)) {
            auto *label = textLabel(QStringLiteral("taskBlockers"), row);
            label->setText(*blockers);
            label->setFont(metaFont);
            colourLabel(label, &Ink::muted);
            texts->addWidget(label);
        }
        line->addLayout(texts, 1);
        rows->addWidget(row);
    }
    updateGeometry();
}

void TaskChecklist::refresh()
{
    // Rows are rebuilt on every refresh, including one caused only by a copy.
    rebuildRows();
    const QFont meta = fonts::textRoleFont(TextRole::Kind::metadata);
    m_title->setText(TaskChecklistWindow::title(m_plan));
    m_title->setFont(meta);
    colourLabel(m_title, &Ink::muted);

    // The count keeps its colour for life: a count that turns from none to
    // some is made anew, a growing one moves with its change shown.
    const int completed = m_plan.completed();
    InkColor Ink::*countColor = taskchecklist::countColor(completed);
    // Example: completed going from 0 to 1 switches muted to success, so the old count is deleted
    // and a new one is made showing 1. Going from 1 to 2 keeps the colour and passes the new value
    // to setValue. On the first refresh m_count is null, and deleting null does nothing.
    if (m_count && countColor == m_countColor) {
        m_count->setValue(completed);
    } else {
        delete m_count;
        m_countColor = countColor;
        m_count = new LiveCount(completed, look().ink().*countColor, true, m_progress);
        m_count->setObjectName(QStringLiteral("taskChecklistCount"));
        static_cast<QHBoxLayout *>(m_progress->layout())->insertWidget(1, m_count);
    }
    m_count->setFont(meta);
    m_doneLabel->setText(L("完成"));
    m_doneLabel->setFont(meta);
    colourLabel(m_doneLabel, &Ink::muted);
    m_total->setText(taskchecklist::totalText(m_plan.items.size()));
    m_total->setFont(meta);
    colourLabel(m_total, &Ink::muted);
    // The progress row is read as one phrase made of the done text, the number and the total text,
    // because the count is a separate widget.
    m_progress->setAccessibleName(L("完成") + QLatin1Char(' ') + QString::number(completed) +
                                  QLatin1Char(' ') + m_total->text());

    m_copy->setIcon(Symbols::icon(m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                                  color(&Ink::muted), 16));
    m_copy->setIconSize(QSize(16, 16));
    m_copy->setAccessibleName(L("复制任务清单"));
    setPlainToolTip(m_copy, L("复制任务清单"));

    // Both visibility and title come from TaskChecklistWindow; the title also depends on
    // m_expanded.
    m_expand->setVisible(TaskChecklistWindow::showsExpandButton(m_plan));
    m_expand->setText(TaskChecklistWindow::expandTitle(m_plan, m_expanded));
    m_expand->setAccessibleName(m_expand->text());
    m_expand->setFont(fonts::textRoleFont(m_compact ? TextRole::Kind::metadata : TextRole::Kind::preview));
    // The muted colour is written into the stylesheet as #AARRGGBB and rebuilt on every refresh.
    m_expand->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; "
                                           "padding: 0; }")
                                .arg(color(&Ink::muted).name(QColor::HexArgb)));

    m_truncated->setVisible(m_plan.truncated);
    m_truncated->setText(L("仅统计当前载入的记录"));
    m_truncated->setFont(meta);
    colourLabel(m_truncated, &Ink::muted);
    update();
}

void TaskChecklist::paintEvent(QPaintEvent *)
{
    // The compact form paints nothing here, leaving the parent's background visible.
    if (m_compact)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, color(&Ink::surface));
}
