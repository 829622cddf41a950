// The PDF view opened from its module as the preview opens it, for pages
// that cannot be drawn: a file whose page tree promises a page it does not
// hold has pages no renderer draws, and its page says so instead of staying
// blank; a page that could not be drawn while the renderer had nothing to
// read is drawn once it is shown again, by the view shown again or by
// scrolling it back into view.
#include "PdfFixtures.h"
#include "preview/PdfViewPlugin.h"
#include "preview/PreviewModules.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace testreadingpdf {

namespace {
const QString pageFailedText = QStringLiteral("This page could not be drawn");

// Whether the widget shows black at a point of it.
bool blackAt(QWidget *widget, QPoint at)
{
    const QImage shot = widget->grab().toImage();
    return shot.rect().contains(at) && qGray(shot.pixel(at)) < 60;
}

// Whether anything dark is drawn inside the widget's edge.
bool anythingDrawn(QWidget *widget)
{
    const QImage shot = widget->grab().toImage();
    for (int y = 4; y < shot.height() - 4; ++y)
        for (int x = 4; x < shot.width() - 4; ++x)
            if (qGray(shot.pixel(x, y)) < 160)
                return true;
    return false;
}

QObject *rendererOf(QWidget *view)
{
    for (QObject *child : view->findChildren<QObject *>())
        if (child->inherits("QPdfPageRenderer"))
            return child;
    return nullptr;
}

enum class ShownAgain
{
    viewShownAgain,
    scrolledBack
};
} // namespace

} // namespace testreadingpdf

Q_DECLARE_METATYPE(testreadingpdf::ShownAgain)

namespace testreadingpdf {

class TestReadingPdf final : public QObject
{
    Q_OBJECT
    QTemporaryDir m_work;

    std::unique_ptr<QWidget> open(const QString &path)
    {
        PdfViewLook look{[] { return QColor(Qt::gray); }, [] { return QColor(Qt::blue); },
                         QStringLiteral("PDF"), pageFailedText};
        std::unique_ptr<QWidget> view(previewmodules::pdf().plugin->createPdfView(path, look, {}, nullptr));
        view->resize(600, 400);
        return view;
    }

private slots:
    void initTestCase()
    {
        if (previewmodules::pdfCandidates().isEmpty())
            QSKIP("the PDF view is not part of this build");
        QVERIFY2(previewmodules::pdf().plugin, qPrintable(previewmodules::pdf().error));
    }

    void aPageNoRendererDrawsSaysSo()
    {
        // The page tree counts two pages and holds one: the renderer takes
        // no request for this file at all.
        const QString path = m_work.filePath(QStringLiteral("promises-two.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdffixtures::pdfPromisingTwoPagesOfOne());
        file.close();
        auto view = open(path);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->property("pageCount").toInt(), 2);
        auto *first = view->findChild<QWidget *>(QStringLiteral("pdfPage-1"));
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(first->height() > 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(view->property("failedPages").toInt(), 1, 30000);
        QCOMPARE(first->accessibleDescription(), pageFailedText);
        QTRY_VERIFY_WITH_TIMEOUT(anythingDrawn(first), 30000);
        // Shown again it is tried again, and still says so.
        view->hide();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_COMPARE_WITH_TIMEOUT(view->property("failedPages").toInt(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(anythingDrawn(first), 30000);
    }

    void aPageThatCouldNotBeDrawnIsTriedWhenShownAgain_data()
    {
        QTest::addColumn<ShownAgain>("shownAgain");
        QTest::newRow("the view shown again") << ShownAgain::viewShownAgain;
        QTest::newRow("the page scrolled back into view") << ShownAgain::scrolledBack;
    }

    void aPageThatCouldNotBeDrawnIsTriedWhenShownAgain()
    {
        QFETCH(ShownAgain, shownAgain);
        // Pages with a black square at their top left corner.
        const QString path = m_work.filePath(QStringLiteral("squares.pdf"));
        {
            QPdfWriter writer(path);
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QPageSize::A5));
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            for (int page = 1; page <= 6; ++page) {
                if (page > 1)
                    writer.newPage();
                painter.fillRect(QRectF(0, 0, 120, 120), Qt::black);
            }
        }
        auto view = open(path);
        auto *area = qobject_cast<QScrollArea *>(view.get());
        QVERIFY(area);
        // While the renderer has no document it takes no request: every
        // page shown then could not be drawn.
        QObject *renderer = rendererOf(view.get());
        QVERIFY(renderer);
        const QVariant document = renderer->property("document");
        QVERIFY(renderer->setProperty("document", QVariant(document.metaType())));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *first = view->findChild<QWidget *>(QStringLiteral("pdfPage-1"));
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(view->property("failedPages").toInt() >= 1, 30000);
        QCOMPARE(first->accessibleDescription(), pageFailedText);
        QTRY_VERIFY_WITH_TIMEOUT(anythingDrawn(first), 30000);
        QVERIFY(!blackAt(first, QPoint(20, 20)));
        QCOMPARE(view->property("heldImages").toInt(), 0);

        QVERIFY(renderer->setProperty("document", document));
        switch (shownAgain) {
        case ShownAgain::viewShownAgain:
            view->hide();
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            break;
        case ShownAgain::scrolledBack: {
            QScrollBar *bar = area->verticalScrollBar();
            QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > first->height(), 30000);
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            bar->setValue(0);
            break;
        }
        }
        QTRY_VERIFY_WITH_TIMEOUT(blackAt(first, QPoint(20, 20)), 30000);
        QCOMPARE(first->accessibleDescription(), QString());
        QCOMPARE(view->property("failedPages").toInt(), 0);
    }
};

} // namespace testreadingpdf

QTEST_MAIN(testreadingpdf::TestReadingPdf)
#include "TestReadingPdf.moc"
