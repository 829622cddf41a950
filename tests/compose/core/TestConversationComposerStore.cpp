/*
 * Tests the composer store kept for each conversation. Setters emit change signals only when the
 * value really changes. After trackComposedMessage, edits to the text or to the attachment ids
 * renew the request identifier, and removing a quote renews it even untracked. A text taken back
 * goes at once to a store bound to its conversation; otherwise it is kept, newest first, until the
 * next store binds there and takes it in, after which it is gone. TemporaryHome and
 * TestEnvironment give each test its own storage, and one test makes that storage unwritable to
 * show the text still survives in memory.
 */
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "compose/core/ConversationComposerStore.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace testconversationcomposerstore {

namespace {
// Builds an attachment under /tmp with a new random id unless one is given. Passing a's id with
// another name models the same attachment renamed.
DraftAttachment file(const QString &name, QUuid id = QUuid::createUuid())
{
    return {id, name, u"/tmp/"_qs + name, false};
}
} // namespace

class TestConversationComposerStore : public QObject
{
    Q_OBJECT
private slots:
    void equalValuesNotifyNobody()
    {
        ConversationComposerStore store;
        QSignalSpy draft(&store, &ConversationComposerStore::draftChanged);
        QSignalSpy quote(&store, &ConversationComposerStore::quotedTextChanged);
        QSignalSpy error(&store, &ConversationComposerStore::actionErrorChanged);
        QSignalSpy picking(&store, &ConversationComposerStore::pickingChanged);
        // Tracking starts first, so the unchanged-value calls below would renew the identifier if
        // they counted as changes.
        store.trackComposedMessage();
        const QUuid first = store.requestID();
        store.setDraft(QString());
        store.setQuotedText(std::nullopt);
        store.setActionError(std::nullopt);
        store.setPicking(false);
        QCOMPARE(draft.count() + quote.count() + error.count() + picking.count(), 0);
        QCOMPARE(store.requestID(), first);
        // An empty string inside the optional is present, so it differs from nullopt and emits
        // once.
        store.setActionError(QString()); // present, though empty, differs from absent
        QCOMPARE(error.count(), 1);
    }

    void typingAndDeletingGiveFreshIdentifiers()
    {
        ConversationComposerStore store;
        store.trackComposedMessage();
        const QUuid first = store.requestID();
        store.setDraft(u"a"_qs);
        const QUuid second = store.requestID();
        QVERIFY(second != first);
        // Going back to an empty draft still gives a new identifier, so returning to an earlier
        // text never reuses an older one.
        store.setDraft(QString());
        QVERIFY(store.requestID() != first);
        QVERIFY(store.requestID() != second);
    }

