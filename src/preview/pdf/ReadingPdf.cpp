#include "preview/pdf/ReadingPdf.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QVBoxLayout>

// One page, drawn at the width it is given; drags choose text on it.
class ReadingPdfPage final : public QWidget
{
public:
    ReadingPdfPage(ReadingPdf *owner, int page, QWidget *parent)
        : QWidget(parent), m_owner(owner), m_page(page)
    {
        setObjectName(QStringLiteral("pdfPage-") + QString::number(page + 1));
        setCursor(Qt::IBeamCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QSizeF points = m_owner->m_document->pagePointSize(m_page);
        return points.width() > 0 ? int(width * points.height() / points.width()) : 0;
    }
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }
    // Page points per pixel of this widget.
    double scale() const
    {
        const QSizeF points = m_owner->m_document->pagePointSize(m_page);
        return width() > 0 ? points.width() / width() : 1;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        if (m_image.size() != size() * ratio) {
            m_image = m_owner->m_document->render(m_page, size() * ratio);
            m_image.setDevicePixelRatio(ratio);
        }
        painter.fillRect(rect(), Qt::white);
        painter.drawImage(0, 0, m_image);
        painter.setPen(m_owner->m_look.pageEdge());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        if (m_owner->m_selectionPage != m_page)
            return;
        QColor mark = m_owner->m_look.selection();
        mark.setAlphaF(0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        const double s = scale();
        for (const QPolygonF &polygon : m_owner->m_bounds) {
            QPolygonF shown;
            for (const QPointF &point : polygon)
                shown << point / s;
            painter.drawPolygon(shown);
        }
    }
    void mousePressEvent(QMouseEvent *event) override { m_start = event->position() * scale(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_start)
            m_owner->select(m_page, *m_start, event->position() * scale());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_start && (event->position() * scale() - *m_start).manhattanLength() > 2)
            m_owner->select(m_page, *m_start, event->position() * scale());
        m_start.reset();
    }

private:
    ReadingPdf *m_owner;
    int m_page;
    QImage m_image;
    std::optional<QPointF> m_start;
};

ReadingPdf::ReadingPdf(const QString &path, PdfViewLook look,
                       std::function<void(int, const QString &)> selected, QWidget *parent)
    : QScrollArea(parent), m_document(new QPdfDocument(this)), m_look(std::move(look)),
      m_selected(std::move(selected))
{
    setObjectName(QStringLiteral("readingPdf"));
    setAccessibleName(m_look.accessibleName);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_document->load(path);
    auto *column = new QWidget(this);
    column->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    for (int page = 0; page < m_document->pageCount(); ++page) {
        auto *view = new ReadingPdfPage(this, page, column);
        m_pages.append(view);
        layout->addWidget(view);
    }
    layout->addStretch(1);
    setWidget(column);
    viewport()->setAutoFillBackground(false);
}

ReadingPdf::~ReadingPdf() = default;

void ReadingPdf::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Each page as tall as the width it gets makes it, so pages sit one
    // below the other without gaps.
    const int width = qMax(0, viewport()->width() - 48);
    for (ReadingPdfPage *page : std::as_const(m_pages))
        page->setFixedHeight(page->heightForWidth(width));
}

int ReadingPdf::pageCount() const
{
    return m_document->pageCount();
}

void ReadingPdf::select(int page, const QPointF &start, const QPointF &end)
{
    if (page < 0 || page >= m_document->pageCount())
        return;
    const QPdfSelection selection = m_document->getSelection(page, start, end);
    if (!selection.isValid())
        return;
    m_bounds = selection.bounds();
    m_selectionPage = page;
    for (ReadingPdfPage *view : std::as_const(m_pages))
        view->update();
    if (m_selected)
        m_selected(page, selection.text());
}
