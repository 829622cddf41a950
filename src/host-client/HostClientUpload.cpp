/*
 * Sends draft attachments to the host's attachments endpoint and returns the host identifiers in
 * the same order as the files. upload picks the path: if any file is larger than partSize, the
 * files go one by one through uploadOne; otherwise all start together through uploadSide, and
 * those tasks share one cancel token and keep the first error. uploadOne may ask checkUpload what
 * the host already holds. That check compares SHA-256 digests. uploadOne then either sends the
 * rest in parts with uploadParts or sends the whole file in a single POST.
 */
#include "host-client/HostClient.h"
#include "model/DraftAttachment.h"
#include "platform/CancelToken.h"
#include "platform/Crypto.h"
#include "platform/UserError.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

// Attachments reach the host before the prompt that names them: a check of
// what the host holds, one request for a small file, and resumable parts for
// a large one. The next offset always comes from the host's `received`.


// Texts made outside the coroutines (GCC cannot take string literals
// into a coroutine frame here).
namespace texts {
QString uploadNotConfirmed()
{
    return L("主机未确认附件上传");
}
QString identifierTaken()
{
    return L("附件编号已被使用");
}
QString readFailed()
{
    return L("附件读取失败");
}
} // namespace texts

namespace {
// The host's answer to a GET on attachments. Only "exists" is required, so any other field the
// host leaves out stays empty. uploadOne uses "parts" as the length of each part and "received" as
// the offset to resume from.
struct UploadCheck
{
    bool exists = false;
    std::optional<QString> digest;
    std::optional<qint64> parts;
    std::optional<qint64> received;
    static UploadCheck fromJson(const JsonReader &json)
    {
        return UploadCheck{json.required<bool>("exists"), json.optional<QString>("digest"),
                           json.optional<qint64>("parts"), json.optional<qint64>("received")};
    }
};

// The reply to a whole-file POST; its id must equal the file's hostId or the upload counts as
// unconfirmed.
struct Uploaded
{
    QString id;
    static Uploaded fromJson(const JsonReader &json) { return Uploaded{json.required<QString>("id")}; }
};

// The reply to one part: when "size" equals the file's size the upload is complete, and otherwise
// "received" gives the next offset.
struct Progress
{
    std::optional<qint64> received;
    std::optional<qint64> size;
    static Progress fromJson(const JsonReader &json)
    {
        return Progress{json.optional<qint64>("received"), json.optional<qint64>("size")};
    }
};

// How many times a large upload re-checks after a 409 before giving up.
constexpr int kRecheckBudget = 3;

// Account, id and name go on the check, on the single POST and on every part, so the host can tie
// them all to the same file.
Query fileQuery(const QString &account, const DraftAttachment &file)
{
    return {{QString::fromUtf8("account"), account},
            {QString::fromUtf8("id"), file.hostId()},
            {QString::fromUtf8("name"), file.name}};
}

QCoro::Task<HostReply> attachments(const HostClient &client, const HostClient::Options &options)
{
    return client.request({QStringLiteral("attachments")}, options);
}

// offset and total tell the host where these bytes belong and how large the whole file is; the
// part travels as the raw body.
HostClient::Options partOptions(const QString &account, const DraftAttachment &file, qint64 offset, qint64 size,
                                QByteArray bytes, std::shared_ptr<CancelToken> cancel)
{
    HostClient::Options options;
    options.method = QStringLiteral("POST");
    options.query = fileQuery(account, file);
    options.query.append({QStringLiteral("offset"), QString::number(offset)});
    options.query.append({QStringLiteral("total"), QString::number(size)});
    options.raw = std::move(bytes);
    options.cancel = std::move(cancel);
    return options;
}

// Reads the file in 1 MiB blocks (1 << 20 = 1,048,576 bytes). It returns lower-case hex, and the
// comparison with the host's digest is exact, so a host digest in upper case would not match.
QString fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString());
    Crypto::Sha256 hash;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty() && file.error() != QFile::NoError)
            throw FileError(path, file.errorString());
        hash.add(block);
    }
    return QString::fromLatin1(hash.finish().toHex());
}

QCoro::Task<UploadCheck> checkUpload(HostClient client, DraftAttachment file, QString account,
                                     std::shared_ptr<CancelToken> cancel)
{
    HostClient::Options options;
    options.query = fileQuery(account, file);
    options.cancel = cancel;
    const HostReply reply = co_await attachments(client, options);
    // A reply without "exists" fails in decodeReply before any digest is computed.
    UploadCheck check = HostClient::decodeReply<UploadCheck>(reply.body);
    if (!check.exists)
        co_return check;
    // The host holds something under this identifier: it must be this file.
    if (check.digest && *check.digest == fileDigest(file.file))
        co_return check;
    // Reached when the digests differ or the host gave no digest at all.
    throw HostError(texts::identifierTaken());
}

