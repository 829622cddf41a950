#include "preview/pdf/ReadingPdf.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfSelection>
#include <QScrollBar>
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
        painter.fillRect(rect(), Qt::white);
        // The page's image at this size, or one of another size scaled
        // while the right one is drawn off this thread; a blank page
        // before the first arrives, and one that says so when none could
        // be drawn.
        if (const QImage *image = m_owner->pageImage(m_page, size() * devicePixelRatioF())) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), *image);
        } else if (m_owner->m_failed.contains(m_page)) {
            painter.setPen(QColor(0, 0, 0, 150));
            painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                             m_owner->m_look.pageFailed);
        }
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
    std::optional<QPointF> m_start;
};

ReadingPdf::ReadingPdf(const QString &path, PdfViewLook look,
                       std::function<void(int, const QString &)> selected, QWidget *parent)
    : QScrollArea(parent), m_document(new QPdfDocument(this)), m_renderer(new QPdfPageRenderer(this)),
      m_look(std::move(look)), m_selected(std::move(selected))
{
    // Pages are drawn on the renderer's own thread; the interface only
    // paints the images that arrive.
    m_renderer->setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
    m_renderer->setDocument(m_document);
    connect(m_renderer, &QPdfPageRenderer::pageRendered, this,
            [this](int page, QSize size, const QImage &image, QPdfDocumentRenderOptions, quint64) {
                pageRendered(page, size, image);
            });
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
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ReadingPdf::forgetFailuresOutOfView);
}

ReadingPdf::~ReadingPdf()
{
    // The renderer's thread stops before the document it reads goes.
    delete m_renderer;
}

void ReadingPdf::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Each page as tall as the width it gets makes it, so pages sit one
    // below the other without gaps.
    const int width = qMax(0, viewport()->width() - 48);
    for (ReadingPdfPage *page : std::as_const(m_pages))
        page->setFixedHeight(page->heightForWidth(width));
}

void ReadingPdf::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Shown again: every page that could not be drawn is tried again.
    for (const int page : m_failed.keys())
        setFailed(page, std::nullopt);
}

void ReadingPdf::forgetFailuresOutOfView()
{
    const QRect shown = viewport()->rect();
    for (const int page : m_failed.keys()) {
        const ReadingPdfPage *view = m_pages.value(page);
        if (!view || !QRect(view->mapTo(viewport(), QPoint(0, 0)), view->size()).intersects(shown))
            setFailed(page, std::nullopt);
    }
}

void ReadingPdf::setFailed(int page, std::optional<QSize> size)
{
    if (size)
        m_failed.insert(page, *size);
    else
        m_failed.remove(page);
    if (ReadingPdfPage *view = m_pages.value(page))
        view->setAccessibleDescription(size ? m_look.pageFailed : QString());
}

const QImage *ReadingPdf::pageImage(int page, QSize size)
{
    if (size.isEmpty())
        return nullptr;
    const auto held = m_images.find(page);
    const bool current = held != m_images.end() && held->size() == size;
    // A page that could not be drawn at this size waits until it is shown
    // again; asked again at once, it would be asked at every paint.
    if (!current && m_wanted.value(page) != size && m_failed.value(page) != size) {
        // A renderer that cannot read the document takes no request.
        if (m_renderer->requestPage(page, size) == 0)
            setFailed(page, size);
        else
            m_wanted.insert(page, size);
    }
    if (held == m_images.end())
        return nullptr;
    // The most recently painted pages are the ones kept.
    m_recent.removeOne(page);
    m_recent.append(page);
    return &*held;
}

void ReadingPdf::pageRendered(int page, QSize size, const QImage &image)
{
    // An image for a size the page no longer has is dropped.
    if (m_wanted.value(page) != size)
        return;
    m_wanted.remove(page);
    if (image.isNull()) {
        setFailed(page, size);
        if (ReadingPdfPage *view = m_pages.value(page))
            view->update();
        return;
    }
    if (m_failed.contains(page))
        setFailed(page, std::nullopt);
    m_images.insert(page, image);
    m_recent.removeOne(page);
    m_recent.append(page);
    while (m_recent.size() > heldImageLimit) {
        const int oldest = m_recent.takeFirst();
        m_images.remove(oldest);
    }
    if (page >= 0 && page < m_pages.size())
        m_pages.at(page)->update();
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
