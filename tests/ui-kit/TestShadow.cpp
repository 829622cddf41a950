#include "ui-kit/Paint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPicture>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

namespace testshadow {
// A shadow's strokes are handed to a thread of the global pool when drawn on
// an image from any other thread; what it draws must not depend on which
// thread drew it, and the painter must come back as it was given.
class TestShadow : public QObject
{
    Q_OBJECT

    static QImage canvas()
    {
        // Large enough that Qt splits the strokes' fills among threads when
        // drawn here.
        QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(246, 244, 240));
        return image;
    }

    static QPainterPath card() { return paint::rounded(QRectF(60, 50, 520, 240), 14); }

    static void drawShadow(QPainter &painter) { paint::shadow(painter, card(), 0.16, 28, QPointF(0, 12)); }

    // Drawn here, on the test's own thread.
    static QImage drawnHere()
    {
        QImage image = canvas();
        QPainter painter(&image);
        drawShadow(painter);
        return image;
    }

    // Drawn from a thread of the global pool, where the strokes stay on that thread.
    static QImage drawnInPool()
    {
        QImage image = canvas();
        QSemaphore done;
        QThreadPool::globalInstance()->start([&] {
            QPainter painter(&image);
            drawShadow(painter);
            painter.end();
            done.release();
        });
        done.acquire();
        return image;
    }

    // Recorded and played back on an image: the strokes as Qt draws them
    // straight onto it, without the shadow's hand-over.
    static QImage playedBack()
    {
        QPicture picture;
        {
            QPainter recorder(&picture);
            drawShadow(recorder);
        }
        QImage image = canvas();
        QPainter painter(&image);
        picture.play(&painter);
        return image;
    }

private slots:
    void samePixelsOnEveryThread()
    {
        const QImage here = drawnHere();
        // Not a blank comparison: the shadow darkens below the card, beyond
        // its edge and within the reach of the strokes, and leaves the far
        // corner alone.
        QVERIFY(qGray(here.pixel(320, 300)) < qGray(canvas().pixel(320, 300)));
        QCOMPARE(here.pixel(2, 2), canvas().pixel(2, 2));
        QCOMPARE(here, drawnInPool());
        QCOMPARE(here, playedBack());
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
