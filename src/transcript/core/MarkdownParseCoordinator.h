#pragma once

#include "transcript/core/TranscriptMarkdown.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Parses the long texts of one prose view off the main thread: one parse at
// a time, and while it runs only the newest request waits, so a reply that
// streams faster than it parses is parsed at the pace the machine allows and
// always ends with its latest text. Used on the main thread only.
class MarkdownParseCoordinator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownParseCoordinator)
public:
    using ResultHandler = std::function<void(const QString &source, const TranscriptMarkdownPtr &document)>;

    explicit MarkdownParseCoordinator(QObject *parent = nullptr);
    ~MarkdownParseCoordinator() override;

    // Asks for a parse of `source`; `onResult` runs on the main thread with
    // the text and its document. A text equal to the last accepted one is
    // ignored (whatever its streaming flag). While a parse runs, the request
    // waits in place of any earlier waiting one, and its handler is not kept:
    // the running parse's handler receives it.
    void request(const QString &source, bool streaming, ResultHandler onResult);
    // Stops scheduling: the running parse is told to stop and its result,
    // should it still arrive, is dropped; nothing waits any more. The last
    // accepted text stays remembered.
    void cancel();

    bool inFlight() const { return m_inFlight; }
    bool hasPending() const { return m_pending.has_value(); }

private:
    struct Pending
    {
        QString source;
        bool streaming = false;
    };
    void launch(const QString &source, bool streaming, ResultHandler onResult);
    void finished(quint64 generation, const QString &source, const TranscriptMarkdownPtr &document,
                  const ResultHandler &onResult);

    bool m_inFlight = false;
    std::optional<Pending> m_pending;
    std::optional<QString> m_lastSubmitted;
    std::shared_ptr<std::atomic_bool> m_activeCancel;
    // Tells a current run from one that cancel() let go.
    quint64 m_generation = 0;
};