QCoro::Task<> uploadParts(HostClient client, DraftAttachment file, QString account, qint64 size, qint64 part,
                          qint64 from, std::shared_ptr<CancelToken> cancel)
{
    // Closed on every way out by its destructor.
    QFile handle(file.file);
    if (!handle.open(QIODevice::ReadOnly))
        throw FileError(file.file, handle.errorString());
    // A negative starting point from the host is clamped to 0.
    qint64 offset = qMax<qint64>(from, 0);
    int rechecks = 0;
    while (offset < size) {
        if (!handle.seek(offset))
            throw FileError(file.file, handle.errorString());
        // Each read takes up to part bytes, so the last part can be shorter. For example, 10 MiB
        // in 4 MiB parts from offset 0 goes as parts at 0, 4 and 8 MiB, the last one 2 MiB long.
        const QByteArray bytes = handle.read(part);
        // An empty read with no error means the file ended before the size measured earlier.
        if (bytes.isEmpty()) {
            if (handle.error() != QFile::NoError)
                throw FileError(file.file, handle.errorString());
            throw HostError(texts::readFailed());
        }
        const HostClient::Options options = partOptions(account, file, offset, size, bytes, cancel);
        HostReply reply;
        bool conflict = false;
        try {
            reply = co_await attachments(client, options);
        } catch (const HostError &e) {
            // Only a 409 is recovered, and only while rechecks is below the budget: the first
            // three 409s trigger a re-check and the fourth is rethrown.
            if (e.statusCode() != 409 || rechecks >= kRecheckBudget)
                throw;
            conflict = true;
        }
        if (conflict) {
            // The host holds another amount than we thought: ask where it stands.
            const UploadCheck check = co_await checkUpload(client, file, account, cancel);
            // The host now holds the complete file. checkUpload has already thrown if its digest
            // differs.
            if (check.exists)
                co_return;
            // Resuming from the host's own count, not ours.
            offset = qMax<qint64>(check.received.value_or(0), 0);
            ++rechecks;
            continue;
        }
        const Progress progress = decodeJson<Progress>(reply.body);
        if (progress.size && *progress.size == size)
            co_return;
        // A reply must move the offset forward. Without this check, a host that repeats the same
        // "received" would make the loop resend the same part forever.
        if (!progress.received || *progress.received <= offset)
            throw HostError(texts::uploadNotConfirmed());
        offset = *progress.received;
    }
}

// A check runs when the caller asks for one or the file is large. A large file that the host has
// started, with a "parts" value of at least 1, resumes in parts. Every other case, including a
// large file with no "parts", is sent whole in a single POST that streams the file from disk.
QCoro::Task<QString> uploadOne(HostClient client, DraftAttachment file, QString account, bool checkExisting,
                               std::shared_ptr<CancelToken> cancel)
{
    const QString id = file.hostId();
    const qint64 size = HostClient::fileSize(file.file);
    // The comparison is strict: a file of exactly partSize bytes counts as small.
    const bool large = size > HostClient::partSize;
    if (checkExisting || large) {
        const UploadCheck check = co_await checkUpload(client, file, account, cancel);
        if (check.exists)
            co_return id;
        if (large && check.parts && *check.parts >= 1) {
            // The part length is capped at partSize even when the host asks for more.
            co_await uploadParts(client, file, account, size, qMin(*check.parts, HostClient::partSize),
                                 check.received.value_or(0), cancel);
            co_return id;
        }
    }
    HostClient::Options options;
    options.method = QString::fromUtf8("POST");
    options.query = fileQuery(account, file);
    options.upload = file.file;
    options.cancel = cancel;
    const HostReply reply = co_await attachments(client, options);
    // The host must echo the same identifier; any other id counts as unconfirmed.
    if (decodeJson<Uploaded>(reply.body).id != id)
        throw HostError(texts::uploadNotConfirmed());
    co_return id;
}

// One file of a concurrent upload: the first failure of any file cancels the
// others and is the one reported.
struct Shared
{
    // One token for every file of the upload, so cancelling it stops all the requests still in
    // flight.
    std::shared_ptr<CancelToken> cancel = CancelToken::make();
    // Only the first failure is stored; later ones are dropped.
    std::exception_ptr firstError;
};

// Returns no id on failure instead of throwing, so upload can still await every other side before
// reporting the stored error.
QCoro::Task<std::optional<QString>> uploadSide(HostClient client, DraftAttachment file, QString account,
                                               bool checkExisting, std::shared_ptr<Shared> shared)
{
    try {
        co_return co_await uploadOne(client, file, account, checkExisting, shared->cancel);
    } catch (...) {
        // A later failure, often caused by the cancellation itself, neither replaces the first
        // error nor cancels again.
        if (!shared->firstError) {
            shared->firstError = std::current_exception();
            shared->cancel->cancel();
        }
    }
    co_return std::nullopt;
}
} // namespace

// A missing file measures 0 bytes, so it counts as small.
qint64 HostClient::fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

QCoro::Task<QStringList> HostClient::upload(QList<DraftAttachment> files, QString account, bool checkExisting) const
{
    const HostClient client = *this;
    QStringList ids;
    if (files.isEmpty())
        co_return ids;
    const bool anyLarge = std::any_of(files.begin(), files.end(),
                                      [](const DraftAttachment &file) { return fileSize(file.file) > partSize; });
    if (anyLarge) {
        // Large files never go side by side: one file after another.
        for (const DraftAttachment &file : files)
            ids.append(co_await uploadOne(client, file, account, checkExisting, nullptr));
        co_return ids;
    }
    auto shared = std::make_shared<Shared>();
    std::vector<QCoro::Task<std::optional<QString>>> sides;
    sides.reserve(size_t(files.size()));
    // Every task is created before any is awaited, so the small files are uploaded together.
    for (const DraftAttachment &file : files)
        sides.push_back(uploadSide(client, file, account, checkExisting, shared));
    for (qsizetype i = 0; i < files.size(); ++i)
    {
        // Awaiting in file order keeps each id at the index of its file. A failed file leaves an
        // empty string, but the stored error is thrown below before the list is returned.
        const std::optional<QString> id = co_await std::move(sides[size_t(i)]);
        ids.append(id.value_or(QString()));
    }
    if (shared->firstError)
        std::rethrow_exception(shared->firstError);
    co_return ids;
}
