#include "Await.h"
#include "DemoConversation.h"
#include "ExpectThrow.h"
#include "SharedHaptics.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/Conversation.h"
#include "model/Job.h"
#include "platform/Clock.h"
#include "preview/core/PageRules.h"
#include "preview/core/ResourcePreviewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/time.h>

namespace testpreviewloading {

namespace {
// Creates the parent folders first, so nested fixture paths such as `site/img/logo.png` can be
// written.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

SavedHost savedHost(const StandInHost &host)
{
    SavedHost saved;
    saved.pairing = host.pairing();
    saved.alias = QStringLiteral("Studio");
    return saved;
}
} // namespace

// The preview's loading against the stand-in host: the description, the
// downloaded copy written as it arrives, the text with its limit, pages
// above the size limit, folders, failures, and the host's asset answers.
class TestPreviewLoading final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    // The language fixes the error and notice texts that are compared below in Chinese.
    TestEnvironment m_env{Language::chinese};
    QTemporaryDir m_work;
    std::unique_ptr<StandInHost> m_host;
    Conversation m_conversation;

    // Builds a preview for a link resolved against the working folder. The quote callback appends
    // each quoted text to `quotes` when a list is given and drops it otherwise.
    std::unique_ptr<ResourcePreviewModel> model(const QString &link, QStringList *quotes = nullptr)
    {
        return std::make_unique<ResourcePreviewModel>(ReadingResource(link, m_work.path()),
                                                      savedHost(*m_host), nullptr, m_conversation,
                                                      [quotes](const QString &text) {
                                                          if (quotes)
                                                              quotes->append(text);
                                                      });
    }

    // Sends the JSON with PUT to `files/settings`. An empty object, as sent from `init`, resets
    // the overrides.
    void setFiles(const QJsonObject &settings)
    {
        const HostClient client(m_host->pairing());
        HostClient::Options options;
        options.method = QStringLiteral("PUT");
        options.json = settings;
        await(client.request({QStringLiteral("files"), QStringLiteral("settings")}, options));
    }

    // Asks the host for a file that a page refers to, by account, session, page path and asset
    // name. `await` throws `HostError` on a refusal, which `EXPECT_THROW` catches below.
    HostReply asset(const QString &page, const QString &name)
    {
        HostClient::Options options;
        options.query = Query{{QStringLiteral("account"), m_conversation.accountId},
                              {QStringLiteral("session"), m_conversation.id},
                              {QStringLiteral("path"), page},
                              {QStringLiteral("asset"), name}};
        return await(HostClient(m_host->pairing()).request({QStringLiteral("files")}, options));
    }

private slots:
    void initTestCase()
    {
        // The demo conversation must get an id, because `asset` and the model send it to the host.
        m_host = std::make_unique<StandInHost>();
        demoConversationIn(*m_host, m_work.path(), m_conversation);
        QVERIFY(!m_conversation.id.isEmpty());
        write(m_work.filePath(QStringLiteral("docs/guide.md")), "# Guide\n\nfirst\nsecond line\nthird\n");
        write(m_work.filePath(QStringLiteral("site/index.html")),
              "<html><head><link rel=stylesheet href=style.css></head><body>hi</body></html>");
        write(m_work.filePath(QStringLiteral("site/style.css")), "body { color: red }");
        write(m_work.filePath(QStringLiteral("site/img/logo.png")), QByteArray("\x89PNG\r\n\x1a\n", 8));
        write(m_work.filePath(QStringLiteral(".env")), "SECRET=1");
        write(m_work.filePath(QStringLiteral("report.pdf")), "%PDF-1.4\n%%EOF\n");
    }
    void init() { setFiles({}); }
    void cleanupTestCase() { m_host.reset(); }

