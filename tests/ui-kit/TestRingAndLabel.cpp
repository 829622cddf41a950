#include "KitFixture.h"
#include "platform/Defaults.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/SpinningRing.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtMath>

namespace testringandlabel {

namespace {
// The ring drawn alone on a transparent image.
QImage picture(SpinningRing &ring)
{
    QImage image(ring.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixel on the ring's centre line at `degrees` (counted as the painter
// counts them: from three o'clock, counter-clockwise).
QColor onRing(const QImage &image, const RingStyle &style, qreal degrees)
{
    const qreal centre = image.width() / 2.0;
    const qreal radius = centre - style.inset;
    const qreal a = qDegreesToRadians(degrees);
    const QPoint at(int(centre + radius * qCos(a)), int(centre - radius * qSin(a)));
    return image.pixelColor(at);
}

RingStyle style(qreal line, qreal inset, InkColor Ink::*field, qreal arc, qreal track, qreal origin,
                qreal sweep)
{
    RingStyle s;
    s.lineWidth = line;
    s.inset = inset;
    s.ink = field;
    s.arcOpacity = arc;
    s.trackOpacity = track;
    s.origin = origin;
    s.sweep = sweep;
    return s;
}
} // namespace

class TestRingAndLabel : public QObject
{
    Q_OBJECT

private slots:
    // The arc lies where the style says, on the side its sweep says, in its
    // colour; the other side shows the faint track or nothing.
    void ringDrawsItsArcAndTrack_data()
    {
        QTest::addColumn<RingStyle>("ringStyle");
        QTest::addColumn<bool>("dark");
        QTest::newRow("loading, light") << RingStyle::loading(45) << false;
        QTest::newRow("loading, dark") << RingStyle::loading(45) << true;
        QTest::newRow("from the top, clockwise") << style(5, 3, &Ink::muted, 1, 0.25, 90, -100) << false;
        QTest::newRow("no track, see-through arc") << style(5, 2, &Ink::accent, 0.9, 0, 0, -108) << true;
        QTest::newRow("faint track, counter-clockwise")
            << style(4, 3, &Ink::danger, 1, 0.4, 200, 90) << false;
    }
    void ringDrawsItsArcAndTrack()
    {
        QFETCH(RingStyle, ringStyle);
        QFETCH(bool, dark);
        KitFixture kit;
        kit.theme.setDark(dark);
        kit.look.setReduceMotion(true);
        SpinningRing ring(45, ringStyle);
        ring.show();
        const QImage image = picture(ring);
        const QColor expected = ink(ringStyle.ink);

        const QColor arc = onRing(image, ringStyle, ringStyle.origin + ringStyle.sweep / 2);
        QVERIFY2(qAbs(arc.alphaF() - ringStyle.arcOpacity) < 0.06, qPrintable(arc.name(QColor::HexArgb)));
        QVERIFY2(qAbs(arc.red() - expected.red()) <= 6 && qAbs(arc.green() - expected.green()) <= 6 &&
                     qAbs(arc.blue() - expected.blue()) <= 6,
                 qPrintable(arc.name(QColor::HexArgb) + QStringLiteral(" vs ") + expected.name()));

        // The mirror of the arc's middle across its origin is off the arc.
        const QColor other = onRing(image, ringStyle, ringStyle.origin - ringStyle.sweep / 2);
        QVERIFY2(qAbs(other.alphaF() - ringStyle.trackOpacity) < 0.06,
                 qPrintable(other.name(QColor::HexArgb)));
        // Nothing is drawn inside the ring.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 0);
    }

    // The ring turns only while it is on screen: a hidden window or a
    // hidden ring keeps no animation running, and each showing starts from
    // the origin.
    void ringTurnsOnlyWhileShown()
    {
        KitFixture kit;
        QWidget window;
        auto *ring = new SpinningRing(18, &window);
        QVERIFY(!ring->turning());

        window.show();
        QVERIFY(ring->turning());
        QTRY_VERIFY_WITH_TIMEOUT(ring->angle() > 0, 10000);

        window.hide();
        QVERIFY(!ring->turning());
        QCOMPARE(ring->angle(), 0.0);

        window.show();
        QVERIFY(ring->turning());
        ring->hide();
        QVERIFY(!ring->turning());
        QCOMPARE(ring->angle(), 0.0);
    }

    // Reduced motion and a ring told to stand still keep it at its origin;
    // told to spin again while on screen, it turns at once.
    void ringStandsStillWhenAsked()
    {
        KitFixture kit;
        kit.look.setReduceMotion(true);
        SpinningRing reduced(18);
        reduced.show();
        QVERIFY(!reduced.turning());
        QCOMPARE(reduced.angle(), 0.0);

        kit.look.setReduceMotion(false);
        SpinningRing ring(18);
        ring.setSpinning(false);
        ring.show();
        QVERIFY(!ring.turning());
        ring.setSpinning(true);
        QVERIFY(ring.turning());
        QTRY_VERIFY_WITH_TIMEOUT(ring.angle() > 0, 10000);
        ring.setSpinning(false);
        QVERIFY(!ring.turning());
        QCOMPARE(ring.angle(), 0.0);
    }

    void ringIsNamedForAssistiveTechnology()
    {
        KitFixture kit(Language::english);
        SpinningRing ring(14);
        QCOMPARE(ring.accessibleName(), u"Loading"_qs);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&ring);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), u"Loading"_qs);
        QVERIFY(ring.testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(ring.size(), QSize(14, 14));
    }

