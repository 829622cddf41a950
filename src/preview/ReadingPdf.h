#pragma once

#include <QPolygonF>
#include <QScrollArea>
#include <functional>

class QPdfDocument;
class ReadingPdfPage;

// A PDF's pages one below the other, fitted to the width, with text chosen
// by dragging over a page. Each choice hands its excerpt ("p.N", a line
// feed, the text) to `selected`; a click that chooses nothing keeps the
// last excerpt. A file that is no PDF shows an empty area and reports nothing.
class ReadingPdf final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadingPdf)
public:
    ReadingPdf(const QString &path, std::function<void(const QString &excerpt)> selected,
               QWidget *parent = nullptr);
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
    std::function<void(const QString &)> m_selected;
    QList<ReadingPdfPage *> m_pages;
    QList<QPolygonF> m_bounds;
    int m_selectionPage = -1;
};
