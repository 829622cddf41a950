/*
 * Runs parses on the global thread pool one at a time, keeping at most one newer request waiting
 * and handing results back on the main thread. request remembers the last text it accepted and
 * either launches it or parks it as pending; launch gives the run its own stop flag and the
 * current generation; finished, queued back to the main thread, drops runs of an older generation,
 * calls the handler, then launches whatever waits with that same handler.
 */
#include "transcript/core/MarkdownParseCoordinator.h"

#include "transcript/core/IncrementalMarkdownCache.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

MarkdownParseCoordinator::MarkdownParseCoordinator(QObject *parent) : QObject(parent) {}

MarkdownParseCoordinator::~MarkdownParseCoordinator()
{
    // Asks a running parse to stop early; its queued result then finds the QPointer empty and is
    // dropped.
    if (m_activeCancel)
        m_activeCancel->store(true);
}

void MarkdownParseCoordinator::request(const QString &source, bool streaming, ResultHandler onResult)
{
    if (m_lastSubmitted && *m_lastSubmitted == source)
        return;
    m_lastSubmitted = source;
    if (m_inFlight) {
        m_pending = Pending{source, streaming};
        return;
    }
    // Anything still waiting is older than this request.
    m_pending.reset();
    launch(source, streaming, std::move(onResult));
}

void MarkdownParseCoordinator::cancel()
{
    if (m_activeCancel)
        m_activeCancel->store(true);
    m_activeCancel.reset();
    m_inFlight = false;
    m_pending.reset();
    // A result of the run let go carries the old generation, so finished() ignores it.
    ++m_generation;
}

void MarkdownParseCoordinator::launch(const QString &source, bool streaming, ResultHandler onResult)
{
    m_inFlight = true;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_activeCancel = cancelled;
    const quint64 generation = m_generation;
    QPointer<MarkdownParseCoordinator> self(this);
    QThreadPool::globalInstance()->start(
        [self, generation, source, streaming, cancelled, onResult = std::move(onResult)]() mutable {
            TranscriptMarkdownPtr document =
                IncrementalMarkdownCache::parse(source, streaming, cancelled.get());
            // Only a finished text parsed to its end is stored in the document cache for later
            // lookups by its text.
            if (!streaming && !cancelled->load())
                TranscriptMarkdown::store(document, source);
            // The result is posted to the application object, so it runs on the main thread even
            // if this coordinator is gone, in which case the QPointer check drops it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, source, document, onResult = std::move(onResult)] {
                    if (self)
                        self->finished(generation, source, document, onResult);
                },
                Qt::QueuedConnection);
        },
        QThread::HighPriority);
}

void MarkdownParseCoordinator::finished(quint64 generation, const QString &source,
                                        const TranscriptMarkdownPtr &document, const ResultHandler &onResult)
{
    // A run that cancel() let go may have been cut short: showing it could
    // put part of a text on screen as if it were all of it, and clearing the
    // in-flight state would let a newer run overlap.
    if (generation != m_generation)
        return;
    m_inFlight = false;
    m_activeCancel.reset();
    QPointer<MarkdownParseCoordinator> guard(this);
    if (onResult)
        onResult(source, document);
    // The handler may have destroyed this coordinator.
    if (!guard)
        return;
    // If the handler started a run through request(), that run is in flight, and anything waiting
    // now is left for its own finish.
    if (m_pending && !m_inFlight) {
        Pending next = std::move(*m_pending);
        m_pending.reset();
        // The waiting request kept no handler, so the one that served this run serves it too.
        launch(next.source, next.streaming, onResult);
    }
}
