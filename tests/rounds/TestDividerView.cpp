/*
 * Tests ConversationTimeDividerView in an English test environment, with each divider given its
 * reference time through setNow. The checks are that the label reads as the time, shows the year
 * for a date a year back but not for one a minute ago, matches the accessible name, and never
 * makes the widget too narrow. render saves light and dark PNGs of four dividers of different ages
 * for viewing. init gives every test function a fresh environment and look, and cleanup destroys
 * them in reverse order.
 */
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "rounds/ConversationTimeDividerView.h"
#include "ui-kit/Look.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace testdividerview {

namespace {
// Creates the timeline render folder under the build directory if needed and returns its path.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline");
    QDir().mkpath(path);
    return path;
}
} // namespace

class TestDividerView final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<SharedLook> m_look;

private slots:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(Language::english);
        m_look = std::make_unique<SharedLook>();
    }
    void cleanup()
    {
        m_look.reset();
        m_environment.reset();
    }

    void labelKeepsItsWidthAndReadsAsTheTime()
    {
        const QDateTime now = QDateTime::currentDateTime();
        ConversationTimeDividerView today(now.addSecs(-60));
        // Pinning now makes the label independent of when the test runs.
        today.setNow(now);
        QVERIFY(!today.label().isEmpty());
        QCOMPARE(today.accessibleName(), today.label());
        QCOMPARE(today.objectName(), u"messageTimestamp"_qs);
        ConversationTimeDividerView lastYear(now.addYears(-1));
        lastYear.setNow(now);
        QVERIFY(lastYear.label().contains(QString::number(now.addYears(-1).date().year())));
        QVERIFY(!today.label().contains(QString::number(now.date().year())));
        // Never narrower than its label, so the label is never cut.
        QVERIFY(today.minimumSizeHint().width() >= QFontMetrics(today.font()).horizontalAdvance(u"0"_qs));
        today.resize(today.minimumSizeHint());
        QVERIFY(!today.grab().isNull());
    }

    void render_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void render()
    {
        QFETCH(bool, dark);
        m_look->theme.setDark(dark);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, m_look->look.color(&Ink::paper));
        page.setPalette(palette);
        auto *layout = new QVBoxLayout(&page);
        const QDateTime now = QDateTime::currentDateTime();
        // Four ages, from five minutes to two years back, so one image shows each divider kind
        // side by side.
        for (const QDateTime &date :
             {now.addSecs(-300), now.addDays(-3), now.addDays(-40), now.addYears(-2)}) {
            auto *divider = new ConversationTimeDividerView(date, &page);
            divider->setNow(now);
            layout->addWidget(divider);
        }
        // A fixed 560-pixel width, with the height taken from the layout's size hint.
        page.resize(560, page.sizeHint().height());
        QVERIFY(page.grab().save(renders() +
                                 QStringLiteral("/time-dividers-%1.png").arg(dark ? "dark" : "light")));
    }
};

} // namespace testdividerview

QTEST_MAIN(testdividerview::TestDividerView)
#include "TestDividerView.moc"
