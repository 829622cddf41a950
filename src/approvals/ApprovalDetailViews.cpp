/*
 * Builds the widgets that show an approval's payload. ApprovalDetail asks
 * approvaldetail::presentation for a single presentation and adds the matching widget: a
 * CommandBlock, a DiffBlock, an ApprovalMarkdownBox, a patch view or plain labels. CommandBlock
 * and DiffBlock get a pointer to the detail's m_expanded flag, so a toggle changes the owner's
 * state and the block then re-renders its own content. ApprovalElapsedLabel re-reads the shared
 * clock once a second. ApprovalMarkdownBox holds a prose widget in a non-resizable scroll area and
 * sizes it by hand whenever its width or the prose's layout changes.
 */
#include "approvals/ApprovalDetailViews.h"

#include "approvals/detail/ApprovalMarkdown.h"
#include "approvals/detail/ApprovalPaint.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "runs/ApprovalPatchView.h"
#include "text/Localization.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/Counts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Makes a flat, borderless, left-aligned text button in the muted ink and metadata font. The
// accessible name is taken from the text given at creation.
QPushButton *plainButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; color: %1; text-align: left; }")
            .arg(Look::shared().color(&Ink::muted).name()));
    return button;
}

// Writes the colour as CSS rgba() with alpha as a 0 to 1 fraction, so translucent inks keep their
// alpha in rich text; opaque red gives rgba(255,0,0,1).
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace

// ---- CommandBlock

CommandBlock::CommandBlock(const QString &command, const QStringList &highlights, bool *expanded,
                           QWidget *parent)
    : QWidget(parent), m_command(command), m_highlights(highlights), m_expanded(expanded)
{
    setObjectName(QStringLiteral("approvalCommand"));
    setAccessibleName(L("命令：") + command);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    m_text = new PlainLabel(this);
    showMarkup(m_text);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(fonts::textRoleFont(TextRole::Kind::code));
    layout->addWidget(m_text);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Only a command that commandIsLong judges long gets the toggle. Otherwise m_expand stays
    // null, and refresh checks for that.
    if (approvaldetail::commandIsLong(command)) {
        m_expand = plainButton(QString(), QStringLiteral("approvalCommandExpand"), this);
        // The flag belongs to the owning ApprovalDetail, so flipping it here survives refreshes of
        // this block.
        connect(m_expand, &QPushButton::clicked, this, [this] {
            *m_expanded = !*m_expanded;
            Haptics::play(HapticKind::action);
            refresh();
        });
        row->addWidget(m_expand);
    }
    row->addStretch(1);
    auto *copy = new QPushButton(this);
    copy->setObjectName(QStringLiteral("approvalCommandCopy"));
    copy->setAccessibleName(L("复制命令"));
    setPlainToolTip(copy, L("复制"));
    copy->setFlat(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setIcon(Symbols::icon(QStringLiteral("doc.on.doc"), Look::shared().color(&Ink::muted), 14));
    copy->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
    // Copies the whole command, not the collapsed text that may be shown.
    connect(copy, &QPushButton::clicked, this, [this] { copyToClipboard(m_command, true); });
    row->addWidget(copy);
    layout->addLayout(row);
    refresh();
}

QString CommandBlock::styled(const QString &command, const QStringList &highlights, const Look &look)
{
    // Marks per character, so overlapping ranges mark the same way.
    QList<bool> marked(command.size(), false);
    // Every character inside a highlight range is flagged. Indices are used unchecked, so the
    // ranges must lie within command.
    for (const auto &[start, length] : approvaldetail::highlightRanges(command, highlights))
        for (qsizetype i = start; i < start + length; ++i)
            marked[i] = true;
    QString html =
        QStringLiteral("<span style=\"color:%1\">$ </span>").arg(cssColor(look.color(&Ink::muted)));
    const QString markOpen =
        QStringLiteral("<span style=\"color:%1; background-color:%2\">")
            .arg(cssColor(look.color(&Ink::danger)), cssColor(look.color(&Ink::dangerSoft)));
    bool open = false;
    // Opens a danger span where flagged characters start and closes it where they stop, so each
    // marked run gets exactly one span. For "rm -rf" with "rm" marked, one span wraps r and m and
    // the rest stays plain.
    for (qsizetype i = 0; i < command.size(); ++i) {
        if (marked[i] != open) {
            html += open ? QStringLiteral("</span>") : markOpen;
            open = marked[i];
        }
        const QChar c = command.at(i);
        // Newlines become <br> and spaces become &nbsp;, so the rich-text label keeps line breaks
        // and runs of spaces. Every other character is HTML-escaped one at a time.
        html += c == u'\n'  ? QStringLiteral("<br>")
                : c == u' ' ? QStringLiteral("&nbsp;")
                            : QString(c).toHtmlEscaped();
    }
    // Closes the span when the command ends inside a marked run.
    if (open)
        html += QStringLiteral("</span>");
    // Wraps the whole text in the text ink at 130% line height.
    return QStringLiteral("<span style=\"color:%1; line-height:130%\">%2</span>")
        .arg(cssColor(look.color(&Ink::text)), html);
}

void CommandBlock::refresh()
{
    // When collapsed, the text is cut first by lines and then by length; when expanded, it is
    // shown whole. Highlights are then applied to the shown text, not to the full command.
    QString shown = m_command;
    if (!*m_expanded) {
        QStringList lines = shown.split(u'\n');
        if (lines.size() > approvaldetail::commandCollapsedLines)
            lines = lines.mid(0, approvaldetail::commandCollapsedLines);
        shown = lines.join(u'\n');
        // The cap is 720 characters (8 × 90). A single 1000-character line keeps its first 720
        // characters followed by an ellipsis.
        if (shown.size() > 8 * 90)
            shown = shown.left(8 * 90) + QStringLiteral("…");
    }
    m_text->setText(styled(shown, m_highlights, Look::shared()));
    // The toggle's label follows the shared flag on every refresh.
    if (m_expand)
        m_expand->setText(*m_expanded ? L("收起") : L("展开全部"));
}

void CommandBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills a rounded rectangle of radius 10 in the code background and strokes it inside with the
    // line ink.
    approvalpaint::fill(painter, rect(), 10, Look::shared().color(&Ink::codeBackground));
    approvalpaint::strokeInside(painter, rect(), 10, Look::shared().color(&Ink::line));
}

