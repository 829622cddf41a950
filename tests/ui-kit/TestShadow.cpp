#include "ui-kit/Paint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPicture>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace testshadow {
// How a painter is set before the shadow is drawn.
using Setup = std::function<void(QPainter &)>;

// A widget at an offset in its parent that paints a card's shadow, either
// itself or by playing back a recording of its strokes.
class ShadowedChild final : public QWidget
{
public:
    ShadowedChild(QWidget *parent, QPicture *recorded) : QWidget(parent), m_recorded(recorded) {}

    static void drawShadow(QPainter &painter)
    {
        paint::shadow(painter, paint::rounded(QRectF(30, 20, 200, 90), 14), 0.16, 28, QPointF(0, 12));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_recorded)
            m_recorded->play(&painter);
        else
            drawShadow(painter);
    }

private:
    QPicture *m_recorded;
};

// A shadow darkens around and below its shape and nowhere far from it, its
// pixels are those of its strokes drawn one by one on the painter's device,
// and the painter comes back as it was given.
class TestShadow : public QObject
{
    Q_OBJECT

    static QColor lightPaper() { return QColor(246, 244, 240); }
    static QColor darkPaper() { return QColor(30, 31, 34); }

    static QImage canvas(const QColor &paper = lightPaper(), qreal ratio = 1.0,
                         QImage::Format format = QImage::Format_ARGB32_Premultiplied)
    {
        QImage image(QSize(640, 360) * ratio, format);
        image.setDevicePixelRatio(ratio);
        image.fill(paper);
        return image;
    }

    static QPainterPath card() { return paint::rounded(QRectF(60, 50, 520, 240), 14); }

    // The shadows of raised surfaces: fainter on a light page than on a dark one.
    static qreal opacityOn(const QColor &paper) { return paper.lightnessF() > 0.5 ? 0.16 : 0.32; }

    static QImage drawnHere(const QColor &paper = lightPaper(), qreal ratio = 1.0, const Setup &setup = {})
    {
        QImage image = canvas(paper, ratio);
        QPainter painter(&image);
        if (setup)
            setup(painter);
        paint::shadow(painter, card(), opacityOn(paper), 28, QPointF(0, 12));
        return image;
    }

    // A painter that records is no image's, so the shadow is drawn through it
    // in place: its strokes, one by one, as the painter receives them.
    static QPicture recorded(const std::function<void(QPainter &)> &draw)
    {
        QPicture picture;
        QPainter recorder(&picture);
        draw(recorder);
        recorder.end();
        return picture;
    }

    // The strokes played back one by one on the canvas: the shadow drawn in
    // place. At 8 bits a channel each of a dozen faint strokes rounds as it
    // is blended, and the darkening drifts by up to 3 from the exact one,
    // which a canvas of 16 bits a channel comes close to. A shadow laid at
    // once rounds differently, within the same 3 of both.
    static QImage drawnInPlace(const QColor &paper, qreal ratio, const Setup &setup, QImage::Format format)
    {
        QPicture strokes = recorded(
            [&](QPainter &painter) { paint::shadow(painter, card(), opacityOn(paper), 28, QPointF(0, 12)); });
        QImage image = canvas(paper, ratio, format);
        QPainter painter(&image);
        if (setup)
            setup(painter);
        strokes.play(&painter);
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The largest difference of one channel between two images of one size.
    static int largestDifference(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return 256;
        int largest = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            }
        return largest;
    }

private slots:
    void darkensBelowTheShapeOnly_data()
    {
        QTest::addColumn<QColor>("paper");
        QTest::newRow("light") << lightPaper();
        QTest::newRow("dark") << darkPaper();
    }

    void darkensBelowTheShapeOnly()
    {
        QFETCH(QColor, paper);
        const QImage here = drawnHere(paper);
        // Below the card, beyond its edge and within the reach of the
        // strokes, darker; the far corner untouched.
        QVERIFY(qGray(here.pixel(320, 300)) < qGray(canvas(paper).pixel(320, 300)));
        QCOMPARE(here.pixel(2, 2), canvas(paper).pixel(2, 2));
    }

