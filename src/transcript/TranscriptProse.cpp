/*
 * Shows a markdown passage as a column of section widgets. Prose becomes NativeReadingText, code a
 * CodeCard with a BlockToolBar, and a table a scrolled TableGrid with an edge fade. When
 * TranscriptMarkdown::document has no parsed document ready, a MarkdownParseCoordinator parses the
 * text and a plain-text placeholder stands in meanwhile. rebuild reuses section widgets through
 * keys made from content hash and kind, kept in m_sectionKeys parallel to m_sections. In the
 * in-sight mode, only about a screen and a quarter of sections are built at first. The rest wait
 * in BuiltOnSight places sized from character-count estimates, and are built as the scroll view
 * nears them while the visible content keeps its screen position.
 */
#include "transcript/TranscriptProse.h"

#include "platform/Defaults.h"
#include "text/Localization.h"
#include "transcript/NativeReadingText.h"
#include "transcript/core/MarkdownParseCoordinator.h"
#include "ui-kit/BuiltOnSight.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using Block = TranscriptMarkdown::Block;
using Section = TranscriptMarkdown::Section;

namespace transcriptprose {
// Heading sizes follow the role's heading sizes, shifted by the reading-size delta and scaled,
// never below 12. A level whose role size is 20 with delta 2 and scale 1 gives 22.
double Sizes::heading(int level) const
{
    return std::max((TextRole::heading(level).size() + delta) * scale, 12.0);
}

// scale combines the stored font scale with the dynamic factor. With role size 13, delta 2 and
// scale 1: prose 15, code 12.3, table cell 12, placeholder 13. Table cells and the placeholder
// ignore the delta, and prose and code have a floor of 11 before code's 0.82.
Sizes sizes(const TextRole &role, ReadingSize step, double scale, double dynamic)
{
    Sizes s;
    s.roleSize = role.size();
    s.delta = readingsize::delta(step);
    s.scale = scale * dynamic;
    s.prose = std::max((s.roleSize + s.delta) * s.scale, 11.0);
    s.code = std::max((s.roleSize + s.delta) * s.scale, 11.0) * 0.82;
    s.tableCell = s.roleSize * s.scale - 1;
    s.placeholder = s.roleSize * s.scale;
    return s;
}

double storedScale()
{
    const std::optional<double> value = Defaults::shared().number(fontScaleKey);
    // A missing, non-finite, zero or negative stored value falls back to 1.0.
    return value && std::isfinite(*value) && *value > 0 ? *value : 1.0;
}

QString placeholderText(const QString &content)
{
    // At most the first 2048 UTF-16 units. Shorter content is returned whole.
    return content.left(2048);
}

// The order matters: "expand" comes first and "exportCsv" only when there is CSV. BlockToolBar
// connects actions by object name but relabels them by position.
QList<ToolMenuItem> toolMenu(bool hasCsv)
{
    QList<ToolMenuItem> items{
        {QStringLiteral("expand"), L("展开阅读"), QStringLiteral("arrow.up.left.and.arrow.down.right")}};
    if (hasCsv)
        items.append({QStringLiteral("exportCsv"), L("导出 CSV"), QStringLiteral("square.and.arrow.up")});
    return items;
}

QString cellHtml(const AttributedText &cell)
{
    QString html;
    for (const TextRun &run : cell.runs()) {
        // Each run is escaped before tags are added, so markup characters in the cell show as
        // text. Code wraps innermost and strikethrough outermost: a strong code run becomes
        // <b><code>…</code></b>.
        QString piece = cell.runText(run).toString().toHtmlEscaped();
        if (run.intents.testFlag(InlineIntent::code))
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        if (run.intents.testFlag(InlineIntent::strong))
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (run.intents.testFlag(InlineIntent::emphasis))
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.intents.testFlag(InlineIntent::strikethrough))
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        html += piece;
    }
    return html;
}
} // namespace transcriptprose

namespace {

// A wide table continues beyond the right edge: the paper fades in over it.
class EdgeFadeOverlay final : public QWidget
{
public:
    // Mouse events pass through, so selection and clicks reach the table cells beneath the 24-wide
    // strip.
    explicit EdgeFadeOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor paper = Look::shared().color(&Ink::paper);
        // Horizontal gradient from fully transparent paper on the left to opaque paper on the
        // right.
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        QColor clear = paper;
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, paper);
        painter.fillRect(rect(), gradient);
    }
};

