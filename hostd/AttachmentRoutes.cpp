/*
 * Serves attachment uploads for an account in one of two ways: a single POST with the whole body,
 * or a series of POSTs carrying offset and total, each part handed to the host state to append.
 * GET reports how much the host already holds and the largest part it accepts, so a client can
 * resume from there. Both routes first validate account and id through target.
 */
#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QRegularExpression>

namespace {
// Attachments are kept under the identifier the client derives from its
// own UUID; anything else is refused before it gets near the disk.
bool isAttachmentId(const QString &id)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(id).hasMatch();
}

// The largest part the host takes; VIRUREVOR_HOST_PART_SIZE changes it.
qint64 partLimit()
{
    bool ok = false;
    const qint64 fromEnv = qEnvironmentVariable("VIRUREVOR_HOST_PART_SIZE").toLongLong(&ok);
    // A missing, non-numeric or non-positive value falls back to 1,048,576 bytes; for example, 0
    // gives that default.
    return ok && fromEnv > 0 ? fromEnv : 1'048'576;
}

// Far above the composer's 20 MB per file; keeps a client from filling the disk.
constexpr qint64 kMaxAttachment = 64ll * 1024 * 1024;

struct Target
{
    QString account;
    QString id;
};

std::optional<Target> target(const HostRequest &request)
{
    Target out{request.param(QStringLiteral("account")).value_or(QString()),
               request.param(QStringLiteral("id")).value_or(QString())};
    // An empty account, or an id that is not a lowercase 8-4-4-4-12 hex identifier, yields
    // nothing, which both routes answer with 400; an uppercase id is refused as well.
    if (out.account.isEmpty() || !isAttachmentId(out.id))
        return std::nullopt;
    return out;
}
} // namespace

void registerAttachmentRoutes(HostServer &server, HostState &state)
{
    server.route("GET", QStringLiteral("attachments"), [&state](const HostRequest &request, const QStringList &) {
        const auto where = target(request);
        if (!where)
            return HostResponse::error(400, QStringLiteral("附件编号无效"));
        const HostState::Attachment held = state.attachment(where->account, where->id);
        QJsonObject out{{QStringLiteral("exists"), held.complete},
                        {QStringLiteral("parts"), partLimit()},
                        {QStringLiteral("received"), held.received}};
        // The digest is sent only once the attachment is complete.
        if (held.complete)
            out.insert(QStringLiteral("digest"), QString::fromLatin1(held.digest));
        return HostResponse::json(out);
    });

    server.route("POST", QStringLiteral("attachments"), [&state](const HostRequest &request, const QStringList &) {
        const auto where = target(request);
        if (!where)
            return HostResponse::error(400, QStringLiteral("附件编号无效"));
        const auto offsetText = request.param(QStringLiteral("offset"));
        // Without offset, the body is the whole attachment, stored in one call and capped at
        // kMaxAttachment with 413.
        if (!offsetText) {
            if (request.body.size() > kMaxAttachment)
                return HostResponse::error(413, QStringLiteral("附件太大"));
            if (!state.storeAttachment(where->account, where->id, request.body))
                return HostResponse::error(500, QStringLiteral("附件无法保存"));
            return HostResponse::json(QJsonObject{{QStringLiteral("id"), where->id}});
        }
        bool offsetOk = false;
        bool totalOk = false;
        const qint64 offset = offsetText->toLongLong(&offsetOk);
        const qint64 total = request.param(QStringLiteral("total")).value_or(QString()).toLongLong(&totalOk);
        // Chunked uploads check the declared total against the same 64 MiB cap, and need offset of
        // at least 0 and total above 0; each part must also be non-empty and no larger than
        // partLimit.
        if (!offsetOk || !totalOk || offset < 0 || total <= 0 || total > kMaxAttachment)
            return HostResponse::error(400, QStringLiteral("附件分段无效"));
        if (request.body.isEmpty() || request.body.size() > partLimit())
            return HostResponse::error(400, QStringLiteral("附件分段无效"));
        const auto held = state.appendAttachmentPart(where->account, where->id, offset, total, request.body);
        // A part that appendAttachmentPart rejects gets 409, kept apart from the 400 for malformed
        // parts.
        if (!held)
            return HostResponse::error(409, QStringLiteral("附件分段与主机已有的内容不连续"));
        QJsonObject out{{QStringLiteral("received"), held->received}};
        // size appears only on the part that completes the attachment, and equals the bytes
        // received.
        if (held->complete)
            out.insert(QStringLiteral("size"), held->received);
        return HostResponse::json(out);
    });
}
