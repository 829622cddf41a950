/*
 * Pure functions that turn the connection step, relay readiness, the pairing link, paired devices
 * and host settings into the titles, flags and rows the remote-access window shows. Nothing is
 * kept between calls except the mode list, which is built on first use.
 */
#include "pairing/core/RemoteAccessRules.h"

#include "text/Localization.h"

#include <algorithm>

namespace remoteaccess {

StepSection stepSection(RemoteConnection::Step step, bool readyForPhone, bool relayReady, bool busy,
                        bool hasInvite)
{
    StepSection section;
    // The host step wins whatever the other flags say. The ready section needs both readyForPhone
    // and relayReady; every other case is waiting, titled by readyForPhone alone.
    if (step == RemoteConnection::Step::host) {
        section.section = Section::host;
        section.title = L("连接这台电脑");
        section.primary = L("下一步");
    } else if (readyForPhone && relayReady) {
        section.section = Section::ready;
        section.title = L("用 iPhone 连进来");
        section.primary = hasInvite ? L("生成新配对码") : L("生成手机配对码");
    } else {
        section.section = Section::waiting;
        section.title = readyForPhone ? L("用 iPhone 连进来") : L("开启远程连接");
        section.primary = L("重试");
    }
    // Back is offered only after the host step, before the computer is ready for a phone, and
    // while nothing is busy.
    section.backOffered = step != RemoteConnection::Step::host && !readyForPhone && !busy;
    return section;
}

QList<StepRow> stepRows(RemoteConnection::Step step)
{
    return {StepRow{1, L("本机 Claude"), step == RemoteConnection::Step::host},
            StepRow{2, L("连接 iPhone"), step == RemoteConnection::Step::connect}};
}

bool linkShown(const std::optional<QUrl> &link, const std::optional<QDateTime> &expiresAt,
               const QDateTime &now)
{
    // An expiry equal to now already hides the link.
    return link && expiresAt && *expiresAt > now;
}

QString expiryLine(const QDateTime &expiresAt, const QLocale &locale)
{
    return L("一次有效，{0} 前使用。", locale.toString(expiresAt.toLocalTime().time(), QLocale::ShortFormat));
}

QString deviceTitle(const PairedDevice &device)
{
    return device.name.isEmpty() ? L("未命名设备") : device.name;
}

std::optional<QString> deviceSourceLine(const PairedDevice &device)
{
    if (device.source == QStringLiteral("demo-invite"))
        return L("通过演示邀请配对");
    return std::nullopt;
}

QString relativeTime(const QDateTime &then, const QDateTime &now)
{
    // A `then` in the future gives a negative count and so reads as "刚刚". For example, 90000 s is
    // 1 day, which reads as "昨天"; 8 days is 1 week; 45 days is 1 month; 400 days is 1 year.
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60)
        return L("刚刚");
    if (seconds < 3600)
        return L("{0} 分钟前", seconds / 60);
    if (seconds < 86400)
        return L("{0} 小时前", seconds / 3600);
    const qint64 days = seconds / 86400;
    if (days == 1)
        return L("昨天");
    if (days < 7)
        return L("{0} 天前", days);
    if (days < 30)
        return L("{0} 周前", days / 7);
    if (days < 365)
        return L("{0} 个月前", days / 30);
    return L("{0} 年前", days / 365);
}

QString lastUsedLine(const PairedDevice &device, const QDateTime &now)
{
    return L("上次使用：{0}", relativeTime(device.lastSeen(), now));
}

const QList<Mode> &modes()
{
    // Built once, with the titles of the language at first use.
    static const QList<Mode> list{{QStringLiteral("plan"), L("仅规划")},
                                  {QStringLiteral("default"), L("每步询问")},
                                  {QStringLiteral("acceptEdits"), L("允许编辑")},
                                  {QStringLiteral("auto"), L("自动判定")},
                                  {QStringLiteral("full"), L("完全放行")}};
    return list;
}

QString modeTitle(const QString &identifier)
{
    // An identifier that no mode has comes back unchanged, so an unknown setting still shows its
    // raw value.
    for (const Mode &mode : modes())
        if (mode.identifier == identifier)
            return mode.title;
    return identifier;
}

QList<CeilingRow> ceilingRows(const HostSettings &settings)
{
    QList<CeilingRow> rows;
    // Settings without a per-project ceiling map give no rows.
    if (!settings.phoneCeilings)
        return rows;
    for (auto it = settings.phoneCeilings->constBegin(); it != settings.phoneCeilings->constEnd(); ++it) {
        // Empty segments are skipped, so "/a/b/" names itself "b". A key made only of slashes has
        // no segment and shows the whole key.
        QString name = it.key().section(u'/', -1, -1, QString::SectionSkipEmpty);
        rows.append(CeilingRow{it.key(), name.isEmpty() ? it.key() : name, modeTitle(it.value())});
    }
    std::sort(rows.begin(), rows.end(), [](const CeilingRow &a, const CeilingRow &b) {
        // By code points, not UTF-16 units nor the locale's collation.
        const QList<uint> left = a.path.toUcs4();
        const QList<uint> right = b.path.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    return rows;
}

QString defaultCeiling(const HostSettings &settings)
{
    // Each unset value has a default: the ceiling is "full", low-risk-only is off and
    // phone-to-desktop sessions are on.
    return settings.phoneCeilingDefault.value_or(QStringLiteral("full"));
}

bool notifyLowRiskOnly(const HostSettings &settings)
{
    return settings.notifyLowRiskOnly.value_or(false);
}

bool phoneToDesktopSessions(const HostSettings &settings)
{
    return settings.phoneToDesktopSessions.value_or(true);
}

bool phonePermissionsShown(const std::optional<HostSettings> &settings)
{
    // The section also needs the settings to be present at all.
    return settings && settings->phoneCeilingDefault.has_value();
}

} // namespace remoteaccess