// The grid of a table: header row semibold, a 1-point line under it and
// thinner, lighter lines between the other rows.
class TableGrid final : public QWidget
{
public:
    // One selectable rich-markup label per cell, with row 0 in semibold. Rows may differ in
    // length, since each row loops over its own cells. The 16 right margin and 20 right cell
    // padding leave room after the last column.
    TableGrid(const Block &table, double cellSize, QWidget *parent)
        : QWidget(parent), m_rows(int(table.rows.size()))
    {
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 16, 0);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(0);
        const QColor text = Look::shared().color(&Ink::text);
        for (int r = 0; r < table.rows.size(); ++r) {
            for (int c = 0; c < table.rows[r].size(); ++c) {
                auto *cell = new PlainLabel(transcriptprose::cellHtml(table.rows[r][c]), this);
                cell->setObjectName(QStringLiteral("tableCell-%1-%2").arg(r).arg(c));
                showMarkup(cell);
                cell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                cell->setFont(
                    fonts::styledFont(cellSize, r == 0 ? FontWeight::semibold : FontWeight::regular));
                cell->setContentsMargins(0, 9, 20, 9);
                QPalette palette = cell->palette();
                palette.setColor(QPalette::WindowText, text);
                cell->setPalette(palette);
                grid->addWidget(cell, r, c, Qt::AlignLeft | Qt::AlignTop);
            }
        }
        // columnCount() is one past the last used column, so the stretch goes to an empty column
        // and the real columns keep their natural widths.
        grid->setColumnStretch(grid->columnCount(), 1);
    }

    int rowCount() const { return m_rows; }

protected:
    // Draws a line under every row except the last, at the lowest bottom edge among that row's
    // cells. The line under the header is 1 thick at full border alpha. Later lines are 0.5 thick
    // at 60% of it, so an opaque border gives alpha 0.6. Each line is centered on the row's bottom
    // edge.
    void paintEvent(QPaintEvent *) override
    {
        auto *grid = static_cast<QGridLayout *>(layout());
        QPainter painter(this);
        const QColor border = Look::shared().color(&Ink::border);
        for (int r = 0; r + 1 < m_rows; ++r) {
            int bottom = 0;
            for (int c = 0; c < grid->columnCount(); ++c) {
                // Short rows leave empty positions, for which itemAtPosition returns null.
                if (QLayoutItem *item = grid->itemAtPosition(r, c))
                    bottom = std::max(bottom, item->geometry().bottom() + 1);
            }
            QColor color = border;
            double thickness = 1.0;
            if (r > 0) {
                color.setAlphaF(color.alphaF() * 0.6);
                thickness = 0.5;
            }
            painter.fillRect(QRectF(0, bottom - thickness / 2, width(), thickness), color);
        }
    }

private:
    int m_rows;
};

// A code block on a raised surface with its tool bar.
class CodeCard final : public QWidget
{
public:
    explicit CodeCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Rounded with radius 12 and antialiased, and filled in the surface color.
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, Look::shared().color(&Ink::surface));
    }
};
} // namespace

// The copy button copies m_copyText. The menu comes from toolMenu, and its actions read m_actions
// when triggered, so actions set after construction are the ones called. The lambdas use this as
// their context, so they disconnect when the bar is destroyed.
BlockToolBar::BlockToolBar(const std::optional<QString> &title, QString source, QString copy,
                           std::optional<QString> csv, const QString &idSuffix, QWidget *parent)
    : KitWidget(parent), m_source(std::move(source)), m_copyText(std::move(copy)), m_csv(std::move(csv))
{
    setObjectName(QStringLiteral("blockTools-") + idSuffix);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (title) {
        m_title = new PlainLabel(*title, this);
        m_title->setObjectName(QStringLiteral("blockTitle-") + idSuffix);
        row->addWidget(m_title);
    }
    row->addStretch(1);

    m_copy = new QToolButton(this);
    m_copy->setObjectName(QStringLiteral("blockCopy-") + idSuffix);
    m_copy->setAutoRaise(true);
    m_copy->setFixedSize(22, 20);
    m_copy->setCursor(Qt::PointingHandCursor);
    connect(m_copy, &QToolButton::clicked, this, [this] { copyToClipboard(m_copyText, true); });
    row->addWidget(m_copy);

    m_more = new popupmenus::MenuButton(this);
    m_more->setObjectName(QStringLiteral("blockMore-") + idSuffix);
    m_more->setAutoRaise(true);
    m_more->setFixedSize(22, 20);
    // Hides the menu arrow so the 22×20 button shows only its icon.
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_more->setCursor(Qt::PointingHandCursor);
    auto *menu = new QMenu(m_more);
    menu->setObjectName(QStringLiteral("blockMenu-") + idSuffix);
    for (const transcriptprose::ToolMenuItem &item : transcriptprose::toolMenu(m_csv.has_value())) {
        QAction *action = menu->addAction(item.title);
        action->setObjectName(item.objectName);
        // Actions are matched by object name. Every item other than expand goes to export, which
        // also needs a CSV text and an exportText callback.
        if (item.objectName == u"expand")
            connect(action, &QAction::triggered, this, [this] {
                if (m_actions.expand)
                    m_actions.expand(m_source);
            });
        else
            connect(action, &QAction::triggered, this, [this] {
                if (m_actions.exportText && m_csv)
                    m_actions.exportText(*m_csv);
            });
    }
    popupmenus::attach(m_more, menu);
    row->addWidget(m_more);
    // Fonts, colors, icons and labels are applied in refresh, so the constructor and later look
    // changes share one path.
    refresh();
}

