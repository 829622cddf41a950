/*
 * Talks to the host's union-focus endpoint: a conditional fetch of the focus inbox keyed by an
 * entity tag, an unconditional fresh fetch, and two kinds of POST marks. focusQuery picks the
 * query for both reads. markFocusAction builds a body that postFocusAction sends, and its reply is
 * read as a verdict envelope plus an optional card, with a 409 treated as a conflict. A mark whose
 * reply says ok is false, or an action reply with no readable envelope, becomes the syncing error.
 */
#include "host-client/HostClientFocus.h"

#include "platform/Defaults.h"
#include "platform/JsonReader.h"

namespace {
QStringList focusPath()
{
    return {QStringLiteral("union-focus")};
}

HostError syncingError()
{
    return HostError(L("数据正在同步，请稍候再试"), true);
}

// v=2 is sent unless the qarn.inboxOldHost default is set, and fresh=1 only for the fresh read, so
// a fresh read on a current host gives v=2&fresh=1.
Query focusQuery(bool fresh)
{
    Query query;
    if (!HostClient::inboxOldHost())
        query.append(QueryItem{QStringLiteral("v"), QStringLiteral("2")});
    if (fresh)
        query.append(QueryItem{QStringLiteral("fresh"), QStringLiteral("1")});
    return query;
}

// The reply of a mark: only its verdict matters.
struct FocusOK
{
    std::optional<bool> ok;
    static FocusOK fromJson(const JsonReader &json) { return FocusOK{json.optional<bool>("ok")}; }
};

// The reply of a card action, read as two records so that a card that no
// longer decodes does not hide the verdict.
struct Envelope
{
    std::optional<bool> ok;
    std::optional<QString> error;
    std::optional<bool> exists;
    static Envelope fromJson(const JsonReader &json)
    {
        return Envelope{json.optional<bool>("ok"), json.optional<QString>("error"),
                        json.optional<bool>("exists")};
    }
};

struct Card
{
    std::optional<FocusInboxItem> item;
    static Card fromJson(const JsonReader &json) { return Card{json.optional<FocusInboxItem>("item")}; }
};
} // namespace

bool HostClient::inboxOldHost()
{
    // A missing setting counts as false.
    return Defaults::shared().boolean(QStringLiteral("qarn.inboxOldHost")).value_or(false);
}

QCoro::Task<std::optional<HostClient::FocusSnapshot>>
HostClient::focusInbox(std::optional<QString> etag) const
{
    Options options;
    options.query = focusQuery(false);
    if (etag)
        options.etag = etag->toUtf8();
    const HostReply reply = co_await request(focusPath(), std::move(options));
    // A 304 means the inbox is unchanged since the tag sent with the request, so there is nothing
    // new to decode.
    if (reply.status == 304)
        co_return std::nullopt;
    FocusSnapshot snapshot{decodeReply<FocusInbox>(reply.body), std::nullopt};
    // A reply without an ETag leaves the tag empty, so the next call carries no tag.
    if (const auto tag = reply.header("ETag"))
        snapshot.etag = QString::fromUtf8(*tag);
    co_return snapshot;
}

QCoro::Task<FocusInbox> HostClient::focusInboxFresh() const
{
    Options options;
    options.query = focusQuery(true);
    const HostReply reply = co_await request(focusPath(), std::move(options));
    co_return decodeReply<FocusInbox>(reply.body);
}

QCoro::Task<> HostClient::markFocus(QString action, const Conversation &session, QJsonObject fields) const
{
    QJsonObject body = std::move(fields);
    // These keys are inserted after the caller's fields, so they replace any fields of the same
    // name.
    body.insert(QStringLiteral("action"), action);
    body.insert(QStringLiteral("accountId"), session.accountId);
    body.insert(QStringLiteral("sessionId"), session.id);
    Options options;
    options.method = QStringLiteral("POST");
    options.json = std::move(body);
    const HostReply reply = co_await request(focusPath(), std::move(options));
    const FocusOK verdict = decodeReply<FocusOK>(reply.body);
    // Only an explicit false fails; a reply without ok counts as success.
    if (verdict.ok == false)
        throw syncingError();
}

QCoro::Task<FocusActionResult> HostClient::markFocusAction(QString action, const FocusInboxItem &item,
                                                           QJsonObject fields) const
{
    QJsonObject body;
    body.insert(QStringLiteral("action"), action);
    body.insert(QStringLiteral("accountId"), item.accountId);
    body.insert(QStringLiteral("sessionId"), item.session.id);
    if (item.rev)
        body.insert(QStringLiteral("rev"), *item.rev);
    // Caller fields go in last, so they can override action, the ids or rev.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        body.insert(it.key(), it.value());
    co_return co_await postFocusAction(std::move(body));
}

QCoro::Task<FocusActionResult> HostClient::postFocusAction(QJsonObject body) const
{
    Options options;
    options.method = QStringLiteral("POST");
    options.json = std::move(body);
    // 409 is listed as an accepted status so that its reply reaches the conflict branch below.
    options.acceptStatus = {409};
    const HostReply reply = co_await request(focusPath(), std::move(options));

    // Each decode fails on its own: a missing envelope still leaves the card, and a card that does
    // not decode still leaves the verdict.
    std::optional<Envelope> envelope;
    try {
        envelope = decodeJson<Envelope>(reply.body);
    } catch (const DecodingError &) {
    }
    std::optional<FocusInboxItem> item;
    try {
        item = decodeJson<Card>(reply.body).item;
    } catch (const DecodingError &) {
    }

    FocusActionResult result;
    result.item = std::move(item);
    if (reply.status == 409) {
        // The card changed on the host since it was read: a conflict, not a
        // failure, with the host's current card when the reply has one.
        result.conflict = true;
        result.error = envelope && envelope->error ? *envelope->error : L("这张卡刚刚变了，已刷新");
    } else {
        // Outside a conflict, a readable verdict is required.
        if (!envelope)
            throw syncingError();
        result.ok = envelope->ok;
        result.error = envelope->error;
        result.exists = envelope->exists;
    }
    co_return result;
}