    void attachmentsChangeTheIdentifierOnlyByTheirIdentifiers_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("renews");
        QTest::newRow("same id replaced in place") << u"replace"_qs << false;
        QTest::newRow("two swapped") << u"swap"_qs << true;
        QTest::newRow("one added") << u"add"_qs << true;
        QTest::newRow("one removed") << u"remove"_qs << true;
    }
    void attachmentsChangeTheIdentifierOnlyByTheirIdentifiers()
    {
        QFETCH(QString, change);
        QFETCH(bool, renews);
        ConversationComposerStore store;
        const DraftAttachment a = file(u"a.png"_qs);
        const DraftAttachment b = file(u"b.png"_qs);
        // Set before tracking starts, so this first assignment does not itself count toward
        // renewal.
        store.setAttachments({a, b});
        store.trackComposedMessage();
        const QUuid before = store.requestID();
        QSignalSpy spy(&store, &ConversationComposerStore::attachmentsChanged);
        if (change == u"replace")
            store.setAttachments({file(u"a-renamed.png"_qs, a.id), b});
        else if (change == u"swap")
            store.setAttachments({b, a});
        else if (change == u"add")
            store.setAttachments({a, b, file(u"c.png"_qs)});
        else
            store.setAttachments({a});
        // The signal fires once in every case, including the in-place rename. The identifier
        // renews only when the ordered list of ids differs: the swap renews, the rename keeping
        // a's id does not.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.requestID() != before, renews);
    }

    void removingTheQuoteClearsItAndRenews()
    {
        ConversationComposerStore store;
        store.setQuotedText(u"passage"_qs);
        const QUuid before = store.requestID();
        QSignalSpy spy(&store, &ConversationComposerStore::quotedTextChanged);
        // The store was never tracked, yet removeQuote renews the identifier, unlike the untracked
        // setDraft in the next test.
        store.removeQuote();
        QCOMPARE(store.quotedText(), std::nullopt);
        QCOMPARE(spy.count(), 1);
        QVERIFY(store.requestID() != before);
    }

    void untrackedEditsKeepTheIdentifier()
    {
        // Before the bar watches the store (the screen restoring a draft) the
        // identifier stays.
        ConversationComposerStore store;
        const QUuid before = store.requestID();
        store.setDraft(u"restored"_qs);
        QCOMPARE(store.requestID(), before);
    }

    // Taken back while no composer of the conversation is open: kept, the
    // newest first, and taken in once by the next store bound to that
    // conversation, before what it already holds, with a new identifier and
    // the note about files left behind.
    void aTextTakenBackWithoutAComposerWaitsForItsConversation()
    {
        TemporaryHome home;
        TestEnvironment env(Language::chinese);
        const QString here = ConversationComposerStore::conversationKey(u"http://h:1/"_qs, u"demo"_qs, u"s1"_qs);
        const QString elsewhere =
            ConversationComposerStore::conversationKey(u"http://h:1/"_qs, u"demo"_qs, u"s2"_qs);
        // The two texts join newest first with a newline, giving "second\nfirst". The second call
        // passes true, and the later bind reports the note about files left behind.
        ConversationComposerStore::takeBack(here, u"first"_qs, false);
        ConversationComposerStore::takeBack(here, u"second"_qs, true);
        QCOMPARE(ConversationComposerStore::keptDraft(here), std::optional<QString>(u"second\nfirst"_qs));
        QCOMPARE(ConversationComposerStore::keptDraft(elsewhere), std::nullopt);

        ConversationComposerStore other;
        other.bind(elsewhere);
        QVERIFY(other.draft().isEmpty());

        ConversationComposerStore store;
        store.setDraft(u"typed"_qs);
        const QUuid before = store.requestID();
        // Binding puts the kept text before the typed draft, separated by a newline. It sets the
        // note, renews the identifier and empties the kept entry, so a later bind gets nothing.
        store.bind(here);
        QCOMPARE(store.draft(), u"second\nfirst\ntyped"_qs);
        QCOMPARE(store.actionError(), std::optional<QString>(u"附件需要重新添加"_qs));
        QVERIFY(store.requestID() != before);
        QCOMPARE(ConversationComposerStore::keptDraft(here), std::nullopt);
        ConversationComposerStore later;
        later.bind(here);
        QVERIFY(later.draft().isEmpty());
    }

    // A store bound to the conversation takes the text at once; one bound
    // elsewhere, or bound no longer, does not.
    void anOpenComposerOfTheConversationTakesItAtOnce()
    {
        TemporaryHome home;
        TestEnvironment env(Language::chinese);
        const QString here = ConversationComposerStore::conversationKey(u"http://h:1/"_qs, u"demo"_qs, u"s1"_qs);
        const QString there = ConversationComposerStore::conversationKey(u"http://h:1/"_qs, u"other"_qs, u"s1"_qs);
        auto open = std::make_unique<ConversationComposerStore>();
        open->bind(here);
        ConversationComposerStore moved;
        moved.bind(here);
        // Rebinding to another conversation means moved no longer receives texts taken back into
        // the first one.
        moved.bind(there);
        ConversationComposerStore::takeBack(here, u"queued"_qs, false);
        QCOMPARE(open->draft(), u"queued"_qs);
        QVERIFY(!open->actionError());
        QVERIFY(moved.draft().isEmpty());
        QCOMPARE(ConversationComposerStore::keptDraft(here), std::nullopt);

        // Once the only store bound here is destroyed, a take-back is kept again instead of being
        // delivered.
        open.reset();
        ConversationComposerStore::takeBack(here, u"again"_qs, false);
        QCOMPARE(ConversationComposerStore::keptDraft(here), std::optional<QString>(u"again"_qs));
    }

    // Where the private records cannot be written the text is still kept
    // for as long as the application runs.
    void aTextIsKeptWhenTheRecordsCannotBeWritten()
    {
        TemporaryHome home;
        // A plain file where XDG_DATA_HOME points means the data folder cannot be made. The text
        // still reaches the next bind, and keptDraft is empty afterwards because that bind took
        // it.
        QFile blocker(home.path() + u"/not-a-folder"_qs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
        const QString here = ConversationComposerStore::conversationKey(u"http://h:1/"_qs, u"demo"_qs, u"s3"_qs);
        ConversationComposerStore::takeBack(here, u"unwritten"_qs, false);
        ConversationComposerStore store;
        store.bind(here);
        QCOMPARE(store.draft(), u"unwritten"_qs);
        QCOMPARE(ConversationComposerStore::keptDraft(here), std::nullopt);
    }

    void identifierTextIsUpperCaseGroups()
    {
        ConversationComposerStore store;
        // The text form is upper case without braces, in the 8-4-4-4-12 groups.
        store.setRequestID(QUuid(u"{0f8c2d1e-aaaa-bbbb-cccc-123456789abc}"_qs));
        QCOMPARE(store.requestIDText(), u"0F8C2D1E-AAAA-BBBB-CCCC-123456789ABC"_qs);
        // The new identifier produced by invalidateRequestID keeps the same grouped upper-case
        // form.
        store.invalidateRequestID();
        QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_qs)
                    .match(store.requestIDText())
                    .hasMatch());
    }
};

} // namespace testconversationcomposerstore

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(testconversationcomposerstore::TestConversationComposerStore)
#include "TestConversationComposerStore.moc"
