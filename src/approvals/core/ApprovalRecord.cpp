/*
 * Decodes the host's audit pages, builds their request query and turns entries into display texts.
 * It also applies page loads to a view State. A caller asks beginMore for a cursor, fetches an
 * older page with it, then reports the outcome through moreLoaded or moreFailed. A fresh newest
 * page goes through loaded or loadFailed. The loadingMore flag and the last entry's seq tie an
 * older-page reply to the page it was asked for, so a reply that arrives after a reload or a
 * filter change is dropped.
 */
#include "approvals/core/ApprovalRecord.h"

#include "platform/JsonReader.h"
#include "text/Localization.h"

namespace approvalrecord {
// seq, at and event are read with required. The nested device and auth objects are decoded only
// when present; inside them, id, or kind and verified, are read with required.
Entry Entry::fromJson(const JsonReader &json)
{
    Entry entry;
    entry.seq = json.required<qint64>("seq");
    entry.at = json.required<QString>("at");
    entry.event = json.required<QString>("event");
    entry.decision = json.optional<QString>("decision");
    entry.result = json.optional<QString>("result");
    entry.surface = json.optional<QString>("surface");
    entry.tool = json.optional<QString>("tool");
    entry.risk = json.optional<QString>("risk");
    entry.content = json.optional<QString>("content");
    entry.session = json.optional<QString>("session");
    if (const auto device = json.optional<JsonReader>("device"))
        entry.device = Device{device->required<QString>("id"), device->optional<QString>("name")};
    if (const auto auth = json.optional<JsonReader>("auth"))
        entry.auth = Auth{auth->required<QString>("kind"), auth->required<bool>("verified")};
    return entry;
}

Page Page::fromJson(const JsonReader &json)
{
    return Page{json.required<QList<Entry>>("entries"), json.required<bool>("more"),
                json.required<bool>("continuous")};
}

// "high" always comes before "before". For example, highOnly with a cursor of 42 gives high=1 then
// before=42, and neither option gives an empty query.
Query query(bool highOnly, std::optional<qint64> before)
{
    Query items;
    if (highOnly)
        items.append({QStringLiteral("high"), QStringLiteral("1")});
    if (before)
        items.append({QStringLiteral("before"), QString::number(*before)});
    return items;
}

QCoro::Task<Page> fetch(HostClient client, bool highOnly, std::optional<qint64> before)
{
    const QStringList path(QStringLiteral("audit"));
    co_return co_await client.fetch<Page>(path, QStringLiteral("GET"), query(highOnly, before));
}

// For "approval", any decision other than "allow", including none, takes the deny text. An event
// outside the list is shown as its raw name.
QString label(const Entry &entry)
{
    const QString &event = entry.event;
    if (event == u"approval")
        return entry.decision == u"allow" ? L("批准") : L("拒绝");
    if (event == u"answer")
        return L("回答");
    if (event == u"message")
        return L("发给桌面版会话");
    if (event == u"mode_refused")
        return L("超过权限上限，被拒");
    if (event == u"device_paired")
        return L("配对了设备");
    if (event == u"device_revoked")
        return L("撤销了设备");
    if (event == u"device_key")
        return L("登记了本人确认密钥");
    if (event == u"ceiling_changed")
        return L("改了手机权限上限");
    return event;
}

// Each of risk, result and surface adds at most one part, and a "high" risk adds none. The device
// part appears only when the device has a name, and the auth part only for a verified
// "enclave_signature". For example, a low-risk entry answered in the app gives two parts joined by
// the separator.
QString detail(const Entry &entry)
{
    QStringList parts;
    if (entry.risk == u"medium")
        parts.append(L("中风险"));
    else if (entry.risk == u"low")
        parts.append(L("低风险"));
    if (entry.result == u"refused_tier")
        parts.append(L("通知上不能批，被拒"));
    else if (entry.result == u"refused_auth")
        parts.append(L("没有本人确认，被拒"));
    else if (entry.result == u"refused_stale")
        parts.append(L("已失效"));
    if (entry.surface == u"notification")
        parts.append(L("在通知上"));
    else if (entry.surface == u"mac")
        parts.append(L("在主机上"));
    else if (entry.surface == u"app")
        parts.append(L("在 App 里"));
    if (entry.device && entry.device->name)
        parts.append(*entry.device->name);
    if (entry.auth && entry.auth->kind == u"enclave_signature" && entry.auth->verified)
        parts.append(L("已本人确认"));
    return parts.join(QStringLiteral(" · "));
}

// The error is cleared, but loadingMore is left as it is. An older-page reply still in flight is
// later checked against this new page's last seq.
void loaded(State &state, Page page)
{
    state.page = std::move(page);
    state.error.reset();
}

// The shown page is kept, so the error appears over the old entries.
void loadFailed(State &state, const QString &message)
{
    state.error = message;
}

// Entries run newest first, so the last entry's seq is the oldest shown and becomes the cursor.
// Setting loadingMore makes a second call return none until moreLoaded or moreFailed clears it.
std::optional<qint64> beginMore(State &state)
{
    if (!state.page || state.page->entries.isEmpty() || state.loadingMore)
        return std::nullopt;
    state.loadingMore = true;
    return state.page->entries.last().seq;
}

// The flag is cleared before the checks, so a reply that is dropped still releases it. For
// example, a reply for cursor 120 is discarded once a reload has left the page ending at seq 150.
// Only entries and more are taken from the older page; continuous keeps the newest page's value.
void moreLoaded(State &state, qint64 cursor, bool highOnly, Page page)
{
    state.loadingMore = false;
    if (state.highOnly != highOnly || !state.page || state.page->entries.isEmpty() ||
        state.page->entries.last().seq != cursor)
        return;
    state.page->entries.append(page.entries);
    state.page->more = page.more;
    state.error.reset();
}

void moreFailed(State &state, const QString &message)
{
    state.loadingMore = false;
    state.error = message;
}
} // namespace approvalrecord
