#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class HostClient;
class JsonReader;

// A first message of a new conversation that the host took, whose session
// it has not named yet. The staged record goes with the acceptance, so this
// one is what a run that ends meanwhile leaves the next: enough to follow
// the job again (group "outbox-starts" of the local records, replaced
// atomically, private). `text` is the message as it went, which titles the
// conversation and shows in its bubble until the host names it.
struct DeliveredStart
{
    QString scope;
    QString account;
    QString request;
    QString job;
    QString text;

    QJsonObject toJson() const;
    static DeliveredStart fromJson(const JsonReader &json);
    bool operator==(const DeliveredStart &) const = default;
};

// The starts delivered and not named yet, kept on disk until the host names
// the session or says the job ended.
namespace DeliveredStarts {
// Writes the start's record; a failure is ignored (this run follows the
// start all the same).
void remember(const DeliveredStart &start);
void forget(const QString &scope, const QString &account, const QString &request);
// The starts kept for the client's host scope.
QList<DeliveredStart> of(const HostClient &client);
// Every start kept for `scope`, rewritten under `to` (the host's new token).
void move(const QString &scope, const QString &to);
} // namespace DeliveredStarts