// Reapplies the muted color and localized labels. Menu actions are relabeled by index, which lines
// up because both the constructor and this call build the list from m_csv.has_value(), which the
// bar never changes.
void BlockToolBar::refresh()
{
    const QColor muted = color(&Ink::muted);
    if (m_title) {
        m_title->setFont(fonts::styledFont(TextStyle::caption));
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, muted);
        m_title->setPalette(palette);
    }
    m_copy->setIcon(Symbols::icon(QStringLiteral("doc.on.doc"), muted, 14));
    setPlainToolTip(m_copy, L("复制"));
    m_copy->setAccessibleName(L("复制"));
    m_more->setIcon(Symbols::icon(QStringLiteral("ellipsis"), muted, 14));
    m_more->setAccessibleName(L("更多"));
    setPlainToolTip(m_more, L("更多"));
    const QList<transcriptprose::ToolMenuItem> items = transcriptprose::toolMenu(m_csv.has_value());
    const QList<QAction *> actions = popupmenus::attached(m_more)->actions();
    // Stops at the shorter list, so a mismatch in length cannot index past either one.
    for (int i = 0; i < actions.size() && i < items.size(); ++i) {
        actions[i]->setText(items[i].title);
        actions[i]->setIcon(Symbols::icon(items[i].symbol, muted, 14));
    }
    update();
}

// The ordinary form builds every section at once (not in sight).
TranscriptProse::TranscriptProse(const QString &content, const TextRole &role, bool hugging, bool streaming,
                                 ReaderActions actions, QWidget *parent)
    : TranscriptProse(content, role, hugging, streaming, std::move(actions), false, parent)
{}

// The in-sight form is never hugging or streaming, and builds sections as they near the scroll
// view's sight.
TranscriptProse::TranscriptProse(BuiltInSight, const QString &content, const TextRole &role,
                                 ReaderActions actions, QWidget *parent)
    : TranscriptProse(content, role, false, false, std::move(actions), true, parent)
{}

// Sections are inserted above a trailing stretch that stays last in the layout. Height depends on
// width, so the parent asks heightForWidth. Only a change of the font-scale default triggers
// refresh.
TranscriptProse::TranscriptProse(const QString &content, const TextRole &role, bool hugging, bool streaming,
                                 ReaderActions actions, bool inSight, QWidget *parent)
    : KitWidget(parent), m_content(content), m_role(role), m_hugging(hugging), m_streaming(streaming),
      m_actions(std::move(actions)), m_inSight(inSight)
{
    setObjectName(QStringLiteral("transcriptProse"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    // Sections pack at the top; a taller frame leaves its room below them.
    m_layout->addStretch(1);
    // A hugging passage takes its preferred width instead of expanding to fill the row.
    QSizePolicy policy(hugging ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == transcriptprose::fontScaleKey)
            refresh();
    });
    contentChanged();
}

// A parse still running would otherwise deliver to this widget. The callback also checks a
// QPointer.
TranscriptProse::~TranscriptProse()
{
    if (m_parser)
        m_parser->cancel();
}

// Null while only the placeholder shows.
TranscriptMarkdownPtr TranscriptProse::document() const
{
    return m_shown;
}

bool TranscriptProse::showsPlaceholder() const
{
    return m_placeholder && !m_shown;
}

void TranscriptProse::setContent(const QString &content, bool streaming)
{
    // An unchanged text and streaming flag cause no reparse or rebuild.
    if (content == m_content && streaming == m_streaming)
        return;
    m_content = content;
    m_streaming = streaming;
    contentChanged();
}

void TranscriptProse::setActions(ReaderActions actions)
{
    m_actions = std::move(actions);
    // Rebuilding passes the new actions to prose widgets through setProse.
    rebuild();
}

