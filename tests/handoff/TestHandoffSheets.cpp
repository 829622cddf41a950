// The handoff, export and import sheets as the user meets them, against the
// stand-in host with the accounts "demo" and "demo-b" (and the switched-off
// "demo-off"): rows and buttons found by their names, clicked, and each
// sheet rendered light and dark.
#include "SharedLook.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "core/HandoffSheetsWorld.h"
#include "handoff/HandoffProgressCard.h"
#include "handoff/HandoffExportSheet.h"
#include "handoff/HandoffSheet.h"
#include "handoff/HandoffImportSheet.h"
#include "handoff/HandoffSheetParts.h"
#include "handoff/core/ExportSheetModel.h"
#include "handoff/core/HandoffSheetModel.h"
#include "handoff/core/ImportSheetModel.h"
#include "handoff/core/HandoffTalk.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "ui-kit/SourceTag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorosignal.h>

namespace testhandoffsheets {

namespace {
QCoro::Task<> sheetsOpened(int *count)
{
    ++*count;
    co_return;
}

// An export's save chooser that answers at once; empty: cancelled.
QCoro::Task<QString> exportSavedAt(QString path)
{
    co_return path;
}

// An export's save chooser left open until the test answers it.
class HeldExportChooser final : public QObject
{
    Q_OBJECT
public:
    int asked = 0;
    // Answers handed back; the sheet's save has run on by the time it counts.
    int answered = 0;
    QCoro::Task<QString> ask()
    {
        ++asked;
        const QString path = co_await qCoro(this, &HeldExportChooser::answer);
        ++answered;
        co_return path;
    }

signals:
    void answer(const QString &path);
};

QString sheetsRenders()
{
    const QString dir = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/handoff");
    QDir().mkpath(dir);
    return dir;
}
} // namespace

class TestHandoffSheets final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};
    std::unique_ptr<StandInHost> m_host;
    Conversation m_session;
    int m_opened = 0;

    std::shared_ptr<handoffworld::Environment> environment()
    {
        SavedHost host;
        host.pairing = m_host->pairing();
        auto env = std::make_shared<handoffworld::Environment>(host, nullptr);
        env->listAccounts = [] {
            return QList<Account>{handoffworld::account("demo", "Demo"), handoffworld::account("demo-b", "Work")};
        };
        env->currentAccount = [] { return std::optional<Account>(handoffworld::account("demo", "Demo")); };
        env->rememberedMode = [](const QString &) { return QStringLiteral("default"); };
        env->opened = [this](std::optional<QString>, QString, std::optional<QString>, std::optional<QString>) {
            return sheetsOpened(&m_opened);
        };
        env->localSessions = [this] {
            Conversation other = m_session;
            other.id = QStringLiteral("local-2");
            other.title = QStringLiteral("整理发布说明");
            other.preview = QStringLiteral("把三条改动写进说明");
            return QList<Conversation>{m_session, other};
        };
        env->localProjects = [] { return QList<LibraryProject>{LibraryProject{"/w/site", "site", false}}; };
        env->requestedSession = [] { return std::optional<QString>(); };
        return env;
    }

    // The sheets run on the real clock (their progress cards tick on it):
    // a handoff settles after two polls, 0.7 s apart.
    bool driveUntil(const std::function<bool()> &done, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(done, timeoutMs);
    }

    void settings(const QJsonObject &values) { QVERIFY(handoffworld::testSettings(*m_host, values)); }

    template <class T> T *child(QWidget *root, const QString &name) { return root->findChild<T *>(name); }

    void render(QWidget *sheet, const QString &name, SharedLook &look)
    {
        for (const bool dark : {false, true}) {
            look.theme.setDark(dark);
            QCoreApplication::processEvents();
            QVERIFY(sheet->grab().save(sheetsRenders() + u'/' + name +
                                       (dark ? u"-dark.png"_qs : u"-light.png"_qs)));
        }
        look.theme.setDark(false);
    }

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<StandInHost>(handoffworld::twoAccountHost());
        const std::optional<QString> session = handoffworld::startConversation(*m_host, m_env.tempPath());
        QVERIFY(session);
        m_session.id = *session;
        m_session.accountId = QStringLiteral("demo");
        m_session.title = QStringLiteral("修复登录");
        m_session.preview = QStringLiteral("登录按钮在窄窗口里被遮住了");
        m_session.cwd = m_env.tempPath();
    }
    void init() { m_opened = 0; }
    void cleanup()
    {
        m_host->resetTestState();
        settings({{"failure", QJsonObject()}, {"startingForever", false}});
    }
    void cleanupTestCase() { m_host.reset(); }

    // While the handoff runs the progress card shows and the sheet cannot be
    // left: "取消" is disabled, and Escape and closing its window do nothing,
    // so a handoff the host finishes is never left unopened. The wait's
    // deadline ends it with its error line, and the sheet can go again.
    void handoffStaysWhileHandingOff()
    {
        SharedLook look;
        settings({{"startingForever", true}});
        ManualClock clock;
        Clock *previousClock = Clock::setShared(&clock);
        const auto restoreClock = qScopeGuard([previousClock] { Clock::setShared(previousClock); });
        HandoffSheet sheet(environment(), m_session, QStringLiteral("接着修"), std::nullopt);
        sheet.show();
        QVERIFY(driveUntil([&] { return !sheet.model().loadingCheckpoint(); }));
        QVERIFY(child<HandoffCandidateRow>(&sheet, "handoffCandidate-demo-b"));
        QVERIFY(child<HandoffCandidateRow>(&sheet, "handoffCandidate-demo-b")->selected());
        auto *submit = child<QAbstractButton>(&sheet, "handoffSubmit");
        QVERIFY(submit->isEnabled());
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(driveUntil([&] { return sheet.model().handoffPhase() == HandoffPhase::waiting; }));
        auto *progress = child<HandoffProgressCard>(&sheet, "handoffProgress");
        QVERIFY(progress->isVisible());
        QVERIFY(!submit->isEnabled());
        QVERIFY(!child<QWidget>(&sheet, "handoffCandidate-demo-b")->isEnabled());
        render(&sheet, QStringLiteral("handoff-relaying"), look);
        auto *cancel = child<QAbstractButton>(&sheet, "handoffCancel");
        QVERIFY(!cancel->isEnabled());
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.close();
        QCOMPARE(finished.count(), 0);
        QVERIFY(sheet.isVisible());
        QVERIFY(sheet.model().submitting());
        QCOMPARE(m_opened, 0);

        // The host never settles it: the wait's deadline ends it. Time runs
        // past it while a poll is out; the next round of the wait stops.
        const auto polls = [&] { return clock.requestedSleeps().count(HandoffTalk::settleInterval); };
        QVERIFY(driveUntil([&] { return polls() > 0; }));
        const qsizetype before = polls();
        clock.advance(HandoffTalk::settleDeadline);
        QVERIFY(driveUntil([&] { return polls() > before; }));
        clock.advance(HandoffTalk::settleInterval);
        QVERIFY(driveUntil([&] { return !sheet.model().submitting(); }));
        QCOMPARE(sheet.model().error(),
                 std::optional(u"接力等待超时，对方 CLI 可能仍在接手，请稍后在会话列表里查看"_qs));
        QVERIFY(child<QWidget>(&sheet, "handoffError")->isVisible());
        QVERIFY(cancel->isEnabled());
        QCOMPARE(m_opened, 0);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }

    // A handoff the host reports failed: the card, the target's row names the
    // failure, and the sheet stays to choose another account.
    void handoffFailureCard()
    {
        SharedLook look;
        HandoffSheet sheet(environment(), m_session, QString(), std::nullopt);
        sheet.show();
        QVERIFY(driveUntil([&] { return !sheet.model().loadingCheckpoint(); }));
        auto *off = child<HandoffCandidateRow>(&sheet, "handoffCandidate-demo-off");
        QVERIFY(off);
        QTest::mouseClick(off, Qt::LeftButton);
        QCOMPARE(sheet.model().selectedAccountId(), QStringLiteral("demo-off"));
        QTest::mouseClick(child<QAbstractButton>(&sheet, "handoffSubmit"), Qt::LeftButton);
        QVERIFY(driveUntil([&] { return !sheet.model().submitting(); }));
        auto *card = child<HandoffRunFailureCard>(&sheet, "handoffFailure");
        QVERIFY(card->isVisible());
        QCOMPARE(card->title(), sheet.model().handoffFailure()->title);
        QCOMPARE(off->statusText(), card->title());
        QVERIFY(sheet.isVisible());
        // The brief can be read in full and edited.
        QTest::mouseClick(child<QAbstractButton>(&sheet, "handoffBriefEdit"), Qt::LeftButton);
        QVERIFY(child<QPlainTextEdit>(&sheet, "handoffBriefEditor")->isVisible());
        render(&sheet, QStringLiteral("handoff-failure"), look);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
    }

    void exportSheet()
    {
        SharedLook look;
        QString saved;
        QString answer; // where the chooser saves; empty: cancelled
        HandoffExportSheet sheet(environment(), m_session, std::nullopt, [&](QWidget *, QString proposed) {
            saved = proposed;
            return exportSavedAt(answer);
        });
        sheet.show();
        QVERIFY(driveUntil([&] { return !sheet.model().loading(); }));
        auto *preview = child<QPlainTextEdit>(&sheet, "exportPreview");
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->toPlainText(), sheet.model().bundle()->handoffMarkdown);
        QVERIFY(child<QWidget>(&sheet, "exportDirectImport")->isVisible());
        QVERIFY(child<QWidget>(&sheet, "exportTarget-demo-b"));
        // Only CLI accounts: no chip carries a source tag.
        QVERIFY(!sheet.findChild<SourceTag *>());
        QTest::mouseClick(child<QAbstractButton>(&sheet, "exportFormat-bundle"), Qt::LeftButton);
        QCOMPARE(preview->toPlainText(), sheet.model().bundle()->rawJSONString());
        auto *copy = child<QAbstractButton>(&sheet, "exportCopy");
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), sheet.model().bundle()->rawJSONString());
        QCOMPARE(copy->text(), QStringLiteral("已复制"));
        QTest::mouseClick(child<QAbstractButton>(&sheet, "exportSave"), Qt::LeftButton);
        QCOMPARE(saved, QStringLiteral("conversation.uniontalk.json"));
        // Saved where the chooser answers: the text shown, whole.
        QTemporaryDir folder;
        answer = folder.filePath(QStringLiteral("chain.json"));
        QTest::mouseClick(child<QAbstractButton>(&sheet, "exportSave"), Qt::LeftButton);
        QTRY_VERIFY(QFileInfo::exists(answer));
        {
            QFile file(answer);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(file.readAll()), sheet.model().bundle()->rawJSONString());
        }
        QVERIFY(!child<QWidget>(&sheet, "exportImportError")->isVisible());
        // A place that cannot be written is said so on the sheet.
        answer = folder.filePath(QStringLiteral("no/such/folder/chain.json"));
        QTest::mouseClick(child<QAbstractButton>(&sheet, "exportSave"), Qt::LeftButton);
        QTRY_VERIFY(child<QWidget>(&sheet, "exportImportError")->isVisible());
        QVERIFY(!QFileInfo::exists(answer));
        QTest::mouseClick(child<QAbstractButton>(&sheet, "exportFormat-handoff"), Qt::LeftButton);
        render(&sheet, QStringLiteral("export"), look);
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::mouseClick(child<QAbstractButton>(&sheet, "exportDone"), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
    }

    // The chooser answers after the sheet has gone (its conversation
    // replaced meanwhile): the text, the save's own copy, is still written
    // where it can be, and nothing of the sheet is touched.
    void exportSavedAfterTheSheetWent_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("written");
        QTest::newRow("written") << QStringLiteral("chain.md") << true;
        QTest::newRow("missing folder") << QStringLiteral("no/such/folder/chain.md") << false;
        QTest::newRow("cancelled") << QString() << false;
    }
    void exportSavedAfterTheSheetWent()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        QTemporaryDir folder;
        const QString path = target.isEmpty() ? QString() : folder.filePath(target);
        HeldExportChooser chooser;
        QPointer<HandoffExportSheet> sheet = new HandoffExportSheet(
            environment(), m_session, std::nullopt, [&chooser](QWidget *, QString) { return chooser.ask(); });
        sheet->show();
        QVERIFY(driveUntil([&] { return !sheet->model().loading(); }));
        const QString text = sheet->model().activeContent();
        QVERIFY(!text.isEmpty());
        QTest::mouseClick(child<QAbstractButton>(sheet, "exportSave"), Qt::LeftButton);
        QCOMPARE(chooser.asked, 1);
        delete sheet;
        emit chooser.answer(path);
        QTRY_COMPARE(chooser.answered, 1);
        QCOMPARE(QFileInfo::exists(path), written);
        if (written) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(file.readAll()), text);
        }
    }

    // With an API service among the signed-in accounts every chip carries
    // its source tag.
    void exportChipsTagEveryAccountWithAnApiService()
    {
        const std::shared_ptr<handoffworld::Environment> env = environment();
        env->listAccounts = [] {
            Account api = handoffworld::account("models", "Models");
            api.api = Account::API{};
            return QList<Account>{handoffworld::account("demo-b", "Work"), api};
        };
        HandoffExportSheet sheet(env, m_session, QStringLiteral("turn"));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("导出至此消息…"));
        sheet.show();
        QVERIFY(driveUntil([&] { return !sheet.model().loading(); }));
        const QList<SourceTag *> tags = sheet.findChildren<SourceTag *>();
        QCOMPARE(tags.size(), 2);
        QVERIFY(child<SourceTag>(&sheet, "exportTargetTag-models"));
        QCOMPARE(child<SourceTag>(&sheet, "exportTargetTag-models")->text(), QStringLiteral("API"));
        QCOMPARE(child<SourceTag>(&sheet, "exportTargetTag-demo-b")->text(), QStringLiteral("CLI"));
    }

    // Step one lists the sources, "handoffNext" leads to step two, where a
    // failed handoff shows its card; "importBack" returns.
    void importSteps()
    {
        SharedLook look;
        HandoffImportSheet sheet(environment());
        sheet.resize(620, 700);
        sheet.show();
        QVERIFY(driveUntil([&] { return !sheet.model().loading(); }));
        QVERIFY(child<QWidget>(&sheet, "handoffSource-" + m_session.id));
        QVERIFY(child<QWidget>(&sheet, "handoffSource-demo:/w/site"));
        render(&sheet, QStringLiteral("import-step1"), look);
        auto *next = child<QAbstractButton>(&sheet, "handoffNext");
        QVERIFY(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(sheet.model().step(), ImportSheetModel::Step::selectCLI);
        QTest::mouseClick(child<QAbstractButton>(&sheet, "handoffCandidate-demo-off"), Qt::LeftButton);
        auto *go = child<QAbstractButton>(&sheet, "handoffContinue");
        QVERIFY(go->isVisible() && go->isEnabled());
        QTest::mouseClick(go, Qt::LeftButton);
        QVERIFY(driveUntil([&] { return !sheet.model().submitting(); }));
        QVERIFY(child<QWidget>(&sheet, "handoffFailure")->isVisible());
        QVERIFY(sheet.isVisible());
        render(&sheet, QStringLiteral("import-step2-failure"), look);
        QTest::mouseClick(child<QAbstractButton>(&sheet, "importBack"), Qt::LeftButton);
        QCOMPARE(sheet.model().step(), ImportSheetModel::Step::selectConversation);
        // Searching narrows the rows; nothing matching says so.
        sheet.model().setSearchText(QStringLiteral("没有这种对话"));
        QVERIFY(child<QWidget>(&sheet, "importNoMatch")->isVisible());
        QVERIFY(child<QWidget>(&sheet, "importSearchClear")->isVisible());
        QTest::mouseClick(child<QAbstractButton>(&sheet, "importSearchClear"), Qt::LeftButton);
        QCOMPARE(sheet.model().searchText(), QString());
        QVERIFY(!child<QWidget>(&sheet, "importNoMatch")->isVisible());
    }
};

} // namespace testhandoffsheets

QTEST_MAIN(testhandoffsheets::TestHandoffSheets)
#include "TestHandoffSheets.moc"
