#include "preview/SourceView.h"

#include "preview/core/PreviewRules.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Surfaces.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

// The number column beside the text, 44 points wide, numbers at its trailing edge.
class SourceGutter final : public QWidget
{
public:
    explicit SourceGutter(SourceView *view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent *event) override { m_view->paintGutter(event); }

private:
    SourceView *m_view;
};

namespace {
constexpr int kSourceNumberWidth = 44;
constexpr int kSourceGap = 14;
} // namespace

SourceView::SourceView(const QStringList &lines, std::optional<qint64> namedLine,
                       std::function<void(qint64, const QString &)> quoteLine, QWidget *parent)
    : QPlainTextEdit(parent), m_lines(lines), m_marked(previewrules::markedLine(namedLine, lines.size())),
      m_quoteLine(std::move(quoteLine)), m_gutter(new SourceGutter(this))
{
    setObjectName(QStringLiteral("sourceView"));
    setAccessibleName(L("源码"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // One block per line; an empty array leaves an empty area.
    if (!lines.isEmpty())
        setPlainText(lines.join(u'\n'));
    setViewportMargins(kSourceNumberWidth + kSourceGap, 14, 18, 14);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    connect(&Look::shared(), &Look::changed, this, &SourceView::refreshLook);
    refreshLook();
}

int SourceView::gutterWidth() const
{
    return kSourceNumberWidth;
}

void SourceView::refreshLook()
{
    QFont mono = fonts::monospace(13);
    setFont(mono);
    document()->setDefaultFont(mono);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ink(&Ink::paper));
    palette.setColor(QPalette::Text, ink(&Ink::text));
    palette.setColor(QPalette::Window, ink(&Ink::paper));
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    if (m_marked) {
        // The block's own background covers every wrapped line of it.
        QTextCursor cursor(document()->findBlockByNumber(int(*m_marked - 1)));
        QTextBlockFormat format = cursor.blockFormat();
        format.setBackground(ink(&Ink::warningSoft));
        cursor.setBlockFormat(format);
    }
    m_gutter->update();
}

void SourceView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(L("源码"));
}

void SourceView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top() + 14, kSourceNumberWidth + kSourceGap, area.height() - 28);
    if (m_revealPending)
        revealNamedLine();
}

void SourceView::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    // The view may come on screen before its layout gives it its height:
    // the line is centred once the size is known.
    m_revealPending = m_marked.has_value();
    revealNamedLine();
    QTimer::singleShot(0, this, [this] {
        if (m_revealPending)
            revealNamedLine();
        m_revealPending = false;
    });
}

void SourceView::revealNamedLine()
{
    if (!m_marked)
        return;
    const QTextBlock block = document()->findBlockByNumber(int(*m_marked - 1));
    if (!block.isValid())
        return;
    // The scroll bar counts lines of the layout; centre the block in it.
    QTextCursor cursor(block);
    setTextCursor(cursor);
    const int visibleLines = qMax(1, viewport()->height() / qMax(1, fontMetrics().lineSpacing()));
    verticalScrollBar()->setValue(qMax(0, block.firstLineNumber() - visibleLines / 2));
}

std::optional<qint64> SourceView::lineAt(const QPoint &viewportPoint) const
{
    const QTextCursor cursor = cursorForPosition(viewportPoint);
    const QTextBlock block = cursor.block();
    if (!block.isValid() || m_lines.isEmpty())
        return std::nullopt;
    return qint64(block.blockNumber()) + 1;
}

QMenu *SourceView::lineMenu(qint64 number)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sourceLineMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString text = number >= 1 && number <= m_lines.size() ? m_lines.at(number - 1) : QString();
    QAction *copy = menu->addAction(L("复制这一行"));
    copy->setObjectName(QStringLiteral("sourceCopyLine"));
    connect(copy, &QAction::triggered, this, [text] { copyToClipboard(text, false); });
    QAction *quote = menu->addAction(L("引用这一行"));
    quote->setObjectName(QStringLiteral("sourceQuoteLine"));
    connect(quote, &QAction::triggered, this, [this, number, text] {
        if (m_quoteLine)
            m_quoteLine(number, text);
    });
    return menu;
}

void SourceView::contextMenuEvent(QContextMenuEvent *event)
{
    const auto number = lineAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!number)
        return;
    lineMenu(*number)->popup(event->globalPos());
}

void SourceView::paintGutter(QPaintEvent *event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), ink(&Ink::paper));
    painter.setFont(font());
    const int top = 14;
    QTextBlock block = firstVisibleBlock();
    while (block.isValid()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
        const int y = int(geometry.top()) + viewportMargins().top() - top;
        if (y > event->rect().bottom())
            break;
        if (block.isVisible() && geometry.bottom() + viewportMargins().top() - top >= event->rect().top()) {
            const qint64 number = block.blockNumber() + 1;
            if (m_marked && number == *m_marked)
                painter.fillRect(QRect(0, y, m_gutter->width(), int(geometry.height())),
                                 ink(&Ink::warningSoft));
            painter.setPen(ink(&Ink::muted));
            painter.drawText(QRect(0, y, kSourceNumberWidth, fontMetrics().lineSpacing()),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
        }
        block = block.next();
    }
}