// A document available at once clears any earlier asynchronous result. Otherwise a parse is
// requested and m_loaded is kept, so while it runs the previous parsed document stays on screen.
// The placeholder shows only when there is none.
void TranscriptProse::contentChanged()
{
    if (TranscriptMarkdown::document(m_content, m_streaming)) {
        m_loaded.reset();
    } else {
        if (!m_parser)
            m_parser = new MarkdownParseCoordinator(this);
        QPointer<TranscriptProse> self(this);
        m_parser->request(m_content, m_streaming,
                          [self](const QString &, const TranscriptMarkdownPtr &document) {
                              if (!self)
                                  return;
                              self->m_loaded = document;
                              self->rebuild();
                              // After a late result, the owner is asked to lay out again, since
                              // the height may have changed outside any call it made.
                              if (self->m_actions.layout)
                                  self->m_actions.layout();
                          });
    }
    rebuild();
}

void TranscriptProse::hideEvent(QHideEvent *event)
{
    KitWidget::hideEvent(event);
    // Nothing is parsed for a passage nobody sees. The coordinator goes with
    // its remembered text, so showing the passage again asks for it anew
    // instead of waiting for a result that was cancelled.
    if (m_parser) {
        m_parser->cancel();
        m_parser->deleteLater();
        m_parser = nullptr;
    }
}

// The in-sight mode finds its scroll area here, since ancestors may only be known once shown. A
// passage whose parse was cancelled on hide asks again when nothing is shown and no parser exists.
void TranscriptProse::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    if (m_inSight)
        watchScrollArea();
    if (!m_shown && !m_parser)
        contentChanged();
}

void TranscriptProse::refresh()
{
    // A new look or zoom: section widgets recompose what their style changed.
    m_sectionKeys.fill(0);
    rebuild();
}

bool TranscriptProse::hasHeightForWidth() const
{
    return m_layout->hasHeightForWidth();
}

int TranscriptProse::heightForWidth(int width) const
{
    // Only prose depends on the width: a text of code cards and tables alone
    // is as tall as they are.
    const int height = m_layout->heightForWidth(width);
    // The layout gives −1 when nothing in it depends on width, and then the size hint's height is
    // the answer.
    return height >= 0 ? height : m_layout->sizeHint().height();
}

// Picks the synchronous document or else the loaded one, then shows the placeholder if there is
// neither. Otherwise it reconciles the section widgets: in-sight mode goes through placeSections,
// and the ordinary mode updates, appends or removes widgets by index.
void TranscriptProse::rebuild()
{
    TranscriptMarkdownPtr document = TranscriptMarkdown::document(m_content, m_streaming);
    if (!document)
        document = m_loaded;
    m_shown = document;
    const transcriptprose::Sizes sizes =
        transcriptprose::sizes(m_role, Look::shared().fontSize(), transcriptprose::storedScale());

    if (!document) {
        clearSections();
        if (!m_placeholder) {
            m_placeholder = new PlainLabel(this);
            m_placeholder->setObjectName(QStringLiteral("prosePlaceholder"));
            m_placeholder->setWordWrap(true);
            m_placeholder->setTextFormat(Qt::PlainText);
            m_placeholder->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            // Index 0 puts the placeholder above the trailing stretch.
            m_layout->insertWidget(0, m_placeholder);
        }
        m_placeholder->setText(transcriptprose::placeholderText(m_content));
        m_placeholder->setFont(fonts::styledFont(sizes.placeholder));
        QPalette palette = m_placeholder->palette();
        palette.setColor(QPalette::WindowText, color(&Ink::text));
        m_placeholder->setPalette(palette);
        m_placeholder->show();
        updateGeometry();
        return;
    }
    if (m_placeholder) {
        m_layout->removeWidget(m_placeholder);
        m_placeholder->hide();
        m_placeholder->deleteLater();
        m_placeholder = nullptr;
    }

    const TranscriptMarkdown::Sections sections = document->sections();
    // A different document rebuilds everything. The same document only updates built sections,
    // since unbuilt ones have null entries, and then refreshes the estimated heights.
    if (m_inSight) {
        if (document != m_placed) {
            clearSections();
            placeSections(document, sizes);
        } else {
            // The same text in a new look or zoom: what is built follows,
            // the places are measured again.
            for (qsizetype i = 0; i < sections.size() && i < m_sections.size(); ++i) {
                if (m_sections[i])
                    updateSection(i, *document, sections[i], sizes);
            }
            placeSections(nullptr, sizes);
        }
        updateGeometry();
        return;
    }

    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i < m_sections.size()) {
            updateSection(i, *document, sections[i], sizes);
            continue;
        }
        const Section &section = sections[i];
        QWidget *widget = sectionWidget(*document, section, sizes);
        // Inserting at m_sections.size() keeps the widget in document order and above the trailing
        // stretch, because the placeholder is already gone.
        m_layout->insertWidget(int(m_sections.size()), widget);
        m_sections.append(widget);
        // The kind is shifted into the top bits, so a code block and prose section with the same
        // content hash get different keys.
        m_sectionKeys.append(section.contentHash ^ (quint64(section.kind) << 60));
    }
    // Surplus widgets from a longer earlier document are removed from the end, together with their
    // keys.
    while (m_sections.size() > sections.size()) {
        QWidget *widget = m_sections.takeLast();
        m_sectionKeys.removeLast();
        m_layout->removeWidget(widget);
        widget->deleteLater();
    }
    updateGeometry();
}

