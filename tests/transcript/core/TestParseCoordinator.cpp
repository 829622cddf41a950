/*
 * Tests MarkdownParseCoordinator, which parses texts on QThreadPool and hands each document to a
 * callback once the main thread processes events. While a parse is in flight, only the newest
 * further request waits, and a repeat of the last text is ignored. cancel() drops what waits and
 * anything the parse it let go delivers. Only non-streaming results enter the document cache, and
 * a destroyed coordinator calls nothing. cleanup() waits for the pool and runs pending events so
 * no late callback reaches the next test.
 */
#include "transcript/core/IncrementalMarkdownCache.h"
#include "transcript/core/MarkdownParseCoordinator.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <QTest>
#include <QThreadPool>
#include <optional>

namespace testparsecoordinator {

namespace {
// A text long enough that its parse is still running when the next requests
// arrive on the main thread.
QString longText(const QString &tag)
{
    QString text;
    // Four hundred paragraphs, each starting "Paragraph i of tag", so section(u' ', 3, 3), the
    // fourth space-separated word, recovers the tag.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Paragraph %1 of %2 with *some* `code`.\n\n").arg(i).arg(tag);
    return text;
}
} // namespace

class TestParseCoordinator final : public QObject
{
    Q_OBJECT
    // Each test parses cold and leaves the process's caches as they were.
    std::optional<TranscriptMarkdown::CacheScope> m_documents;
    std::optional<IncrementalMarkdownCache::Scope> m_chunks;

private slots:
    void init()
    {
        m_documents.emplace();
        m_chunks.emplace();
    }
    void cleanup()
    {
        // No parse of one test may outlive it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    void deliversTheFirstAndTheNewestRequest()
    {
        MarkdownParseCoordinator coordinator;
        QStringList delivered;
        const auto record = [&](const QString &source, const TranscriptMarkdownPtr &document) {
            QVERIFY(document);
            // The delivered document must match a fresh parse of the same source.
            QCOMPARE(document->sourceHash(), TranscriptMarkdown(source).sourceHash());
            delivered.append(source.section(u' ', 3, 3));
        };
        // A starts at once; B then waits and C replaces it, so A and C are delivered and B never
        // is.
        coordinator.request(longText("A"), true, record);
        QVERIFY(coordinator.inFlight());
        coordinator.request(longText("B"), true, record);
        coordinator.request(longText("C"), true, record);
        QVERIFY(coordinator.hasPending());
        // QTRY_COMPARE spins the event loop until the condition holds or it times out.
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(delivered, (QStringList{"A", "C"}));
        QVERIFY(!coordinator.inFlight());
        QVERIFY(!coordinator.hasPending());
    }

    void ignoresTheSameTextAgain()
    {
        MarkdownParseCoordinator coordinator;
        int calls = 0;
        const auto count = [&](const QString &, const TranscriptMarkdownPtr &) { ++calls; };
        const QString text = longText("same");
        coordinator.request(text, false, count);
        // The same text while it runs queues nothing, even with a different streaming flag.
        coordinator.request(text, true, count); // while running
        QVERIFY(!coordinator.hasPending());
        QTRY_COMPARE(calls, 1);
        coordinator.request(text, false, count); // while idle
        QVERIFY(!coordinator.inFlight());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
    }

    // A parse that cancel() let go may end cut short. Its result must neither
    // reach the view nor end the in-flight state of the run that followed.
    void dropsWhatACancelledParseDelivers()
    {
        MarkdownParseCoordinator coordinator;
        QStringList delivered;
        const auto record = [&](const QString &source, const TranscriptMarkdownPtr &) {
            delivered.append(source.section(u' ', 3, 3));
        };
        coordinator.request(longText("X"), false, record);
        // inFlight() is false at once, although X's task may still be running on the pool.
        coordinator.cancel();
        QVERIFY(!coordinator.inFlight());
        coordinator.request(longText("Y"), false, record);
        QVERIFY(coordinator.inFlight());
        coordinator.request(longText("Z"), false, record);
        QTRY_COMPARE(delivered.size(), 2);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(delivered, (QStringList{"Y", "Z"}));
        // X may or may not be cached, but a cached X must be complete with all 400 blocks.
        QVERIFY(!TranscriptMarkdown::cached(longText("X")) ||
                TranscriptMarkdown::cached(longText("X"))->blocks().size() == 400);
    }

    void cancelForgetsWhatWaitsButNotTheLastText()
    {
        MarkdownParseCoordinator coordinator;
        int calls = 0;
        const auto count = [&](const QString &, const TranscriptMarkdownPtr &) { ++calls; };
        coordinator.request(longText("1"), true, count);
        coordinator.request(longText("2"), true, count);
        coordinator.cancel();
        QVERIFY(!coordinator.hasPending());
        // After cancel(), "2" still counts as the last accepted text and starts nothing, and "1"
        // was cancelled, so no callback runs.
        coordinator.request(longText("2"), true, count); // the last accepted text
        QVERIFY(!coordinator.inFlight());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }

    void onlyFinishedTextsEnterTheDocumentCache_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("finished") << false;
        QTest::newRow("streaming") << true;
    }
    void onlyFinishedTextsEnterTheDocumentCache()
    {
        QFETCH(bool, streaming);
        MarkdownParseCoordinator coordinator;
        bool done = false;
        const QString text = longText("cache");
        coordinator.request(text, streaming,
                            [&](const QString &, const TranscriptMarkdownPtr &) { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(bool(TranscriptMarkdown::cached(text)), !streaming);
        if (!streaming)
            QCOMPARE(TranscriptMarkdown::document(text, false).get(), TranscriptMarkdown::cached(text).get());
    }

    void aDestroyedCoordinatorGetsNoCallback()
    {
        int calls = 0;
        {
            // Destroyed while its parse is still running.
            MarkdownParseCoordinator coordinator;
            coordinator.request(longText("gone"), false,
                                [&](const QString &, const TranscriptMarkdownPtr &) { ++calls; });
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }
};

} // namespace testparsecoordinator

QTEST_GUILESS_MAIN(testparsecoordinator::TestParseCoordinator)
#include "TestParseCoordinator.moc"
