#pragma once

#include "compose/core/RunningSend.h"
#include "model/Conversation.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/PermissionMode.h"

#include <QString>
#include <optional>

struct ReadingRound;

// The decisions of the conversation screen's two bars, without widgets: what
// the bottom bar holds, the composer's placeholder and inputs, and the
// reading toolbar's rounds menu and text-size steps.
namespace bottombar {

enum class Content
{
    reopen,        // an archived desktop conversation that can be continued
    archiveNotice, // archived or recently deleted
    composer,
    desktopNotice // a desktop conversation without a live inline editor session
};

Content content(bool archived, const Conversation &session, bool desktopConversation, bool liveDesktop);
// The notice line's symbol and text (empty for the composer and the reopen row).
QString noticeSymbol(Content content);
QString noticeText(Content content, const Conversation &session);

struct PlaceholderInputs
{
    bool disconnected = false;
    std::optional<Job> latestJob;
    bool sendsIntoRun = false;
    RunningSend runningSend = RunningSend::wait;
    std::optional<EditorSession> editor;
    PermissionMode permissionMode = PermissionMode::ask;
    QString agentName; // the short engine or agent name
};

// The first rule that applies: syncing, an approval to answer, where a
// message goes during a round, the editor's state, the plan mode's hint.
QString placeholder(const PlaceholderInputs &inputs);

// The composer's round flags: an editor session runs its own rounds, so
// nothing of the host's job shows as running beside it.
bool running(const std::optional<EditorSession> &editor, const std::optional<Job> &latestJob);
bool stopping(const std::optional<QString> &stoppingJobID, const std::optional<Job> &latestJob);
bool steerable(const std::optional<Job> &latestJob);
// The engine block is asked of the workspace only without an editor session
// and for a conversation of this application.
bool asksBlock(const std::optional<EditorSession> &editor, bool desktopConversation);

// The rounds menu: "<number>. <first 70 characters of the title>".
QString roundItemTitle(int number, const QString &title);
QString roundsAccessibilityLabel(int count);

// The reading scale after "放大文字" and "缩小文字"; `stored` is the stored
// factor, none when nothing is stored.
double largerScale(std::optional<double> stored);
double smallerScale(std::optional<double> stored);
inline constexpr double defaultScale = 1.0;

} // namespace bottombar
