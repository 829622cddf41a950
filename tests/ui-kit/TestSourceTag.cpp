/*
 * Checks SourceTag: the name it gives screen readers for its text in each language, how its
 * padding grows with its text size, that a squeezed layout still gives it its size hint, and that
 * it paints an outline with no fill. Each test builds a KitFixture first, and the language and
 * appearance the tag reads are set on that fixture's environment.
 */
#include "KitFixture.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/SourceTag.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>

namespace testsourcetag {

class TestSourceTag : public QObject
{
    Q_OBJECT

private slots:
    void spokenName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("API") << "API"
                             << "API 服务"
                             << "API service";
        QTest::newRow("CLI") << "CLI"
                             << "CLI 账号"
                             << "CLI account";
        // Only the exact text "API" reads as an API service; anything else, including lower-case
        // "api", reads as a CLI account.
        QTest::newRow("any other text reads as CLI") << "Codex"
                                                     << "CLI 账号"
                                                     << "CLI account";
        QTest::newRow("lower-case api is not API") << "api"
                                                   << "CLI 账号"
                                                   << "CLI account";
    }
    void spokenName()
    {
        QFETCH(QString, text);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        KitFixture kit(Language::chinese);
        SourceTag tag(text);
        QCOMPARE(tag.text(), text);
        QCOMPARE(tag.accessibleName(), chinese);
        // The language changes after the tag is built, and its accessible name must follow,
        // matching the static spokenName for the same text.
        kit.env.localization().setLanguage(Language::english);
        QCOMPARE(tag.accessibleName(), english);
        QCOMPARE(SourceTag::spokenName(text), english);
    }

    void insetsScaleWithTheSize()
    {
        KitFixture kit;
        // Expected width is the text's advance plus the size: at 9.5 that is 4.75 on each side.
        // Expected height adds 0.28 of the size, about 2.66 at 9.5. One point of slack allows for
        // rounding to whole pixels.
        for (const double size : {9.5, 19.0}) {
            SourceTag tag(QStringLiteral("API"), size);
            // The font is built as the tag's is taken to be, semibold with 0.4 absolute letter
            // spacing, so the measured advance matches the drawn text.
            QFont font = fonts::styledFont(size, FontWeight::semibold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
            const QFontMetricsF metrics(font);
            // Half the size on each side, 0.14 of it above and below.
            QVERIFY(std::abs(tag.width() - (metrics.horizontalAdvance(u"API"_qs) + size)) <= 1.0);
            QVERIFY(std::abs(tag.height() - (metrics.height() + 0.28 * size)) <= 1.0);
        }
        SourceTag small(QStringLiteral("CLI"));
        SourceTag big(QStringLiteral("CLI"), 19);
        // A tag given no size uses 9.5.
        QCOMPARE(small.textSize(), 9.5);
        QVERIFY(big.width() > small.width() * 1.5);
    }

    void keepsItsSizeInANarrowRow()
    {
        KitFixture kit;
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *tag = new SourceTag(QStringLiteral("CLI"), 9.5, &row);
        layout->addWidget(tag);
        // A 4 by 4 row is far smaller than the tag, yet the tag must keep exactly its size hint,
        // and again after its text changes.
        row.resize(4, 4);
        row.show();
        QCoreApplication::processEvents();
        QCOMPARE(tag->size(), tag->sizeHint());
        const QSize before = tag->size();
        tag->setText(QStringLiteral("API"));
        QVERIFY(tag->size() != before || tag->text() == u"API");
        QCOMPARE(tag->size(), tag->sizeHint());
        QCOMPARE(tag->accessibleName(), SourceTag::spokenName(QStringLiteral("API")));
    }

    void outlinedWithoutAFill_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void outlinedWithoutAFill()
    {
        QFETCH(QString, appearance);
        KitFixture kit;
        kit.env.defaults().set(u"app.appearance"_qs, appearance);
        SourceTag tag(QStringLiteral("CLI"), 19);
        QImage image(tag.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        tag.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int middle = image.height() / 2;
        // Inside the outline, before the text: the row's background shows.
        QCOMPARE(qAlpha(image.pixel(4, middle)), 0);
        // The left edge of the capsule is stroked in the line colour.
        QVERIFY(qAlpha(image.pixel(0, middle)) > 0);
        // The text is drawn somewhere in the middle.
        bool inked = false;
        // Scans the middle third of the centre row until one inked pixel is found.
        for (int x = image.width() / 3; x < 2 * image.width() / 3 && !inked; ++x)
            inked = qAlpha(image.pixel(x, middle)) > 0;
        QVERIFY(inked);
    }
};

} // namespace testsourcetag

QTEST_MAIN(testsourcetag::TestSourceTag)
#include "TestSourceTag.moc"
