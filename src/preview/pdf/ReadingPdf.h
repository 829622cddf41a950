#pragma once

#include "preview/PdfViewPlugin.h"

#include <QPolygonF>
#include <QScrollArea>
#include <functional>

class QPdfDocument;
class ReadingPdfPage;

// A PDF's pages one below the other, fitted to the width, with text chosen
// by dragging over a page. Each choice hands its page (from 0) and its text
// to `selected`; a click that chooses nothing keeps the last choice. A file
// that is no PDF shows an empty area and reports nothing. It lives in the
// PDF view's module (PdfViewPlugin.h) and uses nothing of ours but its look.
class ReadingPdf final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadingPdf)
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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ReadingPdfPage;
    QPdfDocument *m_document;
    PdfViewLook m_look;
    std::function<void(int, const QString &)> m_selected;
    QList<ReadingPdfPage *> m_pages;
    QList<QPolygonF> m_bounds;
    int m_selectionPage = -1;
};
