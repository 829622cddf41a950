/*
 * Checks how prompt bodies are staged into the outbox. Duplicates collapse onto one entry, either
 * by request identifier or by an identical recent prompt. Malformed bodies are refused, and
 * attachments are copied into a per-record folder with private permissions. Stored records decode
 * and encode again. Each slot runs inside an OutboxHome begun in init and ended in cleanup, and
 * advances its clock between staging calls. Entries are read back through OutboxStaging::entries
 * and saved, always through the HostClient whose scope staged them, and are removed through
 * OutboxDispatch::discardLocalCopy.
 */
#include "ExpectThrow.h"
#include "OutboxFixtures.h"
#include "text/Localization.h"

#include "TestEnvironment.h"
#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "model/HostError.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"
#include "storage/LocalRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace testoutboxstaging {

using namespace outboxtest;

namespace {
// Parses the entry's stored payload bytes as JSON; bytes that do not parse give a null document
// and so an empty object, which would fail the comparisons that use it.
QJsonObject payloadOf(const OutboxEntry &entry)
{
    return QJsonDocument::fromJson(entry.payload).object();
}
} // namespace

// Every slot stages through the static OutboxStaging functions, so the only per-test state is
// m_home, which holds the record root, the clock and the breadcrumbs counted below.
class TestOutboxStaging : public QObject
{
    Q_OBJECT
    OutboxHome m_home;

private slots:
    // Begun before and ended after every slot, so the entry counts each test asserts start from an
    // outbox holding nothing staged by an earlier slot.
    void init() { m_home.begin(); }
    void cleanup() { m_home.end(); }

    // The same body staged twice, five seconds apart, must come back as the very same entry and
    // leave a single record.
    void stagingTheSameBodyTwiceWritesOnce()
    {
        const HostClient host = client();
        const QJsonObject body = prompt(QStringLiteral("hello"));
        const OutboxEntry first = OutboxStaging::stage(host, body, {}, QStringLiteral("hello"), std::nullopt);
        // Moving the clock makes a second write detectable, since a rewritten entry would carry a
        // later created time and fail the equality below.
        m_home.clock().advance(5);
        const OutboxEntry second =
            OutboxStaging::stage(host, body, {}, QStringLiteral("hello"), std::nullopt);
        QCOMPARE(second, first);
        // Exactly one staging breadcrumb shows that the second call wrote nothing.
        QCOMPARE(breadcrumbs(QStringLiteral("outbox_staged")), 1);
        // A freshly staged entry has its attempted flag present and false, unlike a stored record
        // that omits it (see storedRecordsDecode).
        QCOMPARE(first.attempted, std::optional<bool>(false));
        QCOMPARE(OutboxStaging::entries(host).size(), 1);
    }

    // One request identifier may stage only one content: a second body with the same identifier
    // but a different prompt is refused with a HostError.
    void aRequestIdentifierCannotCarryOtherContent()
    {
        const HostClient host = client();
        const QString request = QStringLiteral("6F1B3E0A-0000-4000-8000-000000000001");
        const OutboxEntry first = OutboxStaging::stage(host, prompt(QStringLiteral("one"), request), {},
                                                       std::nullopt, std::nullopt);
        EXPECT_THROW(HostError, error,
                     OutboxStaging::stage(host, prompt(QStringLiteral("two"), request), {}, std::nullopt,
                                          std::nullopt));
        QCOMPARE(error->message(), L("请求编号已用于不同内容"));
        // saved() reads the stored copy back; equality with first shows the refused call left the
        // existing record untouched.
        QCOMPARE(OutboxStaging::saved(host, first), first);
    }

