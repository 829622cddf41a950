#pragma once

#include "preview/PdfViewPlugin.h"

#include <QHash>
#include <QImage>
#include <QPolygonF>
#include <QScrollArea>
#include <functional>
#include <optional>

class QPdfDocument;
class QPdfPageRenderer;
class ReadingPdfPage;

// A PDF's pages one below the other, fitted to the width, with text chosen
// by dragging over a page. Each choice hands its page (from 0) and its text
// to `selected`; a click that chooses nothing keeps the last choice. A file
// that is no PDF shows an empty area and reports nothing. Pages are drawn
// off the interface thread and only a few of their images are held; a page
// that could not be drawn says so, and is tried again once it is shown
// again (scrolled back into view, or the view shown again). It
// lives in the PDF view's module (PdfViewPlugin.h) and uses nothing of ours
// but its look.
class ReadingPdf final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadingPdf)
    Q_PROPERTY(int heldImages READ heldImages)
    Q_PROPERTY(int pageCount READ pageCount)
    Q_PROPERTY(int failedPages READ failedPages)
public:
    ReadingPdf(const QString &path, PdfViewLook look,
               std::function<void(int page, const QString &text)> selected, QWidget *parent = nullptr);
    ~ReadingPdf() override;

    int pageCount() const;
    // Chooses the text between two points of a page (in the page's points),
    // as a drag from `start` to `end` does.
    void select(int page, const QPointF &start, const QPointF &end);
    const QList<QPolygonF> &selection() const { return m_bounds; }
    int selectionPage() const { return m_selectionPage; }

    // At most this many page images are held, the most recently shown.
    static constexpr int heldImageLimit = 6;
    // The page images held now.
    int heldImages() const { return int(m_images.size()); }
    // The pages whose image could not be drawn, not tried again yet.
    int failedPages() const { return int(m_failed.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class ReadingPdfPage;
    // The image of a page at a size in pixels, asking the renderer for it
    // when it is not held at that size; whatever is held meanwhile.
    const QImage *pageImage(int page, QSize size);
    void pageRendered(int page, QSize size, const QImage &image);
    // A page that could not be drawn at a size, or no longer counted so.
    void setFailed(int page, std::optional<QSize> size);
    // Pages out of view are tried again when they come back.
    void forgetFailuresOutOfView();

    QPdfDocument *m_document;
    QPdfPageRenderer *m_renderer;
    QHash<int, QImage> m_images;
    QHash<int, QSize> m_wanted; // sizes asked for and not yet arrived
    QHash<int, QSize> m_failed; // sizes that could not be drawn
    QList<int> m_recent;        // held pages, least recently shown first
    PdfViewLook m_look;
    std::function<void(int, const QString &)> m_selected;
    QList<ReadingPdfPage *> m_pages;
    QList<QPolygonF> m_bounds;
    int m_selectionPage = -1;
};