// A prose section that lands on a prose widget is always updated in place. The object name changes
// only when its key changed. Any other section is kept when its key is unchanged, and otherwise
// replaced by a new widget.
void TranscriptProse::updateSection(qsizetype i, const TranscriptMarkdown &document, const Section &section,
                                    const transcriptprose::Sizes &sizes)
{
    const quint64 key = section.contentHash ^ (quint64(section.kind) << 60);
    auto *text = qobject_cast<NativeReadingText *>(m_sections[i]);
    if (text && section.kind == Section::Kind::prose) {
        // The same content needs only its callbacks again; other prose is
        // set into the same widget.
        if (m_sectionKeys[i] != key)
            text->setObjectName(QStringLiteral("readingProse-%1").arg(section.id));
        text->setProse(
            document.blocks(section), section.contentHash, sizes.prose, sizes.delta,
            [sizes](int level) { return sizes.heading(level); }, m_hugging, m_actions);
        m_sectionKeys[i] = key;
        return;
    }
    if (m_sectionKeys[i] == key)
        return;
    QWidget *replacement = sectionWidget(document, section, sizes);
    // replaceWidget returns the old layout item, which is deleted here. The old widget is hidden
    // at once and deleted later, so it draws nothing meanwhile.
    delete m_layout->replaceWidget(m_sections[i], replacement);
    m_sections[i]->hide();
    m_sections[i]->deleteLater();
    m_sections[i] = replacement;
    m_sectionKeys[i] = key;
    // A child added to a shown parent stays hidden until it is shown explicitly.
    if (isVisible())
        replacement->show();
}

