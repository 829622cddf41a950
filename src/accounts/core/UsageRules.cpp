/*
 * Turns a host's usage reply into the sheet's text and meter sizes. Percentages are rounded to
 * tenths, the meter share is clamped and given a minimum fill width, and reset stamps become local
 * times. The plan label and status row each fall back through fixed cases. RecentUsage holds one
 * reply per host and account pair in a hash, and each store replaces the earlier reply.
 */
#include "accounts/core/UsageRules.h"

#include "model/Account.h"
#include "text/Localization.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace usagerules {

QString percentText(double usedPercent, const QLocale &locale)
{
    // Rounding to tenths first makes 42.04 come out as "42" and 42.46 as "42.5".
    const double tenths = std::round(usedPercent * 10.0) / 10.0;
    // A tolerance is used because the division can leave a tiny error on whole values.
    const bool whole = std::abs(tenths - std::round(tenths)) < 1e-9;
    QLocale plain = locale;
    // Without group separators, 1234 is written as one run of digits.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(tenths, 'f', whole ? 0 : 1) + plain.percent();
}

double fraction(double usedPercent)
{
    // NaN and infinity count as nothing used rather than poisoning the clamp.
    if (!std::isfinite(usedPercent))
        return 0;
    return std::clamp(usedPercent / 100.0, 0.0, 1.0);
}

std::optional<double> fillWidth(double usedPercent, double width)
{
    const double share = fraction(usedPercent);
    // Zero, negative or non-finite input gets no capsule at all.
    if (share <= 0)
        return std::nullopt;
    // For example, 1% of a 200-wide track gives 2, which is raised to 6.
    return std::max(share * width, 6.0);
}

bool limitReached(double usedPercent)
{
    // NaN compares false, so it never counts as reached.
    return usedPercent >= 100;
}

std::optional<QString> resetText(const std::optional<QString> &resetsAt, const QLocale &locale)
{
    if (!resetsAt)
        return std::nullopt;
    // Date and time with fractional seconds and a zone written without a
    // colon ("Z" or "+0000").
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})\.(\d{1,9})(Z|[+-]\d{4})$)"));
    const QRegularExpressionMatch match = form.match(*resetsAt);
    if (!match.hasMatch())
        return std::nullopt;
    // The fractional digits in capture 2 are matched but dropped.
    QDateTime moment = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!moment.isValid())
        return std::nullopt;
    // The offset is in seconds; "-0530" gives -(5·3600 + 30·60) = -19800.
    int offset = 0;
    const QString zone = match.captured(3);
    if (zone != u"Z") {
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        offset = sign * (zone.mid(1, 2).toInt() * 3600 + zone.mid(3, 2).toInt() * 60);
    }
    // The parsed wall-clock time belongs to the reply's zone, so it is fixed there before
    // converting to local time.
    moment.setTimeZone(QTimeZone(offset));
    const QDateTime local = moment.toLocalTime();
    const bool chinese = locale.language() == QLocale::Chinese;
    const QString format = chinese ? QStringLiteral("M月d日 HH:mm") : QStringLiteral("MMM d, h:mm AP");
    return L("重置于 ") + locale.toString(local, format);
}

QString planText(const std::optional<AccountUsage> &usage, const std::optional<QString> &initialPlan)
{
    // A reply without a displayable plan falls through to the opener's plan.
    if (usage) {
        if (const auto plan = usage->displayPlan())
            return *plan;
    }
    if (initialPlan)
        return planLabel(*initialPlan);
    return L("未知");
}

std::optional<QString> balanceDetail(const AccountUsage::Balance &balance)
{
    if (!balance.toppedUp || !balance.granted)
        return std::nullopt;
    return L("充值 {0} · 赠送 {1}", balance.amount(*balance.toppedUp), balance.amount(*balance.granted));
}

StatusRow statusRow(const AccountUsage &usage, const QString &engineName)
{
    const std::optional<QString> message =
        usage.message ? std::optional(Translator::shared().text(*usage.message)) : std::nullopt;
    // The translated message, when present, goes on a second line.
    auto withMessage = [&message](const QString &text) { return message ? text + u'\n' + *message : text; };
    if (usage.status == u"signedOut")
        return {QStringLiteral("person.crop.circle.badge.exclamationmark"),
                L("请先在主机登录 {0}。", engineName)};
    if (usage.status == u"unsupported")
        return {QStringLiteral("minus.circle"), withMessage(L("{0} 不提供可读取的用量。", engineName))};
    if (usage.status == u"error")
        return {QStringLiteral("exclamationmark.triangle"), withMessage(L("读取用量失败。"))};
    // Any other status uses the message alone, else the default text.
    return {QStringLiteral("chart.bar"), message.value_or(L("当前 CLI 暂未返回用量窗口。"))};
}

QString RecentUsage::key(const SavedHost &host, const QString &account)
{
    // A newline joins the parts, so host "a" with account "b" gives "a\nb".
    return host.id() + u'\n' + account;
}

std::optional<AccountUsage> RecentUsage::value(const SavedHost &host, const QString &account) const
{
    const auto found = m_replies.constFind(key(host, account));
    if (found == m_replies.cend())
        return std::nullopt;
    return *found;
}

void RecentUsage::store(const SavedHost &host, const QString &account, const AccountUsage &usage)
{
    m_replies.insert(key(host, account), usage);
}

} // namespace usagerules
