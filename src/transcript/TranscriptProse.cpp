#include "transcript/TranscriptProse.h"

#include "platform/Defaults.h"
#include "text/Localization.h"
#include "transcript/core/MarkdownParseCoordinator.h"
#include "transcript/NativeReadingText.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using Block = TranscriptMarkdown::Block;
using Section = TranscriptMarkdown::Section;

namespace transcriptprose {
double Sizes::heading(int level) const
{
    return std::max((TextRole::heading(level).size() + delta) * scale, 12.0);
}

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
    return value && std::isfinite(*value) && *value > 0 ? *value : 1.0;
}

QString placeholderText(const QString &content)
{
    return content.left(2048);
}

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
                auto *cell = new QLabel(transcriptprose::cellHtml(table.rows[r][c]), this);
                cell->setObjectName(QStringLiteral("tableCell-%1-%2").arg(r).arg(c));
                cell->setTextFormat(Qt::RichText);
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
        grid->setColumnStretch(grid->columnCount(), 1);
    }

    int rowCount() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        auto *grid = static_cast<QGridLayout *>(layout());
        QPainter painter(this);
        const QColor border = Look::shared().color(&Ink::border);
        for (int r = 0; r + 1 < m_rows; ++r) {
            int bottom = 0;
            for (int c = 0; c < grid->columnCount(); ++c) {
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
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, Look::shared().color(&Ink::surface));
    }
};
} // namespace

BlockToolBar::BlockToolBar(const std::optional<QString> &title, QString source, QString copy,
                           std::optional<QString> csv, const QString &idSuffix, QWidget *parent)
    : KitWidget(parent), m_source(std::move(source)), m_copyText(std::move(copy)), m_csv(std::move(csv))
{
    setObjectName(QStringLiteral("blockTools-") + idSuffix);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (title) {
        m_title = new QLabel(*title, this);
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

    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("blockMore-") + idSuffix);
    m_more->setAutoRaise(true);
    m_more->setFixedSize(22, 20);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_more->setCursor(Qt::PointingHandCursor);
    auto *menu = new QMenu(m_more);
    menu->setObjectName(QStringLiteral("blockMenu-") + idSuffix);
    for (const transcriptprose::ToolMenuItem &item : transcriptprose::toolMenu(m_csv.has_value())) {
        QAction *action = menu->addAction(item.title);
        action->setObjectName(item.objectName);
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
    m_more->setMenu(menu);
    row->addWidget(m_more);
    refresh();
}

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
    m_copy->setToolTip(L("复制"));
    m_copy->setAccessibleName(L("复制"));
    m_more->setIcon(Symbols::icon(QStringLiteral("ellipsis"), muted, 14));
    m_more->setAccessibleName(L("更多"));
    m_more->setToolTip(L("更多"));
    const QList<transcriptprose::ToolMenuItem> items = transcriptprose::toolMenu(m_csv.has_value());
    const QList<QAction *> actions = m_more->menu()->actions();
    for (int i = 0; i < actions.size() && i < items.size(); ++i) {
        actions[i]->setText(items[i].title);
        actions[i]->setIcon(Symbols::icon(items[i].symbol, muted, 14));
    }
    update();
}

TranscriptProse::TranscriptProse(const QString &content, const TextRole &role, bool hugging, bool streaming,
                                 ReaderActions actions, QWidget *parent)
    : KitWidget(parent), m_content(content), m_role(role), m_hugging(hugging), m_streaming(streaming),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("transcriptProse"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    // Sections pack at the top; a taller frame leaves its room below them.
    m_layout->addStretch(1);
    QSizePolicy policy(hugging ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == transcriptprose::fontScaleKey)
            refresh();
    });
    contentChanged();
}

TranscriptProse::~TranscriptProse()
{
    if (m_parser)
        m_parser->cancel();
}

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
    if (content == m_content && streaming == m_streaming)
        return;
    m_content = content;
    m_streaming = streaming;
    contentChanged();
}

void TranscriptProse::setActions(ReaderActions actions)
{
    m_actions = std::move(actions);
    rebuild();
}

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

void TranscriptProse::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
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
    return height >= 0 ? height : m_layout->sizeHint().height();
}

void TranscriptProse::rebuild()
{
    TranscriptMarkdownPtr document = TranscriptMarkdown::document(m_content, m_streaming);
    if (!document)
        document = m_loaded;
    m_shown = document;
    const transcriptprose::Sizes sizes =
        transcriptprose::sizes(m_role, Look::shared().fontSize(), transcriptprose::storedScale());

    if (!document) {
        for (QWidget *widget : std::as_const(m_sections))
            widget->deleteLater();
        m_sections.clear();
        m_sectionKeys.clear();
        if (!m_placeholder) {
            m_placeholder = new QLabel(this);
            m_placeholder->setObjectName(QStringLiteral("prosePlaceholder"));
            m_placeholder->setWordWrap(true);
            m_placeholder->setTextFormat(Qt::PlainText);
            m_placeholder->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
        m_placeholder->deleteLater();
        m_placeholder = nullptr;
    }

    const TranscriptMarkdown::Sections sections = document->sections();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const Section &section = sections[i];
        const quint64 key = section.contentHash ^ (quint64(section.kind) << 60);
        if (i < m_sections.size()) {
            if (m_sectionKeys[i] == key) {
                // The same content: only its callbacks may have changed.
                if (auto *text = qobject_cast<NativeReadingText *>(m_sections[i]);
                    text && section.kind == Section::Kind::prose)
                    text->setProse(
                        document->blocks(section), section.contentHash, sizes.prose, sizes.delta,
                        [sizes](int level) { return sizes.heading(level); }, m_hugging, m_actions);
                continue;
            }
            if (auto *text = qobject_cast<NativeReadingText *>(m_sections[i]);
                text && section.kind == Section::Kind::prose) {
                text->setObjectName(QStringLiteral("readingProse-%1").arg(section.id));
                text->setProse(
                    document->blocks(section), section.contentHash, sizes.prose, sizes.delta,
                    [sizes](int level) { return sizes.heading(level); }, m_hugging, m_actions);
                m_sectionKeys[i] = key;
                continue;
            }
            QWidget *replacement = sectionWidget(*document, section, sizes);
            m_layout->replaceWidget(m_sections[i], replacement);
            m_sections[i]->deleteLater();
            m_sections[i] = replacement;
            m_sectionKeys[i] = key;
            continue;
        }
        QWidget *widget = sectionWidget(*document, section, sizes);
        m_layout->insertWidget(int(m_sections.size()), widget);
        m_sections.append(widget);
        m_sectionKeys.append(key);
    }
    while (m_sections.size() > sections.size()) {
        QWidget *widget = m_sections.takeLast();
        m_sectionKeys.removeLast();
        m_layout->removeWidget(widget);
        widget->deleteLater();
    }
    updateGeometry();
}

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
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto *grid = new TableGrid(block, sizes.tableCell, scroll);
    grid->setObjectName(QStringLiteral("tableGrid-") + id);
    grid->adjustSize();
    scroll->setWidget(grid);
    scroll->setFixedHeight(grid->sizeHint().height());
    column->addWidget(scroll);
    auto *fade = new EdgeFadeOverlay(scroll);
    fade->setObjectName(QStringLiteral("tableFade-") + id);
    fade->setFixedHeight(grid->sizeHint().height());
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
            return false;
        }
    };
    scroll->installEventFilter(new Placer(scroll, fade));
    return table;
}