void TranscriptProse::clearSections()
{
    for (QWidget *widget : std::as_const(m_sections)) {
        // In in-sight mode, sections not yet built have null entries.
        if (!widget)
            continue;
        m_layout->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    for (const Place &place : std::as_const(m_places)) {
        m_layout->removeWidget(place.widget);
        place.widget->hide();
        place.widget->deleteLater();
    }
    m_sections.clear();
    m_sectionKeys.clear();
    m_places.clear();
    m_estimates.clear();
    // Resetting m_placed makes the next in-sight rebuild place the document afresh, even when it
    // is the same one.
    m_placed.reset();
}

// Takes font metrics first, because estimatedHeight reads them. With a null document it only asks
// existing places to recompute their heights. With a document it estimates every section, builds
// the first screen and a quarter, and puts the remaining sections in places.
void TranscriptProse::placeSections(const TranscriptMarkdownPtr &document,
                                    const transcriptprose::Sizes &sizes)
{
    // How text of this size measures, for the places' heights.
    const QFontMetricsF prose(fonts::styledFont(sizes.prose));
    // The floors of 1 keep estimatedHeight from dividing by zero or multiplying by zero.
    m_charWidth = std::max(1.0, prose.averageCharWidth());
    m_proseLine = std::max(1, int(std::ceil(prose.lineSpacing())));
    m_codeLine = std::max(1, int(std::ceil(QFontMetricsF(fonts::monospace(sizes.code)).lineSpacing())));
    m_rowHeight =
        std::max(1, int(std::ceil(QFontMetricsF(fonts::styledFont(sizes.tableCell)).lineSpacing())) + 12);
    if (!document) {
        for (const Place &place : std::as_const(m_places))
            place.widget->updateGeometry();
        return;
    }

    m_placed = document;
    const TranscriptMarkdown::Sections sections = document->sections();
    m_estimates.reserve(sections.size());
    for (const Section &section : sections) {
        Estimate estimate;
        if (section.kind == Section::Kind::prose) {
            for (const Block &block : document->blocks(section)) {
                const QString text = block.plain();
                int characters = int(text.size());
                for (const QChar c : text) {
                    // Characters at or above 0x2e80 count twice. "ab" plus one such character
                    // counts 4.
                    if (c.unicode() >= 0x2e80)
                        ++characters;
                }
                // A marker adds its length and each nesting level adds 4 characters.
                estimate.characters += characters + int(block.prefix.size()) + 4 * block.depth;
                ++estimate.blocks;
            }
        } else if (section.kind == Section::Kind::code) {
            estimate.code = true;
            // Line count is the number of newlines plus one, so code with no newline counts one
            // line.
            estimate.lines = int(document->block(section).plainCode().count(QLatin1Char('\n'))) + 1;
        } else {
            estimate.lines = int(document->block(section).rows.size());
        }
        m_estimates.append(estimate);
    }

    // The first screen is built now, the rest waits in places: as few as
    // the widest a widget may be allows.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without a screen the band is 900 tall, and a width of 100 or less is taken as 860.
    const int screenHeight = screen ? screen->availableGeometry().height() : 900;
    const int width = this->width() > 100 ? this->width() : 860;
    m_sections.fill(nullptr, sections.size());
    m_sectionKeys.fill(0, sections.size());
    qsizetype next = 0;
    int built = 0;
    // Builds sections until their estimated heights reach 1.25 screens. On an 800-tall screen that
    // is 1000, and the section that crosses the line is built too.
    while (next < sections.size() && built < screenHeight + screenHeight / 4) {
        const Section &section = sections[next];
        QWidget *widget = sectionWidget(*document, section, sizes);
        // count() − 1 is the slot just above the trailing stretch.
        m_layout->insertWidget(m_layout->count() - 1, widget);
        m_sections[next] = widget;
        m_sectionKeys[next] = section.contentHash ^ (quint64(section.kind) << 60);
        if (isVisible())
            widget->show();
        built += estimatedHeight(next, 1, width) + m_layout->spacing();
        ++next;
    }
    while (next < sections.size()) {
        const qsizetype first = next;
        qint64 height = 0;
        // Each place takes sections until their estimated heights reach 1,000,000. A long
        // remainder is split over several places, and every place holds at least one section.
        while (next < sections.size() && height < 1'000'000) {
            height += estimatedHeight(next, 1, width) + m_layout->spacing();
            ++next;
        }
        insertPlace(m_layout->count() - 1, first, next - first);
    }
    watchScrollArea();
}

// A count of zero or less makes no place. Both callbacks capture a QPointer, so a place that
// outlives this widget builds nothing and reports height 0.
void TranscriptProse::insertPlace(int at, qsizetype first, qsizetype count)
{
    if (count <= 0)
        return;
    QPointer<TranscriptProse> self(this);
    Place place{new BuiltOnSight(
                    [self](BuiltOnSight *widget) {
                        if (self)
                            self->buildNearSight(widget);
                    },
                    this),
                first, count};
    place.widget->setObjectName(QStringLiteral("proseWaiting-%1").arg(first));
    place.widget->setHeightAt(
        [self, first, count](int width) { return self ? self->estimatedHeight(first, count, width) : 0; });
    m_layout->insertWidget(at, place.widget);
    if (isVisible())
        place.widget->show();
    m_places.append(place);
}

// Prose takes ceil(characters / perLine) lines plus half a line per block. Code takes lines ×
// m_codeLine + 60, and a table rows × m_rowHeight + 32, with layout spacing between sections. At
// width 400 with character width 8, perLine is 50. 120 characters in 2 blocks with a 24 line:
// lines = 3 + 1 = 4, height 96 + 2 × 12 = 120.
int TranscriptProse::estimatedHeight(qsizetype first, qsizetype count, int width) const
{
    const double perLine = std::max(1.0, std::floor(std::max(width, 40) / m_charWidth));
    qint64 height = 0;
    // Indices past m_estimates are skipped.
    for (qsizetype i = first; i < first + count && i < m_estimates.size(); ++i) {
        const Estimate &estimate = m_estimates[i];
        if (estimate.blocks > 0) {
            // Each block starts a line of its own and ends with a gap.
            const qint64 lines = qint64(std::ceil(estimate.characters / perLine)) + estimate.blocks / 2;
            height += lines * m_proseLine + estimate.blocks * (m_proseLine / 2);
        } else if (estimate.code) {
            height += qint64(estimate.lines) * m_codeLine + 60;
        } else {
            height += qint64(estimate.lines) * m_rowHeight + 32;
        }
    }
    height += qint64(std::max<qsizetype>(count - 1, 0)) * m_layout->spacing();
    // Clamped to half of QWIDGETSIZE_MAX so the sum always fits a widget height.
    return int(std::min<qint64>(height, QWIDGETSIZE_MAX / 2));
}

// Replaces one place with the sections that overlap [from, to] by estimated height. Sections
// before and after that band go back into new places around them. A place that is already gone, or
// a call with no placed document, does nothing.
void TranscriptProse::buildPlace(BuiltOnSight *widget, int from, int to)
{
    const auto found = std::find_if(m_places.cbegin(), m_places.cend(),
                                    [widget](const Place &place) { return place.widget == widget; });
    if (found == m_places.cend() || !m_placed)
        return;
    const Place place = *found;
    m_places.erase(found);

    // Only the sections of the place that reach into [from, to] (in this
    // view's coordinates, by their estimated heights) are built; the ones
    // before and after wait on in places of their own, exactly as tall
    // together as the part of this place they stood for.
    const int width = std::max(this->width(), 1);
    const qsizetype end = place.first + place.count;
    qsizetype begin = place.first;
    int top = place.widget->y();
    // Stopping at end − 1 leaves at least one section to build even when the whole place lies
    // above from.
    while (begin < end - 1) {
        const int height = estimatedHeight(begin, 1, width) + m_layout->spacing();
        if (top + height >= from)
            break;
        top += height;
        ++begin;
    }
    qsizetype stop = begin;
    // The do-while builds at least one section, so each call shrinks the place. Building then
    // continues while the running top stays at or above to.
    do {
        top += estimatedHeight(stop, 1, width) + m_layout->spacing();
        ++stop;
    } while (stop < end && top <= to);

    const TranscriptMarkdown::Sections sections = m_placed->sections();
    const transcriptprose::Sizes sizes =
        transcriptprose::sizes(m_role, Look::shared().fontSize(), transcriptprose::storedScale());
    int at = m_layout->indexOf(place.widget);
    m_layout->removeWidget(place.widget);
    place.widget->hide();
    place.widget->deleteLater();
    if (begin > place.first) {
        // ++at makes the built sections go after the new front place.
        insertPlace(at, place.first, begin - place.first);
        ++at;
    }
    for (qsizetype i = begin; i < stop && i < sections.size(); ++i) {
        QWidget *built = sectionWidget(*m_placed, sections[i], sizes);
        m_layout->insertWidget(at++, built);
        m_sections[i] = built;
        m_sectionKeys[i] = sections[i].contentHash ^ (quint64(sections[i].kind) << 60);
        if (isVisible())
            built->show();
    }
    // A place with nothing left after stop is not created, because insertPlace ignores a count of
    // 0.
    insertPlace(at, stop, end - stop);
    updateGeometry();
}

// Searches up the parents for the first scroll area and connects it once. The check above makes
// later calls no-ops.
void TranscriptProse::watchScrollArea()
{
    if (m_scrollArea)
        return;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
            m_scrollArea = area;
            break;
        }
    }
    if (!m_scrollArea)
        return;
    // Sections are built a little before they come into sight, so that a
    // scroll rarely shows an empty place.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildNearSight(); });
}

