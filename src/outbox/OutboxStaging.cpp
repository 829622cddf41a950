/*
 * Stages outgoing prompt bodies as JSON records in the local outbox group before anything is sent,
 * and reads them back for one host scope. Both stage overloads check the request identifier and
 * account, then hand off to stageBody. stageBody normalises and serialises the body. It then
 * returns an equal record already stored, collapses onto a recent equal prompt without files, or
 * places the attachments in a per-record folder and saves a new entry. entries lists every record
 * of the client's scope oldest first, and stageBody uses it for the collapse search. saved and
 * isStaged find one record by the same recordId, derived from scope, account and request.
 */
#include "outbox/OutboxStaging.h"
#include "model/TextCut.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "host-client/HostClient.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "platform/JsonReader.h"
#include "platform/UserError.h"
#include "storage/LocalRecords.h"
#include "storage/PrivateFolder.h"
#include "text/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <unistd.h>

namespace {
// Names the LocalRecords group and also the folder under the records root that entries scans, so
// both must agree.
const QString kGroup = QStringLiteral("outbox");
constexpr double kCollapseWindow = 600;
constexpr int kPreviewLength = 120;

// Gives none when the file cannot be opened or its JSON does not decode, so entries skips one
// unreadable record instead of failing the whole listing.
std::optional<OutboxEntry> readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return decodeJson<OutboxEntry>(file.readAll());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The payload with another request identifier, as staged; none when it is
// not a JSON object.
std::optional<QByteArray> withRequest(const QByteArray &payload, const QString &request)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return std::nullopt;
    QJsonObject body = document.object();
    // Overwriting the identifier lets a waiting entry's payload be compared byte for byte with a
    // new payload that differs only in its identifier; sorted keys keep the field order out of the
    // comparison.
    body.insert(QStringLiteral("requestId"), request);
    return OutboxStaging::serialise(body);
}
} // namespace

