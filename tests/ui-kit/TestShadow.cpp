#include "ui-kit/Paint.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

namespace testshadow {
// A shadow darkens around and below its shape and nowhere far from it, and
// the painter comes back as it was given.
class TestShadow : public QObject
{
    Q_OBJECT

    static QImage canvas()
    {
        QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(246, 244, 240));
        return image;
    }

    static QPainterPath card() { return paint::rounded(QRectF(60, 50, 520, 240), 14); }

    static void drawShadow(QPainter &painter) { paint::shadow(painter, card(), 0.16, 28, QPointF(0, 12)); }

    static QImage drawnHere()
    {
        QImage image = canvas();
        QPainter painter(&image);
        drawShadow(painter);
        return image;
    }

private slots:
    void darkensBelowTheShapeOnly()
    {
        const QImage here = drawnHere();
        // Below the card, beyond its edge and within the reach of the
        // strokes, darker; the far corner untouched.
        QVERIFY(qGray(here.pixel(320, 300)) < qGray(canvas().pixel(320, 300)));
        QCOMPARE(here.pixel(2, 2), canvas().pixel(2, 2));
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
        drawShadow(painter);
        QCOMPARE(painter.transform(), QTransform::fromTranslate(5, 7));
        QCOMPARE(painter.pen(), pen);
        QCOMPARE(painter.brush(), brush);
        QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
    }
};

} // namespace testshadow

QTEST_MAIN(testshadow::TestShadow)
#include "TestShadow.moc"
