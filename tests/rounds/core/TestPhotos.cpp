#include "rounds/core/AttachmentPhotos.h"

#include <QBuffer>
#include <QTest>

namespace testphotos {

namespace {
QByteArray png(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
QByteArray bytes(qsizetype size, char fill = 'x')
{
    return QByteArray(size, fill);
}
} // namespace

class TestPhotos : public QObject
{
    Q_OBJECT
private slots:
    void lookupFindsAStoredIdentifierInsideTheTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("lower case") << u"file:///host/att/0f8c2d1e-aaaa-bbbb-cccc-123456789abc/p.png"_qs;
        QTest::newRow("upper case") << u"file:///host/att/0F8C2D1E-AAAA-BBBB-CCCC-123456789ABC/p.png"_qs;
        QTest::newRow("percent-escaped")
            << u"file:///host/att%2F0f8c2d1e%2Daaaa-bbbb-cccc-123456789abc/p.png"_qs;
    }
    void lookupFindsAStoredIdentifierInsideTheTarget()
    {
        QFETCH(QString, target);
        AttachmentPhotoCache cache;
        cache.store(u"0F8C2D1E-AAAA-BBBB-CCCC-123456789ABC"_qs, "photo");
        QCOMPARE(cache.lookup(target), std::optional<QByteArray>("photo"));
        QCOMPARE(cache.count(), 2); // now also kept under the target
        QCOMPARE(cache.lookup(target), std::optional<QByteArray>("photo"));
        QCOMPARE(cache.count(), 2);
        QCOMPARE(cache.lookup(u"file:///host/att/other/p.png"_qs), std::nullopt);
    }

    void storeReplacesAndCountsBytesOnce()
    {
        AttachmentPhotoCache cache(1000);
        cache.store(u"a"_qs, bytes(300));
        cache.store(u"A"_qs, bytes(200));
        QCOMPARE(cache.bytes(), 200);
        QCOMPARE(cache.count(), 1);
    }

    // The least recently used photo goes first once the budget is exceeded;
    // a lookup counts as a use.
    void evictsLeastRecentlyUsedBeyondTheBudget()
    {
        AttachmentPhotoCache cache(1000);
        cache.store(u"aaaa"_qs, bytes(400, 'a'));
        cache.storeTarget(u"t-b"_qs, bytes(400, 'b'));
        QVERIFY(cache.lookup(u"/x/aaaa/p.png"_qs)); // uses "aaaa", kept under the target too
        QCOMPARE(cache.bytes(), 800);               // the same bytes, held once
        QCOMPARE(cache.count(), 3);
        cache.storeTarget(u"t-c"_qs, bytes(400, 'c'));
        // "t-b" is the one not used since: it goes, "aaaa" stays.
        QCOMPARE(cache.bytes(), 800);
        QCOMPARE(cache.count(), 3);
        QCOMPARE(cache.lookup(u"t-b"_qs), std::nullopt);
        QCOMPARE(cache.lookup(u"/x/aaaa/p.png"_qs), std::optional<QByteArray>(bytes(400, 'a')));
        QCOMPARE(cache.lookup(u"t-c"_qs), std::optional<QByteArray>(bytes(400, 'c')));
    }

    // Every photo shown in a bubble is kept under its identifier and, once
    // looked up, under its target, both naming the same bytes: the budget
    // holds as many distinct photos as fit in it, not half as many.
    void bytesSharedByAnIdentifierAndATargetCountOnce_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<qsizetype>("photoBytes");
        QTest::newRow("small budget") << qint64(1000) << qsizetype(100);
        QTest::newRow("the default budget")
            << AttachmentPhotoCache::defaultBudget << qsizetype(8 * 1024 * 1024);
    }
    void bytesSharedByAnIdentifierAndATargetCountOnce()
    {
        QFETCH(qint64, budget);
        QFETCH(qsizetype, photoBytes);
        const int fitting = int(budget / photoBytes);
        AttachmentPhotoCache cache(budget);
        const auto id = [](int i) { return u"0f8c2d1e-aaaa-bbbb-cccc-%1"_qs.arg(i, 12, 10, QChar(u'0')); };
        const auto target = [&](int i) { return u"file:///host/att/"_qs + id(i) + u"/p.png"_qs; };
        for (int i = 0; i < fitting; ++i) {
            cache.store(id(i), bytes(photoBytes, char('a' + i % 26)));
            QVERIFY(cache.lookup(target(i)));
        }
        QCOMPARE(cache.bytes(), qint64(fitting) * photoBytes);
        QCOMPARE(cache.count(), 2 * fitting);
        for (int i = 0; i < fitting; ++i)
            QCOMPARE(cache.lookup(target(i)),
                     std::optional<QByteArray>(bytes(photoBytes, char('a' + i % 26))));

        // One more photo pushes out the oldest one, under both its names.
        cache.store(id(fitting), bytes(photoBytes, 'z'));
        QCOMPARE(cache.bytes(), qint64(fitting) * photoBytes);
        QCOMPARE(cache.lookup(target(0)), std::nullopt);
        QVERIFY(cache.lookup(target(1)));
    }

