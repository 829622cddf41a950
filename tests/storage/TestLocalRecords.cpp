/*
 * Checks that records saved under a group and an identifier land in private folders below the XDG
 * data home, are read back by type, and survive odd identifiers, bad group names and damaged
 * files. It also checks how the transcript disk cache encodes its entries, ignores entries past
 * their age limit and prunes by count and total size. Each test starts from an empty data home, so
 * no test sees another's files.
 */
#include "FileModes.h"
#include "FileTimes.h"

#include "platform/UserError.h"
#include "storage/CachedTranscript.h"
#include "storage/LocalRecords.h"
#include "storage/TranscriptDiskCache.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace testlocalrecords {

using namespace filemodes;

namespace {
// A minimal record type; fromJson requires the "text" key, which is why an object without it reads
// back as nothing in the damaged-record test.
struct Note
{
    QString text;
    static Note fromJson(const JsonReader &json) { return Note{json.required<QString>("text")}; }
    QJsonObject toJson() const { return QJsonObject{{QStringLiteral("text"), text}}; }
};

} // namespace

// Holds one temporary folder for the whole run and empties it before each test, so every test
// begins with no records and no folders.
class TestLocalRecords : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // The folder's contents are removed and the folder is made again, so its path stays the same.
    // Pointing XDG_DATA_HOME at it makes LocalRecords::root() resolve inside it, as the first save
    // test confirms.
    void init()
    {
        QVERIFY(m_home.isValid());
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }

    // Each row gives a fixed expected key for an input text, including the empty text, so the
    // hashing can't change unnoticed.
    void keyIsTheHexDigestOfTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("abc") << "abc" << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    }
    void keyIsTheHexDigestOfTheText()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(LocalRecords::key(text), key);
    }

    // Every folder the save has to make gets mode 0700 and the record gets 0600. The record's file
    // name is the identifier's key plus ".json", so the identifier itself never reaches the file
    // system.
    void firstSaveMakesPrivateFoldersAndFile()
    {
        LocalRecords::save(Note{QStringLiteral("hello")}, QStringLiteral("answers"), QStringLiteral("draft:1"));
        const QString root = LocalRecords::root();
        QCOMPARE(root, m_home.path() + QStringLiteral("/VirureVOR/PrivateRecords"));
        QCOMPARE(modeOf(m_home.path() + QStringLiteral("/VirureVOR")), k0700);
        QCOMPARE(modeOf(root), k0700);
        QCOMPARE(modeOf(root + QStringLiteral("/answers")), k0700);
        const QString file = LocalRecords::url(QStringLiteral("answers"), QStringLiteral("draft:1"));
        QCOMPARE(modeOf(file), k0600);
        QCOMPARE(QFileInfo(file).fileName(), LocalRecords::key(QStringLiteral("draft:1")) + QStringLiteral(".json"));
        const auto back = LocalRecords::read<Note>(QStringLiteral("answers"), QStringLiteral("draft:1"));
        QVERIFY(back);
        QCOMPARE(back->text, QStringLiteral("hello"));
        // No temporary file is left beside the record.
        QCOMPARE(QDir(root + QStringLiteral("/answers")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A folder that already exists, here opened to group and others, keeps its mode. Only the
    // folders the save creates itself are made private.
    void existingFoldersKeepTheirMode()
    {
        const QString app = m_home.path() + QStringLiteral("/VirureVOR");
        QVERIFY(QDir().mkpath(app));
        const QFile::Permissions open = k0700 | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(app, open));
        LocalRecords::save(Note{QStringLiteral("x")}, QStringLiteral("outbox"), QStringLiteral("a"));
        QCOMPARE(modeOf(app), open);
        QCOMPARE(modeOf(LocalRecords::root()), k0700);
    }

    // The rows cover path climbing, separators, a control character, non-ASCII text and the empty
    // string. Each must still become exactly one file in its group.
    void identifiersNeverLeaveTheirGroup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("slashes") << "../../etc/passwd";
        QTest::newRow("colons") << "scope:account:request";
        QTest::newRow("newline") << "a\nb";
        QTest::newRow("chinese") << "新对话";
        QTest::newRow("empty") << "";
    }
    // The single file in the folder must be named by the key. Reading back returns the original
    // identifier, so the mapping is lossless for the caller.
    void identifiersNeverLeaveTheirGroup()
    {
        QFETCH(QString, id);
        LocalRecords::save(Note{id}, QStringLiteral("transcripts"), id);
        const QStringList files = QDir(LocalRecords::root() + QStringLiteral("/transcripts")).entryList(QDir::Files);
        QCOMPARE(files, QStringList{LocalRecords::key(id) + QStringLiteral(".json")});
        QCOMPARE(LocalRecords::read<Note>(QStringLiteral("transcripts"), id)->text, id);
        // The same identifier in another group is another file.
        QVERIFY(!LocalRecords::read<Note>(QStringLiteral("outbox"), id));
    }

    // Groups are used as folder names directly, so each of these rows must be refused rather than
    // hashed.
    void groupsMustBePlainFolderNames_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("parent") << "..";
        QTest::newRow("nested") << "a/b";
        QTest::newRow("escape") << "../outside";
        QTest::newRow("empty") << "";
    }
    // A bad group makes save throw FileError and makes readBytes return nothing. No folder may
    // appear outside the records root.
    void groupsMustBePlainFolderNames()
    {
        QFETCH(QString, group);
        QVERIFY_THROWS_EXCEPTION(FileError, LocalRecords::save(Note{QStringLiteral("x")}, group, QStringLiteral("id")));
        QVERIFY(!LocalRecords::readBytes(group, QStringLiteral("id")));
        QVERIFY(!QFileInfo::exists(m_home.path() + QStringLiteral("/VirureVOR/outside")));
    }

    // Neither a failed read nor a remove of an absent record may create the root folder.
    void readingAMissingRecordCreatesNothing()
    {
        QVERIFY(!LocalRecords::read<Note>(QStringLiteral("indexes"), QStringLiteral("nope")));
        QVERIFY(!QFileInfo::exists(LocalRecords::root()));
        LocalRecords::remove(QStringLiteral("indexes"), QStringLiteral("nope"));
        QVERIFY(!QFileInfo::exists(LocalRecords::root()));
    }

    // The rows are cut-off JSON, an object of the wrong shape, and valid JSON that isn't an
    // object.
    void damagedRecordReadsAsNothingAndIsReplacedBySave_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{\"text\": ");
        QTest::newRow("other shape") << QByteArray("{\"title\": \"x\"}");
        QTest::newRow("array") << QByteArray("[1]");
    }
    // saveBytes stores the bytes unchecked. A typed read then yields nothing, but the file stays
    // until a normal save replaces it.
    void damagedRecordReadsAsNothingAndIsReplacedBySave()
    {
        QFETCH(QByteArray, content);
        LocalRecords::saveBytes(content, QStringLiteral("answers"), QStringLiteral("k"));
        QVERIFY(!LocalRecords::read<Note>(QStringLiteral("answers"), QStringLiteral("k")));
        QVERIFY(QFileInfo::exists(LocalRecords::url(QStringLiteral("answers"), QStringLiteral("k"))));
        LocalRecords::save(Note{QStringLiteral("fixed")}, QStringLiteral("answers"), QStringLiteral("k"));
        QCOMPARE(LocalRecords::read<Note>(QStringLiteral("answers"), QStringLiteral("k"))->text, QStringLiteral("fixed"));
    }

    // The revision keeps its quote marks as given. The data holds a 0xff byte and is built with an
    // explicit length of 12, so binary bytes must survive the round trip.
    void cachedTranscriptKeepsItsFields()
    {
        const QDateTime date(QDate(2026, 12, 1), QTime(10, 0, 0, 250), Qt::UTC);
        const CachedTranscript with{QStringLiteral("\"t7\""), QByteArray("{\"id\":\"s\"}\n\xff", 12), date};
        const QJsonObject json = with.toJson();
        // Dates count seconds from 2001-01-01 UTC.
        QCOMPARE(json.value(QStringLiteral("date")).toDouble(), 817'812'000.25);
        const auto back = decodeJson<CachedTranscript>(QJsonDocument(json).toJson());
        QCOMPARE(back.revision, with.revision);
        QCOMPARE(back.data, with.data);
        QCOMPARE(back.date, date);
        const CachedTranscript without{std::nullopt, QByteArray("x"), date};
        QVERIFY(!without.toJson().contains(QStringLiteral("revision")));
        // "***" is not valid Base64 data, so decoding must throw rather than yield an empty
        // payload.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<CachedTranscript>(R"({"data":"***","date":1})"));
    }

    // A record exactly maxAgeSeconds old counts as expired, and one 5 s younger is still returned.
    // The age is measured from the record's own date against the given now.
    void diskCacheForgetsRecordsAWeekOld()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        LocalRecords::save(CachedTranscript{std::nullopt, "old", now.addSecs(-TranscriptDiskCache::maxAgeSeconds)},
                           TranscriptDiskCache::group, QStringLiteral("old"));
        LocalRecords::save(CachedTranscript{QStringLiteral("r"), "new", now.addSecs(-TranscriptDiskCache::maxAgeSeconds + 5)},
                           TranscriptDiskCache::group, QStringLiteral("new"));
        QVERIFY(!TranscriptDiskCache::read(QStringLiteral("old"), now));
        const auto fresh = TranscriptDiskCache::read(QStringLiteral("new"), now);
        QVERIFY(fresh);
        QCOMPARE(fresh->data, QByteArray("new"));
        QCOMPARE(fresh->revision, QStringLiteral("r"));
        // A record that cannot be read is left in place, not deleted.
        QVERIFY(QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("old"))));
    }

    // All 21 records carry the same date, but their modification times run from now-1000 to
    // now-980. Pruning therefore orders by file time, and only k0, the oldest, is removed.
    void pruneKeepsTheTwentyNewest()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 21; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            TranscriptDiskCache::write(key, std::nullopt, "x", now);
            filetimes::setModified(LocalRecords::url(TranscriptDiskCache::group, key), now.addSecs(-1000 + i));
        }
        TranscriptDiskCache::prune(now);
        QVERIFY(!QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("k0"))));
        for (int i = 1; i < 21; ++i)
            QVERIFY(QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("k%1").arg(i))));
    }

    // 15 MiB becomes about 20 MiB after Base64's 4-to-3 growth. The small record's time of -500
    // makes it the oldest, so it falls past the cutoff despite its size.
    void pruneKeepsFortyMebibytesCountedFromTheNewest()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray big(15 * 1024 * 1024, 'a'); // about 20 MiB once in Base64
        for (int i = 0; i < 3; ++i) {
            const QString key = QStringLiteral("b%1").arg(i);
            LocalRecords::save(CachedTranscript{std::nullopt, big, now}, TranscriptDiskCache::group, key);
            filetimes::setModified(LocalRecords::url(TranscriptDiskCache::group, key), now.addSecs(-100 + i));
        }
        LocalRecords::save(CachedTranscript{std::nullopt, "x", now}, TranscriptDiskCache::group, QStringLiteral("small"));
        filetimes::setModified(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("small")), now.addSecs(-500));
        TranscriptDiskCache::prune(now);
        // b2 alone is ~20 MiB; with b1 the total passes 40 MiB, so b1, b0
        // and the older small record all go.
        QVERIFY(QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("b2"))));
        QVERIFY(!QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("b1"))));
        QVERIFY(!QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("b0"))));
        QVERIFY(!QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("small"))));
    }

    // Only write is called after the stale file is aged. The stale file vanishing shows that write
    // prunes the group itself.
    void pruneDeletesFilesOlderThanAWeek()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        TranscriptDiskCache::write(QStringLiteral("stale"), std::nullopt, "x", now);
        filetimes::setModified(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("stale")),
                    now.addSecs(-TranscriptDiskCache::maxAgeSeconds - 10));
        TranscriptDiskCache::write(QStringLiteral("fresh"), std::nullopt, "x", now);
        QVERIFY(!QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("stale"))));
        QVERIFY(QFileInfo::exists(LocalRecords::url(TranscriptDiskCache::group, QStringLiteral("fresh"))));
    }
};

} // namespace testlocalrecords

// Runs the tests without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(testlocalrecords::TestLocalRecords)
#include "TestLocalRecords.moc"