    void pixelsAreThoseOfTheStrokesDrawnInPlace_data()
    {
        QTest::addColumn<QColor>("paper");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<Setup>("setup");
        const Setup none;
        const Setup moved = [](QPainter &painter) { painter.translate(17.5, -9.25); };
        const Setup clipped = [](QPainter &painter) {
            painter.translate(4, 6);
            painter.setClipRect(QRectF(100, 200, 300, 120));
        };
        const Setup faint = [](QPainter &painter) { painter.setOpacity(0.5); };
        const Setup turned = [](QPainter &painter) { painter.rotate(7); };
        const Setup offTheEdge = [](QPainter &painter) { painter.translate(-200, 150); };
        for (const auto &[name, paper] : {std::pair{"light", lightPaper()}, std::pair{"dark", darkPaper()}}) {
            const QByteArray prefix = QByteArray(name) + ", ";
            QTest::newRow(prefix + "as given") << paper << 1.0 << none;
            QTest::newRow(prefix + "moved by part of a pixel") << paper << 1.0 << moved;
            QTest::newRow(prefix + "at twice the pixels") << paper << 2.0 << none;
            QTest::newRow(prefix + "at twice the pixels, moved") << paper << 2.0 << moved;
            QTest::newRow(prefix + "at one and a half times the pixels, moved") << paper << 1.5 << moved;
            QTest::newRow(prefix + "clipped") << paper << 1.0 << clipped;
            QTest::newRow(prefix + "at half opacity") << paper << 1.0 << faint;
            QTest::newRow(prefix + "turned") << paper << 1.0 << turned;
            QTest::newRow(prefix + "partly off the canvas") << paper << 2.0 << offTheEdge;
        }
    }

    void pixelsAreThoseOfTheStrokesDrawnInPlace()
    {
        QFETCH(QColor, paper);
        QFETCH(qreal, ratio);
        QFETCH(Setup, setup);
        const QImage here = drawnHere(paper, ratio, setup);
        const QImage exact = drawnInPlace(paper, ratio, setup, QImage::Format_RGBA64_Premultiplied);
        QCOMPARE_LE(largestDifference(here, exact), 3);
        QCOMPARE_LE(
            largestDifference(here, drawnInPlace(paper, ratio, setup, QImage::Format_ARGB32_Premultiplied)),
            3);
        // The shadow drawn in place shows, well beyond the rounding: the
        // comparisons are not of two bare canvases.
        QCOMPARE_GT(largestDifference(exact, canvas(paper, ratio)), 6);
    }

    // A widget is painted at an offset in its window's image, through the
    // clip of the region repainted, at the window's pixel ratio.
    void widgetPixelsAreThoseOfTheStrokesDrawnInPlace_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("region");
        QTest::newRow("whole, one pixel per point") << 1.0 << QRect();
        QTest::newRow("whole, twice the pixels") << 2.0 << QRect();
        QTest::newRow("a corner, twice the pixels") << 2.0 << QRect(0, 60, 150, 100);
    }

    void widgetPixelsAreThoseOfTheStrokesDrawnInPlace()
    {
        QFETCH(qreal, ratio);
        QFETCH(QRect, region);
        QPicture strokes = recorded(&ShadowedChild::drawShadow);
        const auto rendered = [&](QPicture *recording, QImage::Format format) {
            QWidget window;
            window.resize(320, 200);
            ShadowedChild child(&window, recording);
            child.setGeometry(37, 23, 260, 160);
            QImage image(QSize(320, 200) * ratio, format);
            image.setDevicePixelRatio(ratio);
            image.fill(lightPaper());
            child.render(&image, child.pos(), region.isNull() ? QRegion() : QRegion(region),
                         QWidget::RenderFlags());
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        const QImage here = rendered(nullptr, QImage::Format_ARGB32_Premultiplied);
        const QImage exact = rendered(&strokes, QImage::Format_RGBA64_Premultiplied);
        QCOMPARE_LE(largestDifference(here, exact), 3);
        QCOMPARE_LE(largestDifference(here, rendered(&strokes, QImage::Format_ARGB32_Premultiplied)), 3);
        QImage bare(here.size(), QImage::Format_ARGB32_Premultiplied);
        bare.fill(lightPaper());
        QCOMPARE_GT(largestDifference(exact, bare), 6);
    }

    void painterComesBackAsGiven()
    {
        QImage image = canvas();
        QPainter painter(&image);
        painter.translate(5, 7);
        const QPen pen(QColor(10, 20, 30), 3);
        const QBrush brush(QColor(200, 100, 50));
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.setOpacity(0.75);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(QRect(10, 10, 400, 300));
        paint::shadow(painter, card(), 0.16, 28, QPointF(0, 12));
        QCOMPARE(painter.transform(), QTransform::fromTranslate(5, 7));
        QCOMPARE(painter.pen(), pen);
        QCOMPARE(painter.brush(), brush);
        QCOMPARE(painter.opacity(), 0.75);
        QCOMPARE(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
        QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
        QVERIFY(painter.testRenderHint(QPainter::SmoothPixmapTransform));
        QCOMPARE(painter.clipBoundingRect(), QRectF(10, 10, 400, 300));
    }
};

} // namespace testshadow

QTEST_MAIN(testshadow::TestShadow)
#include "TestShadow.moc"
