#pragma once

#include "host-service/RemoteConnection.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <optional>

// What the remote-access window shows, decided from the connection's state
// without drawing: the step section, the pairing link block, device rows and
// the phone permission rows.
namespace remoteaccess {

enum class Section
{
    host,    // connect this computer
    ready,   // QR code, devices, the new-code button
    waiting, // the relay is not ready: wait and retry
};

struct StepSection
{
    Section section = Section::host;
    QString title;
    QString primary;          // the primary button's title
    bool backOffered = false; // "上一步"
};
StepSection stepSection(RemoteConnection::Step step, bool readyForPhone, bool relayReady, bool busy,
                        bool hasInvite);

// The steps column: the number, title and whether it is the current step.
struct StepRow
{
    int number = 0;
    QString title;
    bool current = false;
};
QList<StepRow> stepRows(RemoteConnection::Step step);

// Whether the link and its QR code are shown: a link with an expiry that
// lies after `now`.
bool linkShown(const std::optional<QUrl> &link, const std::optional<QDateTime> &expiresAt,
               const QDateTime &now);
// "一次有效，<time> 前使用。" with the time as hours and minutes in `locale`.
QString expiryLine(const QDateTime &expiresAt, const QLocale &locale);

// A paired device's lines.
QString deviceTitle(const PairedDevice &device);
std::optional<QString> deviceSourceLine(const PairedDevice &device);
QString lastUsedLine(const PairedDevice &device, const QDateTime &now);
// How long ago `then` was, in words: "刚刚", "5 分钟前", "昨天"...
QString relativeTime(const QDateTime &then, const QDateTime &now);

// The permission modes a phone may be limited to, narrowest first.
struct Mode
{
    QString identifier;
    QString title;
};
const QList<Mode> &modes();
// The title of a mode identifier, or the identifier itself when no mode has it.
QString modeTitle(const QString &identifier);

// One project with a ceiling of its own.
struct CeilingRow
{
    QString path;
    QString name;  // the last path component
    QString title; // the mode's title, or the raw value
    bool operator==(const CeilingRow &) const = default;
};
// The per-project ceilings in ascending order of their paths, compared by
// Unicode scalar values rather than by locale.
QList<CeilingRow> ceilingRows(const HostSettings &settings);
QString defaultCeiling(const HostSettings &settings);
bool notifyLowRiskOnly(const HostSettings &settings);
bool phoneToDesktopSessions(const HostSettings &settings);
// Host settings that carry a default ceiling get the phone permission section.
bool phonePermissionsShown(const std::optional<HostSettings> &settings);

} // namespace remoteaccess
