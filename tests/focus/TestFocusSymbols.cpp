// The symbols the inbox's cards, chips and hint name are drawn by us: a name
// without a drawing would leave its chip bare on a desktop whose icon theme
// lacks it.
#include "TestEnvironment.h"
#include "ui-kit/Symbols.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace testfocussymbols {

class TestFocusSymbols : public QObject
{
    Q_OBJECT

private slots:
    void everyNamedSymbolIsDrawn_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"arrow.up.forward.app", "arrow.up.right", "checkmark.shield",
                                 "clock.arrow.circlepath", "clock.badge.exclamationmark", "eye.slash",
                                 "lightbulb", "play.circle", "star.fill", "text.quote", "xmark.circle"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyNamedSymbolIsDrawn()
    {
        QFETCH(QString, name);
        TestEnvironment environment(Language::chinese);
        QVERIFY(Symbols::has(name));
        const QImage image = Symbols::pixmap(name, Qt::black, 16).toImage();
        QVERIFY(!image.isNull());
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        // Strokes, not an empty square nor a filled one.
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
        QVERIFY2(inked < image.width() * image.height() * 3 / 4, qPrintable(QString::number(inked)));
    }

    // A sheet of the drawings large, under "renders/focus-inbox", to look at.
    void theDrawingsArePictured()
    {
        TestEnvironment environment(Language::chinese);
        const QStringList names = {"arrow.up.forward.app",
                                   "arrow.up.right",
                                   "checkmark.shield",
                                   "clock.arrow.circlepath",
                                   "clock.badge.exclamationmark",
                                   "eye.slash",
                                   "lightbulb",
                                   "play.circle",
                                   "star.fill",
                                   "text.quote",
                                   "xmark.circle"};
        QImage sheet(int(names.size()) * 64, 64, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int i = 0; i < names.size(); ++i)
            painter.drawPixmap(QRect(i * 64 + 8, 8, 48, 48), Symbols::pixmap(names[i], Qt::black, 48));
        painter.end();
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/focus-inbox");
        QVERIFY(QDir().mkpath(path));
        QVERIFY(sheet.save(path + QStringLiteral("/symbols.png")));
    }
};

} // namespace testfocussymbols

QTEST_MAIN(testfocussymbols::TestFocusSymbols)
#include "TestFocusSymbols.moc"
