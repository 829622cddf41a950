#pragma once

#include "model/Conversation.h"
#include "model/LibrarySettings.h"
#include "model/SavedHost.h"
#include "model/SessionMark.h"
#include "library/core/BatchSessionResult.h"
#include "library/core/LibraryChoice.h"
#include "workspace/ProjectGroup.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class LibraryState;
class Workspace;

// The current account's library: its conversations by project, the pins,
// marks and order the person gave them, the sub-task members shown under
// their parents, and what changes it (pins, marks, positions, organising one
// conversation or a batch, adding a project). The application owns one,
// on its workspace, which it reaches the hosts through.
//
// The settings themselves (and whether the host takes marks and order, and
// the project added last) stay in the workspace's LibraryState: the sync
// writes them as it decodes the index, and a conversation handed off writes
// the project it opened in. This service reads them there and writes them
// after each confirmed change; views observe `state()` for them. Main thread
// only.
class ConversationLibrary final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationLibrary)
public:
    explicit ConversationLibrary(Workspace &workspace, QObject *parent = nullptr);
    ~ConversationLibrary() override;

    Workspace &workspace() const { return m_workspace; }

    // What the sync keeps of the library, and its change signals.
    const LibraryState &state() const;
    const LibrarySettings &settings() const;
    bool valuesSupported() const;
    const std::optional<QString> &recentlyAddedProject() const;
    // The pins being saved right now, "<kind>:<key>".
    const QSet<QString> &savingPins() const;
    bool isSavingPin(PinKind kind, const QString &key) const;

    // The projects of the current account, kept until the catalogue changes.
    QList<ProjectGroup> projects();
    QHash<QString, QString> projectDirectoryHints();

    // Sub-task members.
    static QList<Conversation> members(const QString &parentID, const QList<Conversation> &list);
    // How many members each parent has in `list`, as `members` counts them,
    // in one pass: a long list asks it for every row.
    static QHash<QString, int> memberCounts(const QList<Conversation> &list);
    static bool isMember(const Conversation &conversation, const QList<Conversation> &list);
    // The list with the members of expanded parents under them.
    QList<Conversation> nested(const QList<Conversation> &list) const;
    // The same with the parents `expandedParents` expanded; any thread may
    // ask it.
    static QList<Conversation> nested(const QList<Conversation> &list, const QSet<QString> &expandedParents);
    const QSet<QString> &expandedParents() const { return m_expandedParents; }
    void toggleMembers(const QString &parentID);

    // Writes. Each refuses (throws) when `host` is no longer the selected
    // one; a write kept by the preference backup is shown at once and pushed
    // by the next sync.
    QCoro::Task<> setPinned(bool pinned, PinKind kind, QString key, SavedHost host);
    QCoro::Task<> setMark(std::optional<SessionMark> mark, QString key, SavedHost host);
    QCoro::Task<> setPosition(std::optional<double> position, QString key, SavedHost host);
    // One conversation or project archived, restored, deleted, renamed...;
    // an authoritative sync follows.
    QCoro::Task<> organize(LibraryChoice choice, std::optional<QString> title, SavedHost host);
    // Archives or deletes `sessions` one after another; `progress` hears how
    // many are done. A cancelled batch lets the request in flight finish.
    QCoro::Task<BatchSessionResult> organizeBatch(QList<Conversation> sessions, LibraryChoice::Action action,
                                                  SavedHost host, QString accountID,
                                                  std::function<void(int)> progress,
                                                  std::shared_ptr<CancelToken> cancel = {});
    // Adds `directory` (or a new folder in it) as a project of the host's
    // account, selecting that host when it is not; gives the project's path.
    QCoro::Task<QString> addProject(SavedHost host, QString directory, std::optional<QString> newFolder);

signals:
    void expandedParentsChanged();

private:
    void requireContext(const SavedHost &host, const QString &refusal) const;
    QCoro::Task<> writeLibraryValue(LibraryCollection collection, QString key, std::optional<QString> value,
                                    SavedHost host, QJsonObject body);
    void libraryFromBackup(const QString &profile);
    // Records a library change in the preference backup when it keeps a
    // profile for the host: shown at once, pushed by the next pass.
    bool libraryInBackup(LibraryCollection collection, const QString &key, bool present,
                         const std::optional<QString> &value, const SavedHost &host);
    // The current account's id for a library write, or the refusal.
    QString libraryAccount() const;
    void rememberRevisions(const std::optional<QList<LibraryRevision>> &revisions, const SavedHost &host);
    // Sends a library write and keeps the revisions of its answer; none when
    // the library went away or the workspace moved to another host meanwhile.
    QCoro::Task<std::optional<PinResult>> sendLibraryWrite(SavedHost host, QJsonObject body);

    Workspace &m_workspace;
    LibraryState &m_state;
    struct ProjectsCache
    {
        int version = 0;
        QList<ProjectGroup> projects;
        QHash<QString, QString> hints;
    };
    std::optional<ProjectsCache> m_projectsCache;
    QSet<QString> m_expandedParents;
};