    // Equal bytes in separate buffers are separate memory and count as such;
    // the bytes of a replaced or evicted entry stop counting only when no
    // other entry holds them.
    void sharedBytesStopCountingWithTheirLastHolder()
    {
        AttachmentPhotoCache cache(1000);
        const QByteArray photo = bytes(300, 'p');
        cache.store(u"one"_qs, photo);
        cache.storeTarget(u"t-one"_qs, photo);
        QCOMPARE(cache.bytes(), 300);
        cache.storeTarget(u"t-copy"_qs, QByteArray(photo.constData(), photo.size()));
        QCOMPARE(cache.bytes(), 600);
        cache.store(u"one"_qs, bytes(100, 'n')); // "t-one" still holds the photo
        QCOMPARE(cache.bytes(), 700);
        cache.storeTarget(u"t-one"_qs, photo); // the same bytes again: still counted once
        QCOMPARE(cache.bytes(), 700);
        cache.storeTarget(u"t-one"_qs, bytes(50, 'o'));
        QCOMPARE(cache.bytes(), 450);
        QCOMPARE(cache.count(), 3);
    }

    void aPhotoLargerThanTheBudgetIsNotKept()
    {
        AttachmentPhotoCache cache(1000);
        cache.store(u"small"_qs, bytes(100));
        cache.store(u"huge"_qs, bytes(1001));
        QCOMPARE(cache.bytes(), 100);
        QCOMPARE(cache.lookup(u"/huge"_qs), std::nullopt);
        QVERIFY(cache.lookup(u"/small"_qs));
    }

    void theSharedCacheIsBoundedTo128MiB()
    {
        QCOMPARE(AttachmentPhotoCache::defaultBudget, qint64(134217728));
    }

    void decodesAtTheNeededSizeAndCachesUnderTheAskedOne()
    {
        AttachmentImageCache cache;
        const auto image = cache.decodeThumbnail(png(400, 200), u"t"_qs, 100);
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(100, 50));
        QVERIFY(cache.cached(u"t"_qs, 100));
        QVERIFY(!cache.cached(u"t"_qs, 200));

        // Below 64 pixels the decode still uses 64, the key keeps 40.
        const auto small = cache.decodeThumbnail(png(400, 200), u"s"_qs, 40);
        QCOMPARE(small->size(), QSize(64, 32));
        QVERIFY(cache.cached(u"s"_qs, 40));
        QCOMPARE(AttachmentImageCache::key(u"s"_qs, 40), u"s#40"_qs);
        // A picture smaller than the limit is not enlarged.
        QCOMPARE(cache.decodeThumbnail(png(30, 20), u"tiny"_qs, 440)->size(), QSize(30, 20));
    }

    void undecodableBytesGiveNothingAndKeepNothing()
    {
        AttachmentImageCache cache;
        QCOMPARE(cache.decodeThumbnail("not an image", u"t"_qs, 440), std::nullopt);
        QCOMPARE(cache.decodeThumbnail(QByteArray(), u"t"_qs, 440), std::nullopt);
        QCOMPARE(cache.count(), 0);
    }

    void imageCacheKeepsAtMost80Pictures()
    {
        AttachmentImageCache cache;
        const QByteArray picture = png(8, 8);
        for (int i = 0; i < 81; ++i)
            QVERIFY(cache.decodeThumbnail(picture, QString::number(i), 64));
        QCOMPARE(cache.count(), 80);
        QVERIFY(!cache.cached(u"0"_qs, 64));
        QVERIFY(cache.cached(u"80"_qs, 64));
    }

    void imageCacheKeepsAtMost24MiBOfPixels()
    {
        AttachmentImageCache cache;
        const QByteArray big = png(2000, 2000);
        // 2000x2000 ARGB is 16 MB; two of them exceed the limit.
        QVERIFY(cache.decodeThumbnail(big, u"a"_qs, 2000));
        QVERIFY(cache.decodeThumbnail(big, u"b"_qs, 2000));
        QVERIFY(cache.cost() <= AttachmentImageCache::costLimit);
        QVERIFY(!cache.cached(u"a"_qs, 2000));
        QVERIFY(cache.cached(u"b"_qs, 2000));
    }

    void maxPixel_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("pixels");
        QTest::newRow("scale 2") << 2.0 << 440;
        QTest::newRow("scale 1") << 1.0 << 220;
        QTest::newRow("below 1 counts as 1") << 0.5 << 220;
        QTest::newRow("fractional rounds") << 1.25 << 275;
        QTest::newRow("rounds to nearest") << 1.503 << 331;
    }
    void maxPixel()
    {
        QFETCH(double, scale);
        QFETCH(int, pixels);
        QCOMPARE(AttachmentPhotos::maxPixel(scale), pixels);
    }

    void looksAndFileNames()
    {
        QCOMPARE(AttachmentPhotos::look(true, true), AttachmentPhotos::Look::image);
        QCOMPARE(AttachmentPhotos::look(false, true), AttachmentPhotos::Look::failed);
        QCOMPARE(AttachmentPhotos::look(false, false), AttachmentPhotos::Look::loading);
        QCOMPARE(AttachmentPhotos::fileName(u"file:///home/u/My%20Photo.png"_qs), u"My Photo.png"_qs);
        QCOMPARE(AttachmentPhotos::fileName(u"shot.jpg"_qs), u"shot.jpg"_qs);
    }
};

} // namespace testphotos

QTEST_GUILESS_MAIN(testphotos::TestPhotos)
#include "TestPhotos.moc"