// ---- DiffBlock

DiffBlock::DiffBlock(QList<approvaldetail::DiffLine> lines, std::optional<QString> title, bool *expanded,
                     int collapsed, QWidget *parent)
    : QWidget(parent), m_lines(std::move(lines)), m_title(std::move(title)), m_expanded(expanded),
      m_collapsed(collapsed)
{
    setObjectName(QStringLiteral("approvalDiff"));
    setAccessibleName(m_title.value_or(QString()));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(1, 1, 1, 1);
    m_rows->setSpacing(0);
    rebuild();
}

int DiffBlock::shownRows() const
{
    // All lines when expanded, otherwise at most m_collapsed. For example, 30 lines with a limit
    // of 12 show 12.
    return *m_expanded ? int(m_lines.size()) : int(std::min<qsizetype>(m_lines.size(), m_collapsed));
}

void DiffBlock::rebuild()
{
    // Deletes every existing row, the header and the footer button, because rebuild runs again on
    // each toggle.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Look &look = Look::shared();
    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, look.color(&Ink::surface));
    header->setPalette(headerPalette);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 10, 6);
    auto *title = inkLabel(m_title.value_or(QString()), TextRole::Kind::metadata, &Ink::muted, header);
    title->setTextFormat(Qt::PlainText);
    headerRow->addWidget(title, 1);
    const auto counts = approvaldetail::counts(m_lines);
    headerRow->addWidget(new ChangeCounts(
        counts.added, counts.removed ? std::optional<qint64>(counts.removed) : std::nullopt, header));
    m_rows->addWidget(header);
    const int shown = shownRows();
    for (int i = 0; i < shown; ++i) {
        const auto &line = m_lines.at(i);
        // Any marker other than "-" is drawn as an added line.
        const bool removed = line.marker == u"-";
        auto *row = new PlainLabel(this);
        row->setFont(fonts::textRoleFont(TextRole::Kind::code));
        row->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->setContentsMargins(10, 1, 10, 1);
        row->setAutoFillBackground(true);
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, look.color(removed ? &Ink::dangerSoft : &Ink::successSoft));
        palette.setColor(QPalette::WindowText, look.color(removed ? &Ink::danger : &Ink::success));
        row->setPalette(palette);
        const QString text = (removed ? QStringLiteral("-") : QStringLiteral("+")) + u' ' + line.text;
        // Elides each row at 560 pixels; the tooltip keeps the full line.
        row->setText(QFontMetrics(row->font()).elidedText(text, Qt::ElideRight, 560));
        setPlainToolTip(row, line.text);
        m_rows->addWidget(row);
    }
    // diffFooter decides from the line count, the expanded state and the limit whether a toggle
    // button is needed and what it says.
    if (const auto footer = approvaldetail::diffFooter(m_lines.size(), *m_expanded, m_collapsed)) {
        auto *button = plainButton(*footer, QStringLiteral("approvalDiffMore"), this);
        button->setContentsMargins(10, 6, 10, 6);
        button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton { padding: 6px 10px; }"));
        connect(button, &QPushButton::clicked, this, [this] {
            *m_expanded = !*m_expanded;
            // The rebuild waits one event-loop turn because rebuild deletes this very button,
            // which is still inside its clicked handler.
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        m_rows->addWidget(button);
    }
}

void DiffBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    approvalpaint::strokeInside(painter, rect(), 10, Look::shared().color(&Ink::line));
}

