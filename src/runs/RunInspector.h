#pragma once

#include "model/Conversation.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/ReadingResource.h"
#include "model/SavedHost.h"
#include "model/Transcript.h"
#include "runs/core/Inspection.h"
#include "runs/core/RunProgress.h"
#include "ui-kit/Look.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QVBoxLayout;
class RelayTransport;
class QToolButton;

// One produced file or reply link of the inspector: clicking previews it;
// its menu opens or reveals the file (a downloaded copy for another
// computer's host), copies its path, or opens a web page in the browser.
class OutputRow final : public KitWidget
{
    Q_OBJECT
public:
    enum class Action
    {
        open,
        reveal
    };
    // A relayed host's file is fetched through `relay`.
    OutputRow(ReadingResource target, QString title, SavedHost host, std::shared_ptr<RelayTransport> relay,
              Conversation session, std::function<void()> preview, QWidget *parent = nullptr);
    // The menu's items, in order, by title.
    QStringList actionTitles() const;
    void setTitle(QString title);
    void run(Action action);
    const std::optional<QString> &failure() const { return m_failure; }
    bool pending() const { return m_pending.has_value(); }

signals:
    void actionFinished();

protected:
    void refresh() override;

private:
    ReadingResource m_target;
    QString m_title;
    SavedHost m_host;
    std::shared_ptr<RelayTransport> m_relay;
    Conversation m_session;
    std::function<void()> m_preview;
    std::optional<Action> m_pending;
    std::optional<QString> m_failure;
    quint64 m_generation = 0;
    QVBoxLayout *m_layout;
};

// The read-only side panel of one conversation and its latest run: the
// run's status and ten collapsible panes.
class RunInspector final : public KitWidget
{
    Q_OBJECT
public:
    // `memo` keeps the summaries between redraws and between inspectors (the
    // application keeps one for every inspector it shows). Produced files
    // of a relayed host are fetched through `relay`.
    RunInspector(InspectionMemo &memo, Conversation session, SavedHost host,
                 std::shared_ptr<RelayTransport> relay, std::optional<Transcript> transcript,
                 std::optional<EditorSession> editor, std::optional<Job> job,
                 std::optional<RunProgress> progress, std::function<void(const QString &)> onQuote,
                 QWidget *parent = nullptr);

    // The owner's values changed: the panel redraws with them once the event
    // loop turns (several changes in a row make one redraw). Open panes, the
    // preview, the link index and the produced-file rows still shown, with
    // the action under way in each, are kept.
    void setInputs(Conversation session, SavedHost host, std::optional<Transcript> transcript,
                   std::optional<EditorSession> editor, std::optional<Job> job,
                   std::optional<RunProgress> progress);

    void setExpanded(const QString &pane, bool open);
    bool isExpanded(const QString &pane) const { return m_expanded.contains(pane); }
    const QList<ReplyLink> &replyLinks() const;
    // The resource the preview shows, while it is up.
    const std::optional<ReadingResource> &resource() const { return m_resource; }

signals:
    // A row asks to preview its target; the preview screen belongs to the
    // owner of the panel.
    void previewRequested(const ReadingResource &target);
    void linksGathered();

protected:
    void refresh() override;

private:
    void gatherLinks();
    QWidget *pane(const QString &id, const QString &title, const QString &symbol, std::optional<qint64> count,
                  const std::function<void(QVBoxLayout *)> &content);
    void paneRows(const QString &id, QVBoxLayout *rows);
    QWidget *outputRow(const QString &pane, const ReadingResource &target, const QString &title,
                       QWidget *parent);

    InspectionMemo &m_memo;
    Conversation m_session;
    SavedHost m_host;
    std::shared_ptr<RelayTransport> m_relay;
    std::optional<Transcript> m_transcript;
    std::optional<EditorSession> m_editor;
    std::optional<Job> m_job;
    std::optional<RunProgress> m_progress;
    std::function<void(const QString &)> m_onQuote;
    QSet<QString> m_expanded;
    std::optional<ReadingResource> m_resource;
    QString m_linkScope;
    QList<ReplyLink> m_links;
    QString m_linkKey;
    quint64 m_linkGeneration = 0;
    InspectionMemo::Value m_summary;
    bool m_redrawQueued = false;
    // Widgets with a state of their own that a redraw places again where the
    // same thing is shown: the produced-file rows (by pane, identity and
    // occurrence), so an open or reveal under way goes on, and the counts,
    // so a count that moves shows its change. Those no longer shown go with
    // the redraw.
    QWidget *reuse(const QString &key, QWidget *parent);
    QHash<QString, QPointer<QWidget>> m_kept;
    QHash<QString, QPointer<QWidget>> m_spare;
    QHash<QString, int> m_rowOccurrences;
    QVBoxLayout *m_content;
};