// m_buildingInSight keeps a call made during buildPlace from starting a second pass over m_places
// while the first is changing it. Nothing happens once every place is built.
void TranscriptProse::buildNearSight(BuiltOnSight *painted)
{
    if (!m_inSight || m_buildingInSight || m_places.isEmpty())
        return;
    // The band to build: the scroll view's sight with half a screen above
    // and a screen below; without a scroll view, a screen from the place
    // that was painted.
    QWidget *viewport = m_scrollArea ? m_scrollArea->viewport() : nullptr;
    // A scroll area that no longer contains this widget is treated as absent.
    if (viewport && !viewport->isAncestorOf(this))
        viewport = nullptr;
    int top = 0;
    int from = 0;
    int to = 0;
    if (viewport) {
        // The band runs from half a viewport above the view's top to two viewports below it. Top
        // 1000 with a 600-tall viewport gives [700, 2200].
        top = mapFrom(viewport, QPoint(0, 0)).y();
        from = top - viewport->height() / 2;
        to = top + 2 * viewport->height();
    } else if (painted) {
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        from = painted->y();
        to = from + (screen ? screen->availableGeometry().height() : 900);
    }
    QList<BuiltOnSight *> due;
    for (const Place &place : std::as_const(m_places)) {
        const QRect at = place.widget->geometry();
        // A place is due when any part of it overlaps the band.
        if (at.bottom() >= from && at.top() <= to)
            due.append(place.widget);
    }
    if (due.isEmpty())
        return;

    // What the reader sees stays where it is on the screen: the first part
    // in sight that is not being built keeps its distance from the top.
    // When only empty places are in sight there is nothing to keep.
    QWidget *anchor = nullptr;
    int anchorOffset = 0;
    if (viewport) {
        // The anchor is the first layout widget that is not being built and overlaps the view. Its
        // distance from the view's top is remembered.
        for (int i = 0; i < m_layout->count(); ++i) {
            QWidget *widget = m_layout->itemAt(i)->widget();
            if (!widget || std::find(due.cbegin(), due.cend(), widget) != due.cend())
                continue;
            if (widget->geometry().bottom() >= top && widget->y() < top + viewport->height()) {
                anchor = widget;
                anchorOffset = widget->y() - top;
                break;
            }
        }
    }
    m_buildingInSight = true;
    for (BuiltOnSight *place : std::as_const(due))
        buildPlace(place, from, to);
    m_buildingInSight = false;
    if (!anchor || !m_scrollArea)
        return;
    // The new heights reach the scroll view now rather than after this
    // frame, so the correction below lands before anything is drawn.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A widget that stood 40 below the view's top and now stands 340 below gives a shift of 300,
    // and the scroll bar moves by that much.
    const int shift = anchor->y() - mapFrom(viewport, QPoint(0, 0)).y() - anchorOffset;
    if (shift != 0) {
        QScrollBar *bar = m_scrollArea->verticalScrollBar();
        bar->setValue(bar->value() + shift);
    }
}