    void markdownWithALineLoadsAsSource()
    {
        SharedHaptics haptics;
        QStringList quotes;
        // The `:4` suffix names a line, which makes the preview open as raw source instead of
        // rendered.
        auto preview = model(QStringLiteral("docs/guide.md:4"), &quotes);
        // `loading()` is already true before `load()` is called.
        QVERIFY(preview->loading());
        await(preview->load());
        QVERIFY(!preview->loading());
        QCOMPARE(preview->error(), std::nullopt);
        QCOMPARE(preview->info()->kind, QStringLiteral("markdown"));
        QVERIFY(preview->raw());
        QCOMPARE(preview->content(), previewrules::Content::source);
        QCOMPARE(preview->textLines().at(3), QStringLiteral("second line"));
        // The copy lies in a fresh folder of the private previews folder.
        QVERIFY(preview->local()->startsWith(HostClient::previewsFolder() + u'/'));
        QCOMPARE(QFileInfo(*preview->local()).fileName(), QStringLiteral("guide.md"));
        // The mask of group and other read and execute bits must come out empty, so the previews
        // folder is open to its owner only.
        QCOMPARE(QFileInfo(HostClient::previewsFolder()).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(HostClient::previewsFolder().startsWith(m_home.path() + QStringLiteral("/.cache/")));
        QCOMPARE(haptics.haptics.played().last().kind, HapticKind::action);

        // A quoted line links to that line, not the one the link named.
        QSignalSpy closing(preview.get(), &ResourcePreviewModel::closeRequested);
        preview->quote(previewrules::lineExcerpt(5, QStringLiteral("third")), 5);
        const QString file = preview->info()->path;
        QCOMPARE(quotes,
                 QStringList{QStringLiteral("[guide.md:5](<") + file + QStringLiteral(":5>)\n\nL5: third")});
        QCOMPARE(closing.size(), 1);

        // Without a line the same file opens rendered; two loads make two copies.
        auto plain = model(QStringLiteral("docs/guide.md"));
        await(plain->load());
        QVERIFY(!plain->raw());
        QCOMPARE(plain->content(), previewrules::Content::markdown);
        // Each load writes its own copy, so two previews of the same file hold different paths.
        QVERIFY(*plain->local() != *preview->local());
    }

    void failuresShowAndRetry()
    {
        SharedHaptics haptics;
        // `later.txt` does not exist yet, so the load fails with the host's not-found text and an
        // error haptic. After the file is written, a second `load()` on the same model clears the
        // error.
        auto preview = model(QStringLiteral("later.txt"));
        await(preview->load());
        QCOMPARE(preview->error(), std::optional<QString>(QStringLiteral("文件不存在")));
        QCOMPARE(preview->content(), previewrules::Content::error);
        QCOMPARE(haptics.haptics.played().last().kind, HapticKind::error);
        write(m_work.filePath(QStringLiteral("later.txt")), "now here\n");
        await(preview->load());
        QCOMPARE(preview->error(), std::nullopt);
        QCOMPARE(preview->content(), previewrules::Content::source);
        QCOMPARE(*preview->text(), QStringLiteral("now here\n"));

        // The host never describes what lies outside the working folder.
        auto outside =
            model(QStringLiteral("../") + QFileInfo(m_work.path()).fileName() + QStringLiteral("x/a"));
        await(outside->load());
        QVERIFY(outside->error());
    }

    void remoteFolderIsNoDownload()
    {
        // A folder costs exactly one `GET files` request, which is its description, and leaves no
        // local copy.
        const int before = m_host->requestCount(QStringLiteral("GET files"));
        auto preview = model(QStringLiteral("docs"));
        await(preview->load());
        QCOMPARE(preview->content(), previewrules::Content::folder);
        QCOMPARE(preview->local(), std::nullopt);
        QCOMPARE(preview->error(), std::nullopt);
        QCOMPARE(m_host->requestCount(QStringLiteral("GET files")), before + 1);
    }

    void pdfAndOtherFiles()
    {
        // A PDF gets no text and its own content kind. An image falls to `system`.
        auto pdf = model(QStringLiteral("report.pdf"));
        await(pdf->load());
        QCOMPARE(pdf->info()->mime, QStringLiteral("application/pdf"));
        QCOMPARE(pdf->text(), std::nullopt);
        QCOMPARE(pdf->content(), previewrules::Content::pdf);
        auto image = model(QStringLiteral("site/img/logo.png"));
        await(image->load());
        QCOMPARE(image->content(), previewrules::Content::system);
    }

    void pagesAboveTheLimitAreRefused()
    {
        // One byte above the limit: refused before any download.
        setFiles({{QStringLiteral("big"), QJsonObject{{QStringLiteral("name"), QStringLiteral("huge.html")},
                                                      {QStringLiteral("bytes"), 31457281.0}}}});
        const int before = m_host->requestCount(QStringLiteral("GET files"));
        auto refused = model(QStringLiteral("huge.html"));
        await(refused->load());
        QCOMPARE(refused->error(), std::optional<QString>(QStringLiteral("文件超过 30 MB，请在主机上打开")));
        // Only the description request was made, so the file was refused before any download.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET files")), before + 1);

        // Exactly the limit: downloaded whole, written as it arrived, and only
        // its first 1,000,000 bytes read, with the notice after them.
        setFiles({{QStringLiteral("big"), QJsonObject{{QStringLiteral("name"), QStringLiteral("huge.html")},
                                                      {QStringLiteral("bytes"), 31457280.0}}}});
        // Exactly 30 × 1048576 bytes is allowed. The whole file lands on disk, while the text ends
        // with the notice that only the first part is shown.
        auto page = model(QStringLiteral("huge.html"));
        await(page->load());
        QCOMPARE(page->error(), std::nullopt);
        QCOMPARE(QFileInfo(*page->local()).size(), 31457280);
        QVERIFY(page->text()->endsWith(QStringLiteral("\n\n预览仅显示前 1 MB，请打开原文件查看全部。")));
        QCOMPARE(page->content(), previewrules::Content::page);
        // `setRaw(true)` switches a rendered page to its source.
        page->setRaw(true);
        QCOMPARE(page->content(), previewrules::Content::source);
    }

    void brokenDownloadLeavesNoCopy()
    {
        // The first `GET files` request (the description) passes, and the next three are dropped.
        // The check afterwards shows that the failed load left no new folder behind.
        m_host->injectFaults(QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                                    {QStringLiteral("path"), QStringLiteral("files")},
                                                    {QStringLiteral("skip"), 1},
                                                    {QStringLiteral("times"), 3},
                                                    {QStringLiteral("drop"), true}}});
        auto preview = model(QStringLiteral("docs/guide.md"));
        const QStringList before =
            QDir(HostClient::previewsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        await(preview->load());
        QVERIFY(preview->error());
        QCOMPARE(QDir(HostClient::previewsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
    }

    void aReplacedLoadLeavesTheLiveOneAlone()
    {
        // The second load's description is held back, so the first load's
        // answer arrives while the second still runs: it must neither end
        // the second's loading nor put its failure over it.
        for (const bool firstFails : {false, true}) {
            // When `firstFails` is set, the first `GET files` request answers 500 and the delay
            // fault takes no skip. Otherwise the first request passes and the delay skips one, so
            // in both passes the second load's description arrives 1.5 s late.
            QJsonArray faults;
            if (firstFails)
                faults.append(QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                          {QStringLiteral("path"), QStringLiteral("files")},
                                          {QStringLiteral("status"), 500},
                                          {QStringLiteral("body"), QStringLiteral("{\"error\":\"boom\"}")}});
            faults.append(QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                      {QStringLiteral("path"), QStringLiteral("files")},
                                      {QStringLiteral("skip"), firstFails ? 0 : 1},
                                      {QStringLiteral("delayMs"), 1500}});
            m_host->injectFaults(faults);
            auto preview = model(QStringLiteral("docs/guide.md"));
            // Records the state at every `changed` signal, so that a moment of "not loading and no
            // copy" cannot go unseen between the final checks.
            QList<std::pair<bool, bool>> seen; // (loading, has a copy) at each change
            connect(preview.get(), &ResourcePreviewModel::changed, preview.get(),
                    [&seen, &preview] { seen.append({preview->loading(), preview->local().has_value()}); });
            // The second call replaces the first load while the first is still waiting for its
            // answer.
            preview->startLoading();
            preview->startLoading();
            QTRY_VERIFY_WITH_TIMEOUT(!preview->loading(), 30000);
            QCOMPARE(preview->error(), std::nullopt);
            QVERIFY(preview->local());
            QCOMPARE(preview->text(), std::optional<QString>(QStringLiteral("# Guide\n\nfirst\nsecond line\nthird\n")));
            // Loading ended once, with the copy in hand.
            for (const auto &[loading, copy] : std::as_const(seen))
                QVERIFY2(loading || copy, firstFails ? "first load failed" : "first load answered");
            // Clears the faults and counters before the next pass.
            m_host->resetTestState();
        }
    }

