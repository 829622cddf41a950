#pragma once

#include "outbox/OutboxEntry.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class HostClient;
class JsonReader;

// A first message of a new conversation that the host took, whose session
// it has not named yet. It is written before the staged record goes with
// the acceptance, so a run that ends at any moment leaves the next one
// either record: enough to follow the job again (group "outbox-starts" of
// the local records, replaced atomically, private). `text` is the message
// as it went, which titles the conversation and shows in its bubble until
// the host names it. `entry` is the staged entry as the host took it, with
// no copies of its files (the host holds them, and the payload still names
// them): what sends the start again, or leaves it to the send records.
// Records of earlier runs may lack it.
struct DeliveredStart
{
    QString scope;
    QString account;
    QString request;
    QString job;
    QString text;
    std::optional<OutboxEntry> entry;

    // Whether this start was taken as `staged`, the entry of a staged
    // record of the same scope.
    bool isOf(const OutboxEntry &staged) const;

    QJsonObject toJson() const;
    static DeliveredStart fromJson(const JsonReader &json);
    bool operator==(const DeliveredStart &) const = default;
};

// The starts delivered and not named yet, kept on disk until the host names
// the session or says the job ended.
namespace DeliveredStarts {
// Writes the start's record; whether it is on disk.
bool remember(const DeliveredStart &start);
void forget(const QString &scope, const QString &account, const QString &request);
// The starts kept for the client's host scope.
QList<DeliveredStart> of(const HostClient &client);
// Every start kept for `scope`, rewritten under `to` (the host's new token);
// one that cannot be written there stays under `scope`.
void move(const QString &scope, const QString &to);
// Hands the start to the send records, where prompts no run takes in any
// more wait to be resumed or removed: its entry, marked attempted (whoever
// resumes it asks the host for its receipt first), is staged before its
// delivered record goes. False, and nothing changed, when it keeps no entry
// or the entry cannot be written.
bool toRecords(const DeliveredStart &start);
} // namespace DeliveredStarts