// ---- ApprovalElapsedLabel

ApprovalElapsedLabel::ApprovalElapsedLabel(const QDateTime &since, QWidget *parent)
    : PlainLabel(parent), m_since(since), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("approvalElapsed"));
    QFont font = fonts::textRoleFont(TextRole::Kind::metadata);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    approvalpaint::setColor(this, Look::shared().color(&Ink::muted));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ApprovalElapsedLabel::tick);
    m_timer->start();
    // Ticks once right away so the label is not blank during the first second.
    tick();
}

void ApprovalElapsedLabel::tick()
{
    // Seconds from m_since to the shared clock's now; 90500 ms gives 90.5. A future m_since gives
    // a negative value, which is passed to elapsedText unchanged.
    const double seconds = double(m_since.msecsTo(Clock::shared().now())) / 1000.0;
    setText(approvaldetail::elapsedText(seconds));
    setAccessibleName(text());
}

// ---- ApprovalDetail

ApprovalDetail::ApprovalDetail(const JobApproval &approval, QWidget *parent)
    : QWidget(parent), m_approval(approval), m_presentation(approvaldetail::presentation(approval)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("approvalDetail"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    rebuild();
}

// Runs once from the constructor, so the layout starts empty. Each case dereferences the approval
// field it presents, so it relies on presentation() having chosen a case whose field is set.
void ApprovalDetail::rebuild()
{
    using approvaldetail::Presentation;
    const JobApproval &a = m_approval;
    switch (m_presentation) {
    case Presentation::patch:
        m_layout->addWidget(new ApprovalPatchView(*a.patch, this));
        break;
    case Presentation::command:
        m_layout->addWidget(
            new CommandBlock(*a.command, a.highlights.value_or(QStringList()), &m_expanded, this));
        break;
    case Presentation::edits:
        m_layout->addWidget(new DiffBlock(approvaldetail::editLines(*a.edits), approvaldetail::diffTitle(a),
                                          &m_expanded, approvaldetail::diffCollapsed, this));
        break;
    case Presentation::content:
        m_layout->addWidget(new DiffBlock(approvaldetail::contentLines(*a.content),
                                          approvaldetail::diffTitle(a), &m_expanded,
                                          approvaldetail::diffCollapsed, this));
        break;
    case Presentation::plan: {
        // The height cap is fixed at build time: 260 pixels, or 520 if the shared flag is already
        // set.
        auto *box = new ApprovalMarkdownBox(*a.plan, m_expanded ? 520 : 260, this);
        box->setObjectName(QStringLiteral("approvalPlan"));
        box->setAccessibleName(L("计划"));
        m_layout->addWidget(box);
        break;
    }
    case Presentation::address: {
        auto *url = inkLabel(*a.url, TextRole::Kind::code, &Ink::accent, this, {.wraps = true});
        url->setObjectName(QStringLiteral("approvalUrl"));
        url->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_layout->addWidget(url);
        if (a.note)
            m_layout->addWidget(
                inkLabel(*a.note, TextRole::Kind::metadata, &Ink::muted, this, {.wraps = true}));
        break;
    }
    case Presentation::fields:
        // Fields appear as muted key labels, each followed by its selectable value, with wider
        // spacing.
        m_layout->setSpacing(6);
        for (const auto &field : *a.fields) {
            m_layout->addWidget(
                inkLabel(field.key, TextRole::Kind::metadata, &Ink::muted, this, {.wraps = true}));
            auto *value = inkLabel(field.value, TextRole::Kind::code, &Ink::text, this, {.wraps = true});
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_layout->addWidget(value);
        }
        break;
    case Presentation::nothing:
        break;
    case Presentation::preview: {
        auto *preview = inkLabel(approvaldetail::previewText(a.preview), TextRole::Kind::code, &Ink::text,
                                 this, {.wraps = true});
        preview->setObjectName(QStringLiteral("approvalPreview"));
        preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_layout->addWidget(preview);
        break;
    }
    }
}

// ---- ApprovalMarkdownBox

namespace {
// Margin in pixels: the full value on the left, half of it on the top, right and bottom.
constexpr int kMarkdownMargin = 12;
}

ApprovalMarkdownBox::ApprovalMarkdownBox(const QString &markdown, int maxHeight, QWidget *parent)
    : KitWidget(parent), m_maxHeight(maxHeight), m_scroll(new QScrollArea(this)),
      m_prose(new TranscriptProse(markdown, TextRole::of(TextRole::Kind::preview)))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The passage takes its height for the width it gets; a resizable
    // scroll area would hold it at its wrapped labels' narrow-width minimum.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setWidget(m_prose);
    m_prose->setAutoFillBackground(false);
    // The passage is parsed off the main thread and its sections replace
    // the raw text when ready: the box must grow with them.
    m_prose->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Removes the 12-pixel left and 6-pixel right margins from the width, adds back 12 for the top and
// bottom, and caps at m_maxHeight. For width 480 the inner width is 462; prose 300 high gives
// min(260, 312) = 260.
int ApprovalMarkdownBox::heightForWidth(int width) const
{
    const int inner = std::max(1, width - kMarkdownMargin - kMarkdownMargin / 2);
    return std::min(m_maxHeight, m_prose->heightForWidth(inner) + kMarkdownMargin);
}

QSize ApprovalMarkdownBox::sizeHint() const
{
    // The hint measures at a nominal 480-pixel width.
    const int width = 480;
    return {width, heightForWidth(width)};
}

bool ApprovalMarkdownBox::eventFilter(QObject *watched, QEvent *event)
{
    // A layout request from the prose means its height may have changed. It is re-placed, and the
    // box invalidates its own geometry so the parent layout asks heightForWidth again.
    if (watched == m_prose && event->type() == QEvent::LayoutRequest) {
        placeProse();
        updateGeometry();
    }
    // Forwards the event without consuming it, so the prose still handles its own layout request.
    return KitWidget::eventFilter(watched, event);
}

void ApprovalMarkdownBox::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
    // Insets the scroll area by the same margins that heightForWidth subtracts.
    m_scroll->setGeometry(
        rect().adjusted(kMarkdownMargin, kMarkdownMargin / 2, -kMarkdownMargin / 2, -kMarkdownMargin / 2));
    placeProse();
}

// Sizes the prose by hand, since the scroll area does not resize its widget. It measures at the
// full width and allows 4 pixels of slack; if the prose does not fit, the bar is turned on, the
// width shrinks by the bar's hinted width, and the height is measured again.
void ApprovalMarkdownBox::placeProse()
{
    int inner = std::max(1, m_scroll->width());
    // A passage that fits (give or take the rounding of a wrapped line)
    // shows no scroll bar.
    const bool fits = m_prose->heightForWidth(inner) <= m_scroll->height() + 4;
    m_scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (!fits)
        inner = std::max(1, inner - m_scroll->verticalScrollBar()->sizeHint().width());
    const int wanted = m_prose->heightForWidth(inner);
    // Resizes only when the size actually changes, which avoids resizes and follow-on layout
    // requests that change nothing.
    if (m_prose->size() != QSize(inner, wanted))
        m_prose->resize(inner, wanted);
}

void ApprovalMarkdownBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = QRectF(rect());
    approvalpaint::fill(painter, area, 11, color(&Ink::paper));
    approvalpaint::strokeInside(painter, area, 11, color(&Ink::line));
}