    // Three bodies that each break one identifier rule: no requestId, no accountId, and a
    // requestId that is a number instead of a string.
    void bodyWithoutIdentifiersIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QJsonObject noRequest = prompt(QStringLiteral("x"));
        noRequest.remove(QStringLiteral("requestId"));
        QJsonObject noAccount = prompt(QStringLiteral("x"));
        noAccount.remove(QStringLiteral("accountId"));
        QJsonObject numericRequest = prompt(QStringLiteral("x"));
        // QJsonObject::insert replaces the existing requestId value, so this row keeps the key but
        // gives it an integer type.
        numericRequest.insert(QStringLiteral("requestId"), 42);
        QTest::newRow("no request") << noRequest;
        QTest::newRow("no account") << noAccount;
        QTest::newRow("request not text") << numericRequest;
    }
    void bodyWithoutIdentifiersIsRefused()
    {
        QFETCH(QJsonObject, body);
        const HostClient host = client();
        QVERIFY_THROWS_EXCEPTION(HostError, OutboxStaging::stage(host, body, {}, std::nullopt, std::nullopt));
        // The refusal happens before anything is written, so the scope's entry list stays empty.
        QVERIFY(OutboxStaging::entries(host).isEmpty());
    }

    // A prompt repeated by accident collapses onto the waiting entry, but
    // only without files and within ten minutes.
    void repeatedPromptCollapses_data()
    {
        // Seconds between the two stagings, whether each carries a file, and whether the second
        // should land on the first entry.
        QTest::addColumn<double>("later");
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<bool>("collapses");
        // 599 s collapses and 600 s does not, so the ten-minute window is strict: at exactly 600 s
        // a new entry is made.
        QTest::newRow("soon after") << 599.0 << false << true;
        QTest::newRow("ten minutes after") << 600.0 << false << false;
        QTest::newRow("with a file") << 10.0 << true << false;
    }
    void repeatedPromptCollapses()
    {
        QFETCH(double, later);
        QFETCH(bool, withFiles);
        QFETCH(bool, collapses);
        const HostClient host = client();
        QList<DraftAttachment> files;
        // The file row builds an attachment before each staging call, so both calls carry a file
        // and the 10 s gap alone cannot explain a split.
        if (withFiles)
            files = {attachment(m_home.path() + QStringLiteral("/drafts"), "abc")};
        const OutboxEntry first =
            OutboxStaging::stage(host, prompt(QStringLiteral("same")), files, std::nullopt, std::nullopt);
        m_home.clock().advance(later);
        if (withFiles)
            files = {attachment(m_home.path() + QStringLiteral("/drafts"), "abc")};
        const OutboxEntry second =
            OutboxStaging::stage(host, prompt(QStringLiteral("same")), files, std::nullopt, std::nullopt);
        // Collapsing means the second call returns the first entry's id; otherwise two entries are
        // listed.
        QCOMPARE(second.id == first.id, collapses);
        QCOMPARE(OutboxStaging::entries(host).size(), collapses ? 1 : 2);
    }

    // The same prompt text under a fresh request identifier and a different account argument must
    // stay a separate entry.
    void anotherAccountDoesNotCollapse()
    {
        const HostClient host = client();
        OutboxStaging::stage(host, prompt(QStringLiteral("same")), {}, std::nullopt, std::nullopt);
        OutboxStaging::stage(
            host, prompt(QStringLiteral("same"), QUuid::createUuid().toString(), QStringLiteral("other")), {},
            std::nullopt, std::nullopt);
        QCOMPARE(OutboxStaging::entries(host).size(), 2);
    }

    // Checks what the staged payload holds, with and without files, and where the file copies go.
    void payloadCarriesInlineAndAttachments()
    {
        const HostClient host = client();
        const OutboxEntry bare =
            OutboxStaging::stage(host, prompt(QStringLiteral("no files")), {}, std::nullopt, std::nullopt);
        QCOMPARE(payloadOf(bare).value(QStringLiteral("attachments")).toArray(), QJsonArray());
        // With no files the payload carries an empty attachments array and inline set to true.
        QCOMPARE(payloadOf(bare).value(QStringLiteral("inline")).toBool(), true);
        // The payload is canonical: compact, keys sorted.
        QCOMPARE(bare.payload, QJsonDocument(payloadOf(bare)).toJson(QJsonDocument::Compact));

        // Drafts live under the home path; the staged copies must end up in the outbox's own copy
        // folder, not here.
        const QString drafts = m_home.path() + QStringLiteral("/drafts");
        const DraftAttachment a = attachment(drafts, "first");
        // The second attachment is flagged as a photo and given a non-ASCII name, which must
        // survive staging unchanged.
        const DraftAttachment b = attachment(drafts, "second", true, L("照片-1.png"));
        QJsonObject body = prompt(QStringLiteral("two files"));
        // A stale attachments value in the body must be replaced by the ids of the files actually
        // staged.
        body.insert(QStringLiteral("attachments"), QJsonArray{QStringLiteral("stale")});
        const OutboxEntry withFiles =
            OutboxStaging::stage(host, body, {a, b}, QStringLiteral("typed"), QStringLiteral("quoted"));
        // Ids appear in staging order, a then b, lowercase and without braces.
        QCOMPARE(payloadOf(withFiles).value(QStringLiteral("attachments")).toArray(),
                 (QJsonArray{a.id.toString(QUuid::WithoutBraces).toLower(),
                             b.id.toString(QUuid::WithoutBraces).toLower()}));
        QCOMPARE(withFiles.files.size(), 2);
        QCOMPARE(withFiles.files.at(1).name, L("照片-1.png"));
        QVERIFY(withFiles.files.at(1).isPhoto);
        const QString folder = OutboxStaging::copyFolder(withFiles.recordId());
        // The copy's file name is the same id in uppercase, inside the folder derived from the
        // entry's record id.
        QCOMPARE(withFiles.files.at(0).file, folder + u'/' + a.id.toString(QUuid::WithoutBraces).toUpper());
        QFile copy(withFiles.files.at(0).file);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy holds the draft's bytes.
        QCOMPARE(copy.readAll(), QByteArray("first"));
        // The text and quote arguments of stage are stored on the entry as given.
        QCOMPARE(withFiles.text, std::optional<QString>(QStringLiteral("typed")));
        QCOMPARE(withFiles.quote, std::optional<QString>(QStringLiteral("quoted")));
    }

    // Folders on the path to a staged copy must be mode 0700 and the record and copied file 0600.
    void stagedFilesArePrivate()
    {
        const HostClient host = client();
        const DraftAttachment a = attachment(m_home.path() + QStringLiteral("/drafts"), "secret");
        const OutboxEntry entry =
            OutboxStaging::stage(host, prompt(QStringLiteral("private")), {a}, std::nullopt, std::nullopt);
        const QString root = LocalRecords::root();
        for (const QString &folder :
             {root, root + QStringLiteral("/outbox"), root + QStringLiteral("/outgoing-files"),
              OutboxStaging::copyFolder(entry.recordId())})
            QCOMPARE(modeOf(folder), k0700);
        // The record file itself, located by the "outbox" kind and the entry's record id.
        QCOMPARE(modeOf(LocalRecords::url(QStringLiteral("outbox"), entry.recordId())), k0600);
        QCOMPARE(modeOf(entry.files.at(0).file), k0600);
    }

    // A file already at the copy path is kept as it is: staging does not copy the draft over it.
    void anExistingCopyIsNotCopiedAgain()
    {
        const HostClient host = client();
        const DraftAttachment a = attachment(m_home.path() + QStringLiteral("/drafts"), "original");
        const QJsonObject body = prompt(QStringLiteral("copy once"));
        const QString request = body.value(QStringLiteral("requestId")).toString();
        // Built from the host's local scope, the account "demo" and the body's request identifier,
        // which must match what stage derives for it to find this folder.
        const QString folder = OutboxStaging::copyFolder(
            OutboxEntry::recordId(host.localScope(), QStringLiteral("demo"), request));
        QDir().mkpath(folder);
        QFile existing(folder + u'/' + a.id.toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("already here");
        existing.close();
        const OutboxEntry entry = OutboxStaging::stage(host, body, {a}, std::nullopt, std::nullopt);
        QFile copy(entry.files.at(0).file);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy still holds the pre-existing bytes, not the draft's "original".
        QCOMPARE(copy.readAll(), QByteArray("already here"));
    }

    // The preview counts user-perceived characters, not UTF-16 units.
    void previewIsTheFirst120Characters()
    {
        const HostClient host = client();
        QString text;
        for (int i = 0; i < 200; ++i)
            text += i % 2 ? L("字") : QStringLiteral("👍🏽");
        const OutboxEntry entry = OutboxStaging::stage(host, prompt(text), {}, std::nullopt, std::nullopt);
        QCOMPARE(entry.preview, text.left(60 * 4 + 60));
        QJsonObject noPrompt = prompt(QString());
        // A body with no prompt key at all still stages, with an empty preview and an empty
        // prompt().
        noPrompt.remove(QStringLiteral("prompt"));
        const OutboxEntry empty = OutboxStaging::stage(host, noPrompt, {}, std::nullopt, std::nullopt);
        QCOMPARE(empty.preview, QString());
        QCOMPARE(empty.prompt(), QString());
    }

    // Entries belong to the scope of the client that staged them: a new token on the same address,
    // or another address, sees none of them.
    void entriesBelongToOneScope()
    {
        const HostClient a = client();
        const HostClient sameHostNewToken =
            client(QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("token-b"));
        const HostClient otherHost = client(QStringLiteral("http://10.0.0.2:43117/"));
        const OutboxEntry mine =
            OutboxStaging::stage(a, prompt(QStringLiteral("mine")), {}, std::nullopt, std::nullopt);
        OutboxStaging::stage(sameHostNewToken, prompt(QStringLiteral("new token")), {}, std::nullopt,
                             std::nullopt);
        OutboxStaging::stage(otherHost, prompt(QStringLiteral("other host")), {}, std::nullopt, std::nullopt);
        QCOMPARE(OutboxStaging::entries(a), QList<OutboxEntry>{mine});
        // A client with a different token does not find the entry, so the token takes part in the
        // scope.
        QCOMPARE(OutboxStaging::saved(sameHostNewToken, mine), std::nullopt);
        // Discarding through another scope leaves the entry alone.
        OutboxDispatch::discardLocalCopy(otherHost, mine);
        // Discarding through the other host's scope left the entry in place.
        QCOMPARE(OutboxStaging::saved(a, mine), mine);
        OutboxDispatch::discardLocalCopy(a, mine);
        // Discarding through its own scope removes it; the repeat call after this must not throw.
        QCOMPARE(OutboxStaging::saved(a, mine), std::nullopt);
        OutboxDispatch::discardLocalCopy(a, mine); // already gone: nothing to report
    }

    // Entries list in creation order, oldest first; one second between stagings gives each a
    // distinct created time.
    void entriesAreOldestFirst()
    {
        const HostClient host = client();
        const OutboxEntry first =
            OutboxStaging::stage(host, prompt(QStringLiteral("1")), {}, std::nullopt, std::nullopt);
        m_home.clock().advance(1);
        const OutboxEntry second =
            OutboxStaging::stage(host, prompt(QStringLiteral("2")), {}, std::nullopt, std::nullopt);
        m_home.clock().advance(1);
        const OutboxEntry third =
            OutboxStaging::stage(host, prompt(QStringLiteral("3")), {}, std::nullopt, std::nullopt);
        QCOMPARE(OutboxStaging::entries(host), (QList<OutboxEntry>{first, second, third}));
    }

    // Records written by other versions: optional members may be missing;
    // a record missing a required member reads as absent.
    void storedRecordsDecode_data()
    {
        // Raw stored JSON and whether it must decode into an entry.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        // One file item whose file member is a file URL with escaped slashes; only the first row
        // uses it.
        const QByteArray files =
            R"("files":[{"id":"6F1B3E0A-0000-4000-8000-0000000000AA","name":"a.txt","file":"file:\/\/\/tmp\/a","isPhoto":false}])";
        QTest::newRow("without optional members")
            << QByteArray(
                   R"({"id":"r","scope":"S","account":"demo","preview":"p","created":10.5,"payload":"e30=",)") +
                   files + "}"
            << true;
        // The same shape as the first row without preview, which is required, so the record reads
        // as absent.
        QTest::newRow("missing preview")
            << QByteArray(
                   R"({"id":"r","scope":"S","account":"demo","created":10.5,"payload":"e30=","files":[]})")
            << false;
        // A payload that is not Base64 makes the whole record unreadable.
        QTest::newRow("payload not Base64")
            << QByteArray(
                   R"({"id":"r","scope":"S","account":"demo","preview":"","created":1,"payload":"%%","files":[]})")
            << false;
        // A file member that is not a file URL also makes the record unreadable.
        QTest::newRow("file not a file URL")
            << QByteArray(
                   R"({"id":"r","scope":"S","account":"demo","preview":"","created":1,"payload":"e30=","files":[{"id":"6F1B3E0A-0000-4000-8000-0000000000AA","name":"a","file":"https:\/\/x\/a","isPhoto":false}]})")
            << false;
    }
    void storedRecordsDecode()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        // Written under the key "S:demo:r", which joins the record's scope, account and id fields.
        LocalRecords::saveBytes(json, QStringLiteral("outbox"), QStringLiteral("S:demo:r"));
        const auto entry =
            LocalRecords::read<OutboxEntry>(QStringLiteral("outbox"), QStringLiteral("S:demo:r"));
        QCOMPARE(entry.has_value(), reads);
        // Only the first row decodes, so the checks below, including files.at(0), run only for a
        // record that has one file.
        if (!entry)
            return;
        // Optional members absent from the JSON read as nullopt, not as defaults.
        QCOMPARE(entry->attempted, std::nullopt);
        QCOMPARE(entry->text, std::nullopt);
        // The stored file URL is turned into a local path.
        QCOMPARE(entry->files.at(0).file, QStringLiteral("/tmp/a"));
        // The stored number 10.5 goes through the same date decoding LocalRecords uses.
        QCOMPARE(entry->created, LocalRecords::decodeDate(10.5));
        // And back: the same keys, optional ones left out.
        QCOMPARE(QJsonDocument::fromJson(json).object(), entry->toJson());
    }
};

} // namespace testoutboxstaging

// Runs with a QCoreApplication and no widgets.
QTEST_GUILESS_MAIN(testoutboxstaging::TestOutboxStaging)
#include "TestOutboxStaging.moc"