    void labelTakesFontAndInk_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("opacity");
        QTest::newRow("light, full") << false << 1.0;
        QTest::newRow("light, faint") << false << 0.45;
        QTest::newRow("dark, faint") << true << 0.55;
    }
    void labelTakesFontAndInk()
    {
        QFETCH(bool, dark);
        QFETCH(double, opacity);
        KitFixture kit;
        kit.theme.setDark(dark);
        const QFont font = fonts::styledFont(17, FontWeight::semibold);
        std::unique_ptr<QLabel> label(
            inkLabel(u"<b>2 files</b>"_qs, font, &Ink::accent, nullptr, {.opacity = opacity}));
        QCOMPARE(label->font(), font);
        QColor expected = kit.look.color(&Ink::accent);
        expected.setAlphaF(expected.alphaF() * opacity);
        QCOMPARE(label->palette().color(QPalette::WindowText), expected);
        QCOMPARE(label->palette().color(QPalette::Text), expected);
        // A text is shown as written, never as markup Qt guesses.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->wordWrap());
        QVERIFY(label->accessibleName().isEmpty());

        std::unique_ptr<QLabel> role(inkLabel(u"note"_qs, TextRole::Kind::metadata, &Ink::muted, nullptr,
                                              {.wraps = true, .namedByText = true}));
        QCOMPARE(role->font(), fonts::textRoleFont(TextRole::Kind::metadata));
        QCOMPARE(role->palette().color(QPalette::WindowText), kit.look.color(&Ink::muted));
        QVERIFY(role->wordWrap());
        QCOMPARE(role->textFormat(), Qt::PlainText);
        QCOMPARE(role->accessibleName(), u"note"_qs);
    }

    // A look-following label picks up a new appearance and a new size step.
    void inkLabelFollowsTheLook()
    {
        KitFixture kit;
        kit.theme.setDark(false);
        InkLabel label(u"Archived"_qs, 13, FontWeight::medium, &Ink::text);
        QCOMPARE(label.palette().color(QPalette::WindowText), kit.look.ink().text.light);
        const qreal standard = label.font().pointSizeF();

        kit.theme.setDark(true);
        QCOMPARE(label.palette().color(QPalette::WindowText), kit.look.ink().text.dark);
        kit.env.defaults().set(readingsize::storageKey, readingsize::rawValue(ReadingSize::extraLarge));
        QTRY_VERIFY_WITH_TIMEOUT(label.font().pointSizeF() > standard, 10000);
        QCOMPARE(label.font(), fonts::styledFont(13, FontWeight::medium));

        label.setColor(&Ink::danger);
        QCOMPARE(label.palette().color(QPalette::WindowText), kit.look.ink().danger.dark);
    }

    // An eliding label cuts its text to its width and offers the whole text
    // as a tip; wide enough again, it shows all of it and no tip.
    void inkLabelElidesToItsWidth()
    {
        KitFixture kit;
        const QString full = u"/home/someone/projects/a-rather-long-folder-name/src"_qs;
        InkLabel label(full, 12, FontWeight::regular, &Ink::muted);
        label.setElide(Qt::ElideMiddle);
        label.show();
        label.resize(80, 20);
        QVERIFY(label.text() != full);
        QVERIFY(label.text().contains(QChar(0x2026)));
        QCOMPARE(label.toolTip(), full);
        QCOMPARE(label.fullText(), full);
        QCOMPARE(label.minimumSizeHint().width(), 16);

        label.resize(label.fontMetrics().horizontalAdvance(full) + 20, 20);
        QCOMPARE(label.text(), full);
        QVERIFY(label.toolTip().isEmpty());

        label.setFullText(u"short"_qs);
        QCOMPARE(label.text(), u"short"_qs);
    }
};

} // namespace testringandlabel

QTEST_MAIN(testringandlabel::TestRingAndLabel)
#include "TestRingAndLabel.moc"
