#pragma once

#include "model/AccountUsage.h"
#include "model/SavedHost.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <optional>

// How the plan and usage sheet shows what the host read from a CLI.
namespace usagerules {
// The share used, with at most one fraction digit ("42%", "42.5%").
QString percentText(double usedPercent, const QLocale &locale = QLocale());
// The filled share of a meter: percent / 100 clamped to 0…1.
double fraction(double usedPercent);
// The width of the filled capsule in a track `width` wide: none when nothing
// is used, never narrower than the track is tall (6).
std::optional<double> fillWidth(double usedPercent, double width);
bool limitReached(double usedPercent);
// "重置于 " and the moment a window resets, when `resetsAt` reads as a UTC
// time with fractional seconds; none otherwise.
std::optional<QString> resetText(const std::optional<QString> &resetsAt, const QLocale &locale);
// The plan label: the reply's, else the opener's through planLabel, else "未知".
QString planText(const std::optional<AccountUsage> &usage, const std::optional<QString> &initialPlan);
// The second line of a balance: what was paid in and what was given, when
// both are known.
std::optional<QString> balanceDetail(const AccountUsage::Balance &balance);

// The row shown for a reply without numbers.
struct StatusRow
{
    QString symbol;
    QString text;

    bool operator==(const StatusRow &) const = default;
};
StatusRow statusRow(const AccountUsage &usage, const QString &engineName);

// The last reply read for each account of each host, kept by the
// application for as long as it runs: a reopened sheet shows it while it
// reads again. Keyed by host and
// account, so that one host's numbers never show for another's account of
// the same identifier.
class RecentUsage final
{
public:
    std::optional<AccountUsage> value(const SavedHost &host, const QString &account) const;
    void store(const SavedHost &host, const QString &account, const AccountUsage &usage);
    void clear() { m_replies.clear(); }

private:
    static QString key(const SavedHost &host, const QString &account);
    QHash<QString, AccountUsage> m_replies;
};
} // namespace usagerules