// Prose gets a NativeReadingText. Code gets a CodeCard whose bar shows the language if there is
// one and copies the plain code. A table gets a bar that copies TSV and exports CSV, above a
// scroll area holding the grid at its natural size. Each widget's object name ends in the section
// id.
QWidget *TranscriptProse::sectionWidget(const TranscriptMarkdown &document, const Section &section,
                                        const transcriptprose::Sizes &sizes)
{
    const QString id = QString::number(section.id);
    if (section.kind == Section::Kind::prose) {
        auto *text = new NativeReadingText(this);
        text->setObjectName(QStringLiteral("readingProse-") + id);
        text->setProse(
            document.blocks(section), section.contentHash, sizes.prose, sizes.delta,
            [sizes](int level) { return sizes.heading(level); }, m_hugging, m_actions);
        return text;
    }
    const Block &block = document.block(section);
    if (section.kind == Section::Kind::code) {
        auto *card = new CodeCard(this);
        card->setObjectName(QStringLiteral("codeCard-") + id);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 8, 14, 14);
        column->setSpacing(6);
        auto *tools =
            new BlockToolBar(block.language.isEmpty() ? std::nullopt : std::optional(block.language),
                             block.source, block.plain(), std::nullopt, id, card);
        tools->setActions(m_actions);
        column->addWidget(tools);
        auto *code = new NativeReadingText(card);
        code->setObjectName(QStringLiteral("codeText-") + id);
        code->setAccessibleName(L("代码"));
        code->setCode(block.codeText(), section.contentHash, sizes.code, m_actions);
        column->addWidget(code);
        // The card's height comes from heightForWidth and does not stretch vertically.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        card->setSizePolicy(policy);
        return card;
    }
    auto *table = new QWidget(this);
    table->setObjectName(QStringLiteral("tableCard-") + id);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *tools = new BlockToolBar(std::nullopt, block.source, block.tsv(), block.csv(), id, table);
    tools->setActions(m_actions);
    column->addWidget(tools);
    auto *scroll = new QScrollArea(table);
    scroll->setObjectName(QStringLiteral("tableScroll-") + id);
    scroll->setAccessibleName(L("表格"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable, so the grid keeps its natural width and can run past the visible width. Both
    // scroll bars are off.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto *grid = new TableGrid(block, sizes.tableCell, scroll);
    grid->setObjectName(QStringLiteral("tableGrid-") + id);
    grid->adjustSize();
    scroll->setWidget(grid);
    // The scroll area is exactly as tall as the grid, so there is never a vertical scroll.
    scroll->setFixedHeight(grid->sizeHint().height());
    column->addWidget(scroll);
    auto *fade = new EdgeFadeOverlay(scroll);
    fade->setObjectName(QStringLiteral("tableFade-") + id);
    fade->setFixedHeight(grid->sizeHint().height());
    // Parented to the scroll area, so it is deleted with it. On resize or show it moves the fade
    // to the right edge. The fade is visible only when the grid is wider than the area, and is
    // raised above the viewport.
    struct Placer : QObject
    {
        QScrollArea *area;
        QWidget *overlay;
        Placer(QScrollArea *a, QWidget *o) : QObject(a), area(a), overlay(o) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
                overlay->move(area->width() - overlay->width(), 0);
                overlay->setVisible(area->widget() && area->widget()->width() > area->width());
                overlay->raise();
            }
            // Returning false lets the scroll area handle the event as well.
            return false;
        }
    };
    scroll->installEventFilter(new Placer(scroll, fade));
    return table;
}