namespace OutboxStaging {
QByteArray serialise(const QJsonObject &body)
{
    // QJsonObject keeps its keys sorted, so the compact form is canonical.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString copyFolder(const QString &recordId)
{
    // Copies live under the records root in "outgoing-files", one folder per record, named by
    // LocalRecords::key of the record identifier.
    return LocalRecords::root() + QStringLiteral("/outgoing-files/") + LocalRecords::key(recordId);
}

namespace {
// Stages `body`, whose request identifier and account the caller has
// checked.
OutboxEntry stageBody(const HostClient &client, const QString &request, const QString &account,
                      QJsonObject body, const QList<DraftAttachment> &files,
                      const std::optional<QString> &text, const std::optional<QString> &quote,
                      bool collapseRepeats)
{
    // Set before serialising, so "inline" is part of every staged payload and of the equality
    // checks below.
    body.insert(QStringLiteral("inline"), true);
    // Attachment ids are written as lowercase UUIDs without braces; with no files an existing
    // "attachments" value is kept, otherwise an empty array is added so the key is always present.
    if (!files.isEmpty()) {
        QJsonArray ids;
        for (const DraftAttachment &file : files)
            ids.append(file.id.toString(QUuid::WithoutBraces).toLower());
        body.insert(QStringLiteral("attachments"), ids);
    } else if (!body.contains(QStringLiteral("attachments"))) {
        body.insert(QStringLiteral("attachments"), QJsonArray());
    }
    const QByteArray payload = serialise(body);

    const QString scope = client.localScope();
    const QString recordId = OutboxEntry::recordId(scope, account, request);
    // Staging the same record again with an identical payload returns the stored entry, so a retry
    // is harmless; a different payload under a used identifier throws instead of overwriting.
    if (const auto existing = LocalRecords::read<OutboxEntry>(kGroup, recordId)) {
        if (existing->payload == payload)
            return *existing;
        throw HostError(L("请求编号已用于不同内容"));
    }

    const QDateTime now = Clock::shared().now();
    if (files.isEmpty() && collapseRepeats) {
        const QList<OutboxEntry> waiting = entries(client);
        // Newest first, so the most recent match wins; an entry created 599 s ago still collapses,
        // one created 600 s ago does not.
        for (auto it = waiting.crbegin(); it != waiting.crend(); ++it) {
            if (it->account != account || !it->files.isEmpty())
                continue;
            if (it->created.msecsTo(now) >= qint64(kCollapseWindow * 1000))
                continue;
            // The waiting entry is returned as it is, with its own older identifier, and nothing
            // new is saved.
            if (withRequest(it->payload, request) == payload)
                return *it;
        }
    }

    QList<DraftAttachment> copies;
    if (!files.isEmpty()) {
        const QString folder = copyFolder(recordId);
        makePrivateFolders(folder);
        for (const DraftAttachment &file : files) {
            // Named by the uppercase UUID; an existing file there is reused, so restaging the same
            // record copies nothing again.
            const QString destination = folder + u'/' + file.id.toString(QUuid::WithoutBraces).toUpper();
            if (!QFileInfo::exists(destination)) {
                // The composer's own copies (and those of another entry) are
                // linked, not copied: staging then takes no time whatever the
                // size, so the prompt is on disk before the field empties.
                // A file of the person's own is copied, never linked.
                const bool ours =
                    QFileInfo(file.file).absoluteFilePath().startsWith(LocalRecords::root() + u'/');
                // A link is tried only for files under the records root; if linking fails, a copy
                // is made, and a failed copy throws before any record is saved.
                if (!(ours && ::link(QFile::encodeName(file.file).constData(),
                                     QFile::encodeName(destination).constData()) == 0)) {
                    if (!QFile::copy(file.file, destination))
                        throw FileError(file.file, QStringLiteral("cannot copy the attachment"));
                }
                QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
            }
            // The entry points at the staged copies, keeping each original's id, name and photo
            // flag.
            copies.append(DraftAttachment{file.id, file.name, destination, file.isPhoto});
        }
    }

    OutboxEntry entry;
    entry.id = request;
    entry.scope = scope;
    entry.account = account;
    const QJsonValue prompt = body.value(QStringLiteral("prompt"));
    // The preview is empty when the prompt is missing or not a string.
    entry.preview = prompt.isString() ? firstCharacters(prompt.toString(), kPreviewLength) : QString();
    entry.created = now;
    entry.payload = payload;
    entry.files = copies;
    entry.attempted = false;
    entry.text = text;
    entry.quote = quote;
    // Saved only after all copies exist, so a saved record's files are in place.
    LocalRecords::save(entry, kGroup, recordId);
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("outbox"), QStringLiteral("outbox_staged"));
    return entry;
}
} // namespace

OutboxEntry stage(const HostClient &client, QJsonObject body, const QList<DraftAttachment> &files,
                  const std::optional<QString> &text, const std::optional<QString> &quote,
                  bool collapseRepeats)
{
    const QJsonValue requestValue = body.value(QStringLiteral("requestId"));
    const QJsonValue accountValue = body.value(QStringLiteral("accountId"));
    // An empty string passes this check, unlike the PromptJob overload below.
    if (!requestValue.isString() || !accountValue.isString())
        throw HostError(L("请求编号无效"));
    return stageBody(client, requestValue.toString(), accountValue.toString(), std::move(body), files, text,
                     quote, collapseRepeats);
}

OutboxEntry stage(const HostClient &client, const PromptJob &job, const QList<DraftAttachment> &files,
                  const std::optional<QString> &text, const std::optional<QString> &quote,
                  bool collapseRepeats)
{
    if (job.requestId.isEmpty() || job.accountId.isEmpty())
        throw HostError(L("请求编号无效"));
    return stageBody(client, job.requestId, job.accountId, job.toJson(), files, text, quote, collapseRepeats);
}

QList<OutboxEntry> entries(const HostClient &client)
{
    const QString scope = client.localScope();
    const QDir folder(LocalRecords::root() + u'/' + kGroup);
    QList<OutboxEntry> out;
    // Only "*.json" files, read in name order; the stable sort then keeps name order among entries
    // with equal creation times.
    const QStringList names = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        auto entry = readEntry(folder.filePath(name));
        // Records of other host scopes are dropped.
        if (entry && entry->scope == scope)
            out.append(std::move(*entry));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const OutboxEntry &a, const OutboxEntry &b) { return a.created < b.created; });
    return out;
}

std::optional<OutboxEntry> saved(const HostClient &client, const OutboxEntry &entry)
{
    // Re-reads the record, so it reflects later changes; none once the record is gone.
    return LocalRecords::read<OutboxEntry>(kGroup, OutboxEntry::recordId(client.localScope(), entry.account, entry.id));
}

bool isStaged(const HostClient &client, const OutboxEntry &entry)
{
    // Only tests that the record's file exists, without decoding it.
    return QFileInfo::exists(
        LocalRecords::url(kGroup, OutboxEntry::recordId(client.localScope(), entry.account, entry.id)));
}
} // namespace OutboxStaging
