// The new-conversation sheet against the stand-in host: when it may send,
// the folder it needs, the request identity across edits and failures, a
// start that hands the conversation over once and deletes the copies, a
// failed start that keeps everything, and pictures in both appearances.
#include "../workspace/HostFixture.h"
#include "ComposerFixture.h"
#include "PictureChecks.h"
#include "SharedLook.h"
#include "compose/ComposeView.h"
#include "compose/ComposeView.h"
#include "compose/NativeDraft.h"
#include "compose/PasteDraft.h"
#include "compose/FolderPicker.h"
#include "compose/core/ModelListMemory.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace testnewconversation {

using namespace hostfixture;
using namespace composerfixture;

namespace {

// Everything a sheet test needs: the host fixture, the look, the conversations the sheet hands
// over, a timer that keeps the fixture clock moving, and the model-list memory shared by every
// sheet it opens.
struct SheetFixture
{
    HostFixture f;
    SharedLook look;
    // Filled by the start callback; the tests count it to check that a conversation is handed over
    // exactly once.
    QList<Conversation> started;
    QTimer waker;
    ModelListMemory modelLists;

    SheetFixture()
    {
        f.environment.localization().setLanguage(Language::chinese);
        // Whoever sleeps on the hand clock (polls of the start) wakes at once.
        QObject::connect(&waker, &QTimer::timeout, &waker, [this] {
            if (f.clock.sleepers() > 0)
                f.clock.advance(60);
        });
        // Every 10 ms the timer advances the fixture clock by 60 seconds when something sleeps on
        // it, so the start's polling never waits on a clock nothing else would move.
        waker.start(10);
    }

    // Opens a sheet on the fixture's workspace, outbox and saved data, with an optional preset
    // folder; each started conversation is appended to started.
    std::unique_ptr<ComposeView> open(std::optional<QString> directory = std::nullopt)
    {
        auto sheet = std::make_unique<ComposeView>(
            f.workspace, f.outbox, modelLists, f.saved, directory,
            [this](const Conversation &c) { started.append(c); });
        // Keeps the widget alive after reject or close, because the returned unique_ptr owns it
        // and deletes it.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        return sheet;
    }
};

// Finds the send button by its object name.
QAbstractButton *sendButton(ComposeView &sheet)
{
    return sheet.findChild<QAbstractButton *>(QStringLiteral("startConversation"));
}
} // namespace

class TestNewConversation : public QObject
{
    Q_OBJECT

private slots:
    // canSubmit needs non-blank text or an attachment, and no import running.
    void sendIsAllowedOnlyWithSomethingToSend()
    {
        SheetFixture s;
        auto sheet = s.open(QStringLiteral("/work/app"));
        QVERIFY(!sheet->canSubmit());
        // Spaces and newlines alone count as no text.
        sheet->draft().setText(QStringLiteral("   \n "));
        QVERIFY(!sheet->canSubmit());
        QVERIFY(!sendButton(*sheet)->isEnabled());
        // One attachment and no text is enough.
        const DraftAttachment photo = draftattachment::photo(encoded(picture(30, 20), "PNG"));
        sheet->draft().setAttachments({photo});
        QVERIFY(sheet->canSubmit());
        QVERIFY(sendButton(*sheet)->isEnabled());
        // Not while an import runs.
        sheet->draft().setLoading(true);
        QVERIFY(!sheet->canSubmit());
    }

    // With info that has an empty account, sending stays off even with text, and the placeholder
    // and agent name fall back to "AI".
    void withoutAnAccountTheAgentIsAIAndNothingSends()
    {
        SheetFixture s;
        // infoJson with an empty QString gives workspace info with no account.
        WorkspaceTestAccess::setInfo(s.f.workspace, fixtures::info(fixtures::infoJson({}, QString())));
        auto sheet = s.open(QStringLiteral("/work/app"));
        sheet->draft().setText(QStringLiteral("你好"));
        QVERIFY(!sheet->canSubmit());
        auto *box = sheet->findChild<PasteDraft *>(QStringLiteral("firstMessageBox"));
        QVERIFY(box);
        // The accessible name carries the Chinese placeholder asking what the AI should do.
        QCOMPARE(box->editor()->accessibleName(), QStringLiteral("让 AI 做些什么…"));
        QCOMPARE(composeview::agentName(s.f.workspace.account(), s.f.workspace.modelSelection()),
                 QStringLiteral("AI"));
    }

