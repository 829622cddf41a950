#pragma once

#include "compose/core/QueueTrayState.h"
#include "model/Conversation.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/QueuedMessage.h"
#include "model/Transcript.h"
#include "model/FocusInboxItem.h"
#include "outbox/OutboxSender.h"
#include "runs/core/RunProgress.h"

#include <QList>
#include <QString>
#include <optional>

// The decisions of the conversation's tail cards, its host queue, its
// options menu and its reader links, without widgets or host calls.

namespace conversationcards {
// The checklist shows when the plan is current, unless it is suppressed for
// the newest round.
bool showsChecklist(bool planCurrent, const std::optional<QString> &suppressedForRound,
                    const std::optional<QString> &lastRoundID);
// The round's outcome could not be confirmed after a restart and nobody
// has acknowledged it.
bool asksAcknowledgement(const std::optional<Job> &latestJob);
// Whether the card stack shows anything; agrees with the stack itself.
bool hasTailCards(bool pendingHere, bool showsChecklist, const std::optional<Job> &latestJob,
                  const std::optional<EditorSession> &editor);
// The index of the approval card that owns the keyboard shortcuts: the
// first pending one; none when none is pending.
std::optional<qsizetype> shortcutOwner(const QList<JobApproval> &approvals);
// The key an approval card keeps its answer draft under.
QString draftScope(const QString &localScope, const Job &job);
// "思考中…" progress for a message the host took whose round has not shown
// up; none once the latest job ended after the message was written.
std::optional<RunProgress> startingProgress(const QList<OutboxSender::Item> &pendingHere,
                                            const std::optional<Job> &latestJob);
// A withdrawn message back into the composer: before the current draft (a
// line feed between), its quote only when none is set.
struct Composer
{
    QString draft;
    std::optional<QString> quote;
};
Composer withdrawnIntoComposer(const Composer &current, const QString &text,
                               const std::optional<QString> &quote);
// The feature an answered approval counts under.
QString answerFeature(const JobApproval &approval, const QString &decision);
} // namespace conversationcards

namespace conversationqueue {
// Whether the host offers send-now for the conversation's engine.
bool canSendNow(bool archived, const std::optional<HostInfo> &info, const QString &engine);
// The tray's state, none for an empty queue.
std::optional<QueueTrayState> trayState(const QList<QueuedMessage> &queued,
                                        const std::optional<Job> &latestJob, bool canSendNow, bool busy,
                                        const std::optional<QString> &sendingID);
// Send-now must first ask to stop a running round that takes no interjection.
bool needsStopConfirmation(const std::optional<Job> &latestJob);
} // namespace conversationqueue

namespace conversationmenu {
// One entry of the options menu, in menu order. `kind` says how it is drawn.
struct Item
{
    enum class Kind
    {
        button,
        toggle,
        submenu,
        link,
        share,
        divider
    };
    Kind kind = Kind::button;
    QString id; // the accessibility identifier, or a stable name where none is given
    QString text;
    QString symbol;
    bool checked = false;
    bool operator==(const Item &) const = default;
};

struct MenuInput
{
    bool archived = false;
    bool deleted = false; // recoverUntil is set
    bool hasFocusInbox = false;
    bool hasHandoffTargets = false;
    bool chainMode = false;
    std::optional<QString> cwd;
    bool canManageSessions = false; // the owner gave a batch-management action
    bool following = false;
    std::optional<QUrl> controlURL;
    bool hasTranscript = false;
    // Focus actions.
    std::optional<FocusInboxItem> focusItem;
    bool canResolveHere = false;
};
QList<Item> items(const MenuInput &input);
bool isResolvedBucket(const FocusInboxItem &item);
bool canResolveHere(const std::optional<FocusInboxItem> &focusItem, const std::optional<Job> &latestJob);
} // namespace conversationmenu

namespace readerlinks {
enum class Opening
{
    system,  // mailto and tel: the system opens them
    preview, // a web page or a file: the resource preview
    ignored  // any other scheme
};
Opening opening(const QString &link);

// Whether a path a transcript names may be read from this computer's disk:
// only when the host is this computer, the conversation has a working
// folder, and the path, resolved with every link followed, lies inside it.
// Returns the resolved path.
std::optional<QString> localPath(bool usesLocalFiles, const std::optional<QString> &cwd, const QString &path);

// The conversation as shared plain text: per turn a speaker line ("我" for
// the user, the agent's name for the assistant, "系统" for anything else)
// and the turn's text, turns apart by a blank line.
QString sharedText(const QList<Transcript::Turn> &turns, const QString &agent);
} // namespace readerlinks