    void anEndedPreviewStopsItsDownloadAndRemovesItsCopy()
    {
        // A file far too big to arrive before the preview closes.
        setFiles({{QStringLiteral("big"), QJsonObject{{QStringLiteral("name"), QStringLiteral("huge.log")},
                                                      {QStringLiteral("bytes"), 8.0e9}}}});
        const QString root = HostClient::previewsFolder();
        const QStringList before = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Counts `GET files` downloads that the host saw stopped, read before the preview so that
        // the increase can be checked.
        const int stopped = m_host->requestCount(QStringLiteral("stopped GET files"));
        auto preview = model(QStringLiteral("huge.log"));
        preview->startLoading();
        // The copy is being written.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > before.size(),
                                 30000);
        // Destroying the preview must stop its download, which the counter rising by one shows,
        // and remove the folder holding its partial copy.
        preview.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_host->requestCount(QStringLiteral("stopped GET files")), stopped + 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before, 30000);
        // Clears the huge-file override, so the following loads fetch the real guide.
        setFiles({});

        // A copy that arrived goes with its preview; a file handed to
        // another application stays.
        auto done = model(QStringLiteral("docs/guide.md"));
        await(done->load());
        const QString copy = *done->local();
        QVERIFY(QFileInfo::exists(copy));
        auto kept = model(QStringLiteral("docs/guide.md"));
        await(kept->load());
        // `keepCopy()` keeps the file after its preview is destroyed, while the other preview's
        // file and its folder are removed.
        kept->keepCopy();
        const QString keptCopy = *kept->local();
        done.reset();
        kept.reset();
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(!QFileInfo::exists(QFileInfo(copy).absolutePath()));
        QVERIFY(QFileInfo::exists(keptCopy));

        // A retry's new copy replaces the first.
        auto retried = model(QStringLiteral("docs/guide.md"));
        await(retried->load());
        const QString first = *retried->local();
        // A second `load()` on the same model writes a new copy and deletes the first.
        await(retried->load());
        QVERIFY(*retried->local() != first);
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(*retried->local()));
    }

    void weekOldCopiesGo()
    {
        // The manual clock is installed as the shared clock, and the scope guard puts the previous
        // clock back even when a check returns early.
        ManualClock clock;
        Clock *previous = Clock::setShared(&clock);
        const auto restore = qScopeGuard([previous] { Clock::setShared(previous); });
        const QString root = HostClient::previewsFolder();
        QVERIFY(QDir().mkpath(root + QStringLiteral("/OLD")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/RECENT")));
        for (const auto &[name, days] :
             {std::pair{QStringLiteral("OLD"), 8}, std::pair{QStringLiteral("RECENT"), 6}}) {
            // `OLD` is dated 8 days and `RECENT` 6 days before the clock's time. `utimes` sets
            // both the access and the modification time to that moment.
            const qint64 when = clock.now().addDays(-days).toSecsSinceEpoch();
            const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
            QCOMPARE(::utimes(QFile::encodeName(root + u'/' + name).constData(), times), 0);
        }
        // A load sweeps the previews folder: the 8-day folder goes and the 6-day folder stays.
        auto preview = model(QStringLiteral("docs/guide.md"));
        await(preview->load());
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/OLD")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/RECENT")));
    }

    void linksInsideTheFile()
    {
        auto preview = model(QStringLiteral("docs/guide.md"));
        await(preview->load());
        QStringList nested;
        connect(preview.get(), &ResourcePreviewModel::nestedRequested, this,
                [&nested](const ReadingResource &resource) { nested.append(resource.path); });
        QSignalSpy system(preview.get(), &ResourcePreviewModel::systemOpenRequested);
        // A relative link is resolved against the file's folder and sent as a nested preview with
        // an absolute path. `mailto:` goes out once through `systemOpenRequested` with its URL
        // unchanged.
        preview->open(QStringLiteral("img/a.png"));
        preview->open(QStringLiteral("mailto:a@b.example"));
        QCOMPARE(nested,
                 QStringList{QFileInfo(preview->info()->path).absolutePath() + QStringLiteral("/img/a.png")});
        QCOMPARE(system.size(), 1);
        QCOMPARE(system.first().first().toUrl(), QUrl(QStringLiteral("mailto:a@b.example")));
    }

    void hostServesOnlyThePagesOwnFiles()
    {
        // Assets are requested with the page's absolute path, and names are taken relative to that
        // page's folder.
        const QString page = m_work.filePath(QStringLiteral("site/index.html"));
        const HostReply css = asset(page, QStringLiteral("style.css"));
        QCOMPARE(css.body, QByteArray("body { color: red }"));
        // The host answers assets as a bare `attachment` with their own type, which is exactly
        // what `acceptsReply` accepts.
        QCOMPARE(css.header("Content-Disposition"), std::optional<QByteArray>("attachment"));
        QCOMPARE(css.header("Content-Type"), std::optional<QByteArray>("text/css"));
        QVERIFY(pageassets::acceptsReply(css.header("Content-Type"), css.header("Content-Disposition")));
        QCOMPARE(asset(page, QStringLiteral("img/logo.png")).header("Content-Type"),
                 std::optional<QByteArray>("image/png"));

        // Outside the page's folder, missing, or named with a NUL: nothing.
        for (const QString &name : {QStringLiteral("../.env"), QStringLiteral("../docs/guide.md"),
                                    QStringLiteral("nothing.css"), m_work.filePath(QStringLiteral(".env"))}) {
            EXPECT_THROW(HostError, refused, asset(page, name));
            QCOMPARE(refused->statusCode(), 404);
        }
        // A NUL inside a name gets 400, both as an asset name and inside the path of a described
        // resource.
        EXPECT_THROW(HostError, nul,
                     asset(page, QStringLiteral("style.css") + QChar(0) + QStringLiteral(".png")));
        QCOMPARE(nul->statusCode(), 400);
        EXPECT_THROW(
            HostError, nulPath,
            await(HostClient(m_host->pairing())
                      .resource(ReadingResource::filePath(m_work.filePath(QStringLiteral("docs/guide.md")) +
                                                              QChar(0) + QStringLiteral(".png"),
                                                          std::nullopt),
                                m_conversation)));
        QCOMPARE(nulPath->statusCode(), 400);

        // Test settings: a disposition with parameters (which the page refuses) and a missing asset.
        setFiles({{QStringLiteral("disposition"), QStringLiteral("attachment; filename=style.css")},
                  {QStringLiteral("missing"), QJsonArray{QStringLiteral("img/logo.png")}}});
        const HostReply withParameters = asset(page, QStringLiteral("style.css"));
        QVERIFY(!pageassets::acceptsReply(withParameters.header("Content-Type"),
                                          withParameters.header("Content-Disposition")));
        EXPECT_THROW(HostError, missing, asset(page, QStringLiteral("img/logo.png")));
        QCOMPARE(missing->statusCode(), 404);
    }
};

} // namespace testpreviewloading

// Runs the tests on a `QCoreApplication` with no GUI. The `.moc` include is needed because the
// `Q_OBJECT` class is defined in this `.cpp` file.
QTEST_GUILESS_MAIN(testpreviewloading::TestPreviewLoading)
#include "TestPreviewLoading.moc"
