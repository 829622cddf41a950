/*
 * Tests RequestMetrics and DiagnosticBreadcrumbs, two process-wide recorders of request outcomes
 * and timings. init clears both before every test, since their state is shared by all slots. The
 * tests cover how an HTTP status maps to a failure class, and the caps on failure counts and
 * series length. They also cover how timings with legs are split into series, and how the
 * breadcrumb ring keeps its newest entries in order, including under concurrent calls.
 */
#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "diagnostics/RequestMetrics.h"

#include <QTest>
#include <thread>
#include <vector>

namespace testdiagnostics {

class TestDiagnostics : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        RequestMetrics::reset();
        DiagnosticBreadcrumbs::shared().clear();
    }

    void failureClasses_data()
    {
        QTest::addColumn<int>("status"); // -1: none
        QTest::addColumn<QString>("cls");
        // A missing status and a status of 0 both count as transport failures.
        QTest::newRow("none") << -1 << "transport";
        QTest::newRow("zero") << 0 << "transport";
        QTest::newRow("401") << 401 << "authentication";
        QTest::newRow("403") << 403 << "authentication";
        // Classes follow the status: 401 and 403 are authentication, 409 is conflict, 429 is
        // throttling, and 500 through 599 is service. Anything else is request, including 404, a
        // redirect such as 302, and 600 just past the service range.
        QTest::newRow("409") << 409 << "conflict";
        QTest::newRow("429") << 429 << "throttling";
        QTest::newRow("500") << 500 << "service";
        QTest::newRow("599") << 599 << "service";
        QTest::newRow("404") << 404 << "request";
        QTest::newRow("302") << 302 << "request";
        QTest::newRow("600") << 600 << "request";
    }
    void failureClasses()
    {
        QFETCH(int, status);
        QFETCH(QString, cls);
        const std::optional<int> s = status < 0 ? std::nullopt : std::optional<int>(status);
        QCOMPARE(RequestMetrics::failureClass(s), cls);
        // One failure both adds one to its class counter and leaves exactly one http breadcrumb,
        // named failed_ followed by the class.
        RequestMetrics::failed(s);
        QCOMPARE(RequestMetrics::snapshot().failures.value(cls), 1);
        const auto crumbs = DiagnosticBreadcrumbs::shared().snapshot();
        QCOMPARE(crumbs.size(), 1);
        QCOMPARE(crumbs.first().category, QStringLiteral("http"));
        QCOMPARE(crumbs.first().event, QStringLiteral("failed_") + cls);
    }

    void failureCountStopsAtCap()
    {
        // Recording 50 more failures than the cap still leaves the count at failureCap, so the
        // counter saturates instead of growing.
        for (int i = 0; i < RequestMetrics::failureCap + 50; ++i)
            RequestMetrics::failed(503);
        QCOMPARE(RequestMetrics::snapshot().failures.value(QStringLiteral("service")), RequestMetrics::failureCap);
    }

    void seriesKeepsLatestHundred()
    {
        for (int i = 0; i < 150; ++i)
            RequestMetrics::record(QStringLiteral("jobs"), i / 1000.0);
        const auto series = RequestMetrics::snapshot().series.value(QStringLiteral("jobs"));
        QCOMPARE(series.size(), 100);
        QCOMPARE(series.first(), 50);
        QCOMPARE(series.last(), 149);
    }

    void categoriesAndLegs()
    {
        // union-focus is not a family of its own, so its 0.2 s lands in the other series as 200.
        RequestMetrics::record(QStringLiteral("union-focus"), 0.2);
        RequestMetrics::record(QStringLiteral("bootstrap"), 0.100, 30.0, 20.0);
        // jobs.poll, given a single extra value, gets no network series, unlike bootstrap, which
        // is given two.
        RequestMetrics::record(QStringLiteral("jobs.poll"), 0.5, 400.0);
        const auto snap = RequestMetrics::snapshot();
        QCOMPARE(snap.series.value(QStringLiteral("other")), QList<qint64>{200});
        QCOMPARE(snap.series.value(QStringLiteral("bootstrap")), QList<qint64>{100});
        QCOMPARE(snap.series.value(QStringLiteral("bootstrap.network")), QList<qint64>{70});
        QCOMPARE(snap.series.value(QStringLiteral("leg.relayToMac")), QList<qint64>{50});
        QCOMPARE(snap.series.value(QStringLiteral("leg.phoneToRelay")), QList<qint64>{20});
        QVERIFY(!snap.series.contains(QStringLiteral("jobs.poll.network")));
        // Only the polled families leave a breadcrumb.
        const auto crumbs = DiagnosticBreadcrumbs::shared().snapshot();
        QCOMPARE(crumbs.size(), 1);
        QCOMPARE(crumbs.first().event, QStringLiteral("poll_bootstrap"));
    }

    void breadcrumbRingIsBoundedAndOrdered()
    {
        auto &crumbs = DiagnosticBreadcrumbs::shared();
        // capacity + 10 records push out the first ten, so the oldest entry kept is e10 and the
        // newest is e(capacity + 9).
        for (int i = 0; i < DiagnosticBreadcrumbs::capacity + 10; ++i)
            crumbs.record(QStringLiteral("test"), QStringLiteral("e%1").arg(i));
        const auto list = crumbs.snapshot();
        QCOMPARE(list.size(), DiagnosticBreadcrumbs::capacity);
        QCOMPARE(list.first().event, QStringLiteral("e10"));
        QCOMPARE(list.last().event, QStringLiteral("e%1").arg(DiagnosticBreadcrumbs::capacity + 9));
        // sanitize turns spaces, slashes, question marks and equals signs into underscores.
        QCOMPARE(DiagnosticBreadcrumbs::sanitize(QStringLiteral("a b/c?token=1")), QStringLiteral("a_b_c_token_1"));
    }

    void safeFromManyThreads()
    {
        std::vector<std::thread> threads;
        // Eight threads times 500 failures give 4000 conflicts, so the assertion also needs
        // failureCap to be at least 4000. Their 4000 timing samples still leave a series of 100.
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < 500; ++i) {
                    RequestMetrics::failed(409);
                    RequestMetrics::record(QStringLiteral("sessions"), 0.01);
                }
            });
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(RequestMetrics::snapshot().failures.value(QStringLiteral("conflict")), 4000);
        QCOMPARE(RequestMetrics::snapshot().series.value(QStringLiteral("sessions")).size(), 100);
    }
};

} // namespace testdiagnostics

QTEST_GUILESS_MAIN(testdiagnostics::TestDiagnostics)
#include "TestDiagnostics.moc"
