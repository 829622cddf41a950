#include "timeline/ConversationTableBlockView.h"

#include "text/Localization.h"
#include "timeline/core/TimelineBlockRules.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The cells in a grid with no spacing, the lines between the rows drawn
// over the full width.
class TableGrid final : public QWidget
{
public:
    TableGrid(const TranscriptMarkdown::Block &table, double baseSize, QWidget *parent)
        : QWidget(parent), m_rows(table.rows.size())
    {
        setObjectName(QStringLiteral("tableGrid"));
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 16, 0);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(0);
        const double size = TimelineBlockRules::cellSize(baseSize);
        for (int r = 0; r < table.rows.size(); ++r) {
            for (int c = 0; c < table.rows[r].size(); ++c) {
                auto *cell = new PlainLabel(transcriptprose::cellHtml(table.rows[r][c]), this);
                cell->setObjectName(QStringLiteral("tableCell-%1-%2").arg(r).arg(c));
                showMarkup(cell);
                cell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                cell->setFont(fonts::styledFont(size, r == 0 ? FontWeight::semibold : FontWeight::regular));
                cell->setContentsMargins(0, 9, 20, 9);
                QPalette palette = cell->palette();
                palette.setColor(QPalette::WindowText, Look::shared().color(&Ink::text));
                palette.setColor(QPalette::Text, Look::shared().color(&Ink::text));
                cell->setPalette(palette);
                grid->addWidget(cell, r, c, Qt::AlignLeft | Qt::AlignTop);
            }
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        auto *grid = static_cast<QGridLayout *>(layout());
        QPainter painter(this);
        // The lines between body rows are half a point: drawn blended.
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor border = Look::shared().color(&Ink::border);
        for (qsizetype r = 0; r < m_rows; ++r) {
            const std::optional<TimelineBlockRules::Separator> line =
                TimelineBlockRules::separatorAfter(r, m_rows);
            if (!line)
                continue;
            int bottom = 0;
            for (int c = 0; c < grid->columnCount(); ++c) {
                if (QLayoutItem *item = grid->itemAtPosition(int(r), c))
                    bottom = std::max(bottom, item->geometry().bottom() + 1);
            }
            QColor colour = border;
            colour.setAlphaF(colour.alphaF() * line->opacity);
            painter.fillRect(QRectF(0, bottom - line->thickness / 2, width(), line->thickness), colour);
        }
    }

private:
    qsizetype m_rows;
};

// The sideways scroller of the grid: exactly as tall as the grid asks to
// be at every moment, never a height taken once. Qt's own scroll area caps
// its hint and a fixed height goes stale when the cells settle later.
class GridScroll final : public QScrollArea
{
public:
    explicit GridScroll(QWidget *parent) : QScrollArea(parent) {}
    QSize sizeHint() const override
    {
        const QWidget *grid = widget();
        return grid ? QSize(grid->sizeHint().width(), gridHeight()) : QSize(0, 0);
    }
    QSize minimumSizeHint() const override { return QSize(0, gridHeight()); }
    int gridHeight() const { return widget() ? widget()->sizeHint().height() : 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The grid's cells asked for other sizes: it takes its new size and
        // the row its new height.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            widget()->resize(widget()->sizeHint());
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

// The paper fading in over the trailing edge of a table that goes on.
class EdgeFade final : public QWidget
{
public:
    explicit EdgeFade(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tableFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor paper = Look::shared().color(&Ink::paper);
        QColor clear = paper;
        clear.setAlphaF(0);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, paper);
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

ConversationTableBlockView::ConversationTableBlockView(TranscriptMarkdown::Block block, double baseSize,
                                           ReaderActions actions, QWidget *parent)
    : KitWidget(parent), m_block(std::move(block)), m_baseSize(baseSize), m_actions(std::move(actions)),
      m_scroll(new GridScroll(this)), m_fade(new EdgeFade(m_scroll))
{
    setObjectName(QStringLiteral("tableBlock"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_scroll->setObjectName(QStringLiteral("tableScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(m_scroll);
    rebuild();
}

void ConversationTableBlockView::setBlock(TranscriptMarkdown::Block block, double baseSize, ReaderActions actions)
{
    const bool same =
        block.source == m_block.source && block.tsv() == m_block.tsv() && baseSize == m_baseSize;
    m_block = std::move(block);
    m_baseSize = baseSize;
    m_actions = std::move(actions);
    if (same) {
        m_tools->setActions(m_actions);
        return;
    }
    rebuild();
}

void ConversationTableBlockView::refresh()
{
    // New colours or size step: the cells are set again, the scroll
    // position kept.
    const int offset = m_scroll->horizontalScrollBar()->value();
    rebuild();
    m_scroll->horizontalScrollBar()->setValue(offset);
}

void ConversationTableBlockView::rebuild()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    delete m_tools;
    m_tools = new BlockToolBar(std::nullopt, m_block.source, m_block.tsv(), m_block.csv(),
                               QStringLiteral("table"), this);
    m_tools->setActions(m_actions);
    column->insertWidget(0, m_tools);
    // A child added to a row already on screen stays hidden until Qt shows
    // it a turn later; measured meanwhile, the row would leave the bar out
    // and then cut the grid's last lines once the bar appears.
    m_tools->show();

    auto *grid = new TableGrid(m_block, m_baseSize, m_scroll);
    grid->adjustSize();
    delete m_scroll->takeWidget();
    m_scroll->setWidget(grid);
    // The scroll area fills its widget by default; the grid lies on the
    // row's paper.
    grid->setAutoFillBackground(false);
    grid->installEventFilter(m_scroll);
    m_scroll->setAccessibleName(L("表格"));
    m_scroll->updateGeometry();
    placeFade();
    updateGeometry();
}

void ConversationTableBlockView::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
    placeFade();
}

void ConversationTableBlockView::placeFade()
{
    // Over the trailing edge of the visible area; the grid's own trailing
    // padding lies under it when the table is scrolled to its end.
    m_fade->setGeometry(m_scroll->width() - m_fade->width(), 0, m_fade->width(), m_scroll->height());
    m_fade->raise();
}