    // Neither a missing folder nor a relative preset is accepted as a folder to send from.
    void aFolderIsNeededBeforeSending_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::newRow("none") << QString();
        QTest::newRow("relative preset") << QStringLiteral("work/app");
    }
    void aFolderIsNeededBeforeSending()
    {
        QFETCH(QString, directory);
        SheetFixture s;
        WorkspaceTestAccess::setSessions(
            s.f.workspace,
            {Conversation::fromJson(JsonReader(fixtures::conversationJson(QStringLiteral("s1")))),
             Conversation::fromJson(JsonReader(fixtures::conversationJson(QStringLiteral("s2"))))});
        auto sheet = s.open(directory);
        sheet->draft().setText(QStringLiteral("修复登录页"));
        // Submitting without a usable folder opens the folder browser instead of posting a job or
        // starting anything.
        sheet->submit();
        QVERIFY(sheet->folderBrowser());
        QCOMPARE(s.f.host.requestCount(QStringLiteral("POST jobs")), 0);
        QVERIFY(s.started.isEmpty());
        // The browser is closed here so it does not outlive the test.
        sheet->folderBrowser()->close();
    }

    void recentFoldersAreEachFolderOnceInOrder()
    {
        auto conversation = [](const QString &id, std::optional<QString> cwd) {
            Conversation c;
            c.id = id;
            c.cwd = std::move(cwd);
            return c;
        };
        // recentFolders keeps each folder at its first appearance and skips conversations without
        // one, so these four give /p/one then /p/two.
        QCOMPARE(composeview::recentFolders({conversation("a", "/p/one"), conversation("b", std::nullopt),
                                             conversation("c", "/p/two"), conversation("d", "/p/one")}),
                 QStringList({"/p/one", "/p/two"}));
    }

    // The request ID changes when text, folder, attachments or the remembered model change, and
    // stays the same when only the error is set or the same text is set again.
    void requestIdentityFollowsTheInput()
    {
        SheetFixture s;
        auto sheet = s.open(QStringLiteral("/work/app"));
        sheet->draft().setText(QStringLiteral("a"));
        QUuid last = sheet->requestID();
        // Runs one edit, reports whether the ID changed, and keeps the new ID as the base for the
        // next check.
        const auto changes = [&](const std::function<void()> &edit) {
            edit();
            const bool changed = sheet->requestID() != last;
            last = sheet->requestID();
            return changed;
        };
        QVERIFY(changes([&] { sheet->draft().setText(QStringLiteral("ab")); }));
        QVERIFY(changes([&] { sheet->setCwd(QStringLiteral("/work/other")); }));
        const DraftAttachment photo = draftattachment::photo(encoded(picture(30, 20), "PNG"));
        QVERIFY(changes([&] { sheet->draft().setAttachments({photo}); }));
        ModelSelection selection;
        selection.model = QStringLiteral("opus");
        // A model remembered on the workspace counts as a change of input, though it is not part
        // of the draft.
        QVERIFY(changes([&] { s.f.workspace.rememberModel(selection); }));
        QVERIFY(!changes([&] { sheet->draft().setError(QStringLiteral("x")); }));
        // Setting the text to the value it already has leaves the ID as it was.
        QVERIFY(!changes([&] { sheet->draft().setText(QStringLiteral("ab")); }));
    }

    // A successful start posts one job, hands the conversation over once, empties the attachments
    // and deletes their files, but leaves the typed text.
    void aStartHandsTheConversationOverOnceAndDropsTheCopies()
    {
        SheetFixture s;
        auto sheet = s.open(QStringLiteral("/work/app"));
        sheet->show();
        sheet->draft().setText(QStringLiteral("  修复登录页  "));
        const DraftAttachment photo = draftattachment::photo(encoded(picture(30, 20), "PNG"));
        sheet->draft().setAttachments({photo});
        const QUuid request = sheet->requestID();
        QSignalSpy busy(sheet.get(), &ComposeView::busyChanged);
        QTest::mouseClick(sendButton(*sheet), Qt::LeftButton);
        // busy is set as soon as the button is clicked, and the button then reads the Chinese for
        // "sending".
        QVERIFY(sheet->busy());
        QCOMPARE(sendButton(*sheet)->text(), QStringLiteral("发送中"));
        // While it runs, nothing closes the sheet.
        sheet->reject();
        QVERIFY(sheet->isVisible());
        // QTRY is needed because the start finishes through polling that the waker drives.
        QTRY_COMPARE(s.started.size(), 1);
        QTRY_VERIFY(!sheet->busy());
        QCOMPARE(s.started.first().cwd, std::optional<QString>(QStringLiteral("/work/app")));
        QCOMPARE(s.f.host.requestCount(QStringLiteral("POST jobs")), 1);
        const QJsonObject body = s.f.host.lastBody(QStringLiteral("POST jobs"));
        // The prompt is sent trimmed, while the draft keeps its surrounding spaces, as the check
        // below shows.
        QCOMPARE(body.value("prompt").toString(), QStringLiteral("修复登录页"));
        // The body's requestId is the sheet's UUID without braces and in upper case.
        QCOMPARE(body.value("requestId").toString(), request.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(body.value("attachments").toArray().size(), 1);
        QVERIFY(sheet->draft().attachments().isEmpty());
        // The picked copy's file is deleted once the start has succeeded.
        QVERIFY(!QFileInfo::exists(photo.file));
        QCOMPARE(sheet->draft().text(), QStringLiteral("  修复登录页  "));
        // Still one after the event loop has run further, so the conversation is not handed over a
        // second time.
        QCOMPARE(s.started.size(), 1);
    }

    // When the host refuses the start, the attachments, their files and the request ID are kept,
    // and the error line is shown.
    void aFailedStartKeepsEverything()
    {
        SheetFixture s;
        // The POST to jobs answers 400 with a Chinese error message in its body.
        s.f.host.injectFaults({fault("POST", "jobs", R"({"error":"磁盘已满"})", 400)});
        auto sheet = s.open(QStringLiteral("/work/app"));
        sheet->show();
        sheet->draft().setText(QStringLiteral("修复登录页"));
        const DraftAttachment photo = draftattachment::photo(encoded(picture(30, 20), "PNG"));
        sheet->draft().setAttachments({photo});
        const QUuid request = sheet->requestID();
        sheet->submit();
        QTRY_VERIFY(!sheet->busy());
        QVERIFY(sheet->draft().error().has_value());
        auto *error = sheet->findChild<ErrorLine *>(QStringLiteral("composeError"));
        QVERIFY(error && error->isVisible());
        QVERIFY(s.started.isEmpty());
        QCOMPARE(sheet->draft().attachments(), QList<DraftAttachment>{photo});
        QVERIFY(QFileInfo::exists(photo.file));
        QCOMPARE(sheet->requestID(), request); // sending again unchanged repeats the request
        // Cancelling now deletes the picked copies with the sheet.
        sheet->reject();
        QVERIFY(!QFileInfo::exists(photo.file));
    }

    // Renders a filled sheet and an empty one at a width of 540 and checks the layout, the paper,
    // the message ink and the send button's fill.
    void renders()
    {
        SheetFixture s;
        ComposerFixture::Renderer renderer{s.look.look, s.look.theme};
        auto sheet = s.open(QStringLiteral("/Users/dev/projects/relay-web"));
        sheet->draft().setText(QStringLiteral("把登录页的错误提示改成中文，并补上单元测试。"));
        sheet->draft().setAttachments({draftattachment::photo(encoded(picture(300, 200), "PNG"))});
        using namespace picturechecks;
        const Look &ink = s.look.look;
        // The sheet at its width on the paper, its folder, message, model
        // controls and buttons whole in the picture; the typed message in the
        // text ink; "开始" filled with the text ink once it may send.
        const auto shows = [&ink](QWidget &view, bool ready) {
            return [&view, &ink, ready](const QImage &picture, bool) {
                QCOMPARE(picture.width(), 540);
                PICTURE_CHECK(size(picture, view.size()));
                // Two pixels below the top edge, at the middle, the sheet must show the paper
                // colour.
                PICTURE_CHECK(colourAt(picture, QPoint(view.width() / 2, 2), ink.color(&Ink::paper)));
                for (const char *name : {"workspacePicker", "firstMessageGroup", "composeModelControls",
                                         "cancelConversation", "startConversation"})
                    PICTURE_CHECK(shownInside(view, shownChild(view, name), QString::fromLatin1(name)));
                auto *send = shownChild<QAbstractButton>(view, "startConversation");
                QCOMPARE(send->isEnabled(), ready);
                const QRect place = placeIn(view, *send);
                // A point five pixels inside the button's left edge, at its vertical middle, is
                // sampled for the fill colour.
                const QPoint fill(place.left() + 5, place.center().y());
                if (ready)
                    PICTURE_CHECK(colourAt(picture, fill, ink.color(&Ink::text)));
                else
                    QVERIFY(!near(picture.pixelColor(fill), ink.color(&Ink::text), 24));
            };
        };
        // Besides the shared checks, the filled sheet must draw its message in the text ink.
        renderer.render(sheet.get(), QStringLiteral("new-conversation"), 540,
                        [&](const QImage &picture, bool dark) {
                            shows(*sheet, true)(picture, dark);
                            PICTURE_CHECK(inkOf(picture, *sheet, shownChild(*sheet, "firstMessageGroup"),
                                                ink.color(&Ink::text), QStringLiteral("the message")));
                        });
        // Opened with no folder and no text, so the send button must be off.
        auto empty = s.open();
        renderer.render(empty.get(), QStringLiteral("new-conversation-empty"), 540, shows(*empty, false));
    }
};

} // namespace testnewconversation

// A full application main, since the sheets are widgets that are shown and rendered.
QTEST_MAIN(testnewconversation::TestNewConversation)
#include "TestNewConversation.moc"
