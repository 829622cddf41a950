#pragma once

#include "handoff/core/HandoffRecords.h"
#include "model/Account.h"
#include "model/Conversation.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

// A project of the library as the import sheet reads it.
struct LibraryProject
{
    QString location; // the folder (absolute) or the key of a pseudo project
    QString name;     // the last folder name
    bool hasConversations = false;
};

// The decisions of the handoff, export and import sheets, without widgets.

// One line of a candidate row, below the account's name.
struct CandidateStatus
{
    std::optional<QString> problem; // the last failure towards it, in place of the badge
    std::optional<QString> badge;   // the localised recommendation
    bool badgeEmphasised = false;   // a recommended account's badge stands out
    QStringList usage;              // "5h: 12%", "7d: 3%"
};

namespace candidaterow {
CandidateStatus status(const HandoffCandidateAccount &candidate, const std::optional<QString> &problem);
// The engine's product name beside the label, unless the label is exactly it.
std::optional<QString> engineChip(const HandoffCandidateAccount &candidate);
} // namespace candidaterow

namespace handoffsheet {
// A candidate made from an account of the workspace before the host has
// answered: not signed in -100, the conversation's own account 75, any other
// signed-in account 90 and recommended.
HandoffCandidateAccount seededCandidate(const Account &account, const QString &sourceAccountId);
QList<HandoffCandidateAccount> seededCandidates(const QList<Account> &accounts, const QString &sourceAccountId);
// The first signed-in candidate that is not the source, else the first
// signed-in one, else the first, else none.
QString defaultSelection(const QList<HandoffCandidateAccount> &candidates, const QString &sourceAccountId);
// After the host prepared the handoff, when nothing is selected yet: its
// target, else its first recommended candidate, else its first signed-in
// one, else none.
QString preparedSelection(const HandoffPrepareResponse &reply);
// The brief built locally until the host's arrives.
QString localBrief(const Conversation &session);
// What the preview shows of the brief: 360 characters, 3200 expanded.
QString preview(const QString &brief, bool expanded);
// The one-step handoff while the brief is still the local one (untouched),
// else a submit with the brief as it stands.
bool sendsSeamless(const QString &brief, const QString &placeholder);
// The body of the handoff request, as the host takes it.
struct BodyInput
{
    Conversation session;
    QString targetAccountId;
    QString brief;
    QString placeholder;
    QString nextInstruction; // as typed
    std::optional<QString> sourceCwd;
    std::optional<QString> prepId;
    std::optional<QString> upToTurnId;
    QString permissionMode;
    QString requestId;
};
QJsonObject body(const BodyInput &input);
} // namespace handoffsheet

namespace exportsheet {
enum class Format
{
    handoff,
    bundle,
    transcript
};
inline constexpr Format allFormats[] = {Format::handoff, Format::bundle, Format::transcript};
QString rawValue(Format format);
std::optional<Format> fromRawValue(const QString &raw);
QString label(Format format);
// The file name a saved copy is proposed under.
QString fileName(Format format);
// What the preview shows, copies and saves: empty before the reply.
QString content(const std::optional<HandoffExportBundleResponse> &bundle, Format format);
// The signed-in accounts that are not demonstrations, in order.
QList<Account> signedInAccounts(const QList<Account> &accounts);
// The first of them that is not the conversation's own, else the first.
QString defaultTarget(const QList<Account> &signedIn, const QString &sessionAccountId);
// How a target chip names its account.
QString chipTitle(const Account &account);
// Every chip carries its source tag once an API service is among them.
bool chipsShowTag(const QList<Account> &signedIn);
// The engine of the chosen target, "CLI" when none is.
QString targetEngineName(const QList<Account> &signedIn, const QString &targetAccountId);
} // namespace exportsheet

// The source chosen in the import sheet: a conversation or an empty
// project, equal only when every member of the record is.
using HandoffItemSelection = std::variant<HandoffSourceSession, HandoffEmptyProject>;

namespace importsheet {
inline constexpr qsizetype sessionRowLimit = 50;
QString accountIdOf(const HandoffItemSelection &item);
QString titleOf(const HandoffItemSelection &item);
QString engineOf(const HandoffItemSelection &item);
std::optional<QString> cwdOf(const HandoffItemSelection &item);

QList<HandoffSourceSession> filterSessions(const QList<HandoffSourceSession> &sessions,
                                                const QString &search);
QList<HandoffEmptyProject> filterEmptyProjects(const QList<HandoffEmptyProject> &projects,
                                                    const QString &search);

// The workspace's own lists, offered before the host's arrive.
QList<HandoffSourceSession> localSessions(const QList<Conversation> &sessions,
                                               const QList<Account> &accounts,
                                               const std::optional<Account> &current);
QList<HandoffEmptyProject> localEmptyProjects(const QList<LibraryProject> &projects,
                                                   const QList<Account> &accounts,
                                                   const std::optional<Account> &current);
// Signed in: 80 and recommended unless current; not signed in: 0.
QList<HandoffCandidateAccount> localCandidates(const QList<Account> &accounts,
                                             const std::optional<Account> &current);

// The target kept or chosen when `sourceAccountId`'s item becomes the
// source.
QString targetFor(const QList<HandoffCandidateAccount> &candidates, const QString &currentTarget,
                  const QString &sourceAccountId);

// The chosen conversation after the host's list arrived: the record with the
// same id and account, else none (the local record stays). A title is no
// identity: many conversations are called "新对话".
std::optional<HandoffSourceSession> refreshedSelection(const QList<HandoffSourceSession> &kept,
                                                            const HandoffSourceSession &chosen);
} // namespace importsheet
