#include "platform/Base64.h"

#include <QRandomGenerator>
#include <QTest>

namespace testbase64 {

class TestBase64 : public QObject
{
    Q_OBJECT

private slots:
    // Whatever the text, the answer is the general reader's: the same bytes,
    // or none where it stops at an error.
    void readsAsTheGeneralReader_data()
    {
        QTest::addColumn<QByteArray>("text");
        for (const char *text :
             {"", "QQ==", "QUI=", "QUJD", "QUJDRA==", "QR==", "QUJ=", "QQ", "QUI", "Q", "QQ=", "====", "QQ==QQ==",
              "QU=D", "Q===", "QU*D", "QUJD\n", " QUJD", "QUJD-_==", "+/+/", "//8=", "AAAA", "QUJDRA==QUJD",
              "QUJD\xff"})
            QTest::newRow(text) << QByteArray(text);
    }
    void readsAsTheGeneralReader()
    {
        QFETCH(QByteArray, text);
        const auto general = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        const std::optional<QByteArray> read = base64::decode(text);
        QCOMPARE(read.has_value(), bool(general));
        if (read)
            QCOMPARE(*read, *general);
    }

    // What toBase64 writes comes back whole, at every length around the
    // padding and across bytes of every value.
    void writtenTextComesBack()
    {
        QRandomGenerator random(7);
        for (int size = 0; size < 70; ++size) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (char &byte : bytes)
                byte = char(random.bounded(256));
            QCOMPARE(base64::decode(bytes.toBase64()), std::optional(bytes));
        }
        QByteArray all;
        for (int value = 0; value < 256; ++value)
            all.append(char(value));
        QCOMPARE(base64::decode(all.toBase64()), std::optional(all));
    }
};
} // namespace testbase64

QTEST_APPLESS_MAIN(testbase64::TestBase64)
#include "TestBase64.moc"
