// The batch sheet against the stand-in host: a batch of twenty with two
// failing writes, closing the sheet during a batch (refused until it ends),
// taking it away and minimising its window, the confirmation texts, the
// archived tab with restore, a switched account, and pictures.
#include "LibraryViewFixture.h"
#include "library/BatchSessionView.h"
#include "library/LibraryConfirmationView.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace testbatchsessionview {

using namespace hostfixture;
using namespace libraryview;
using Action = LibraryChoice::Action;

namespace {
// Conversations `prefix`1 to `prefix``count`, titled `title` 1 and on.
QJsonArray numbered(const QString &prefix, int count, const QString &title = QStringLiteral("会话"))
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(conversation(prefix + QString::number(i), title + u' ' + QString::number(i)));
    return list;
}

QJsonArray twenty()
{
    return numbered(QStringLiteral("c"), 20, QStringLiteral("修复登录问题"));
}

QJsonObject failAfter(int skip, const QByteArray &body, int status = 200, int delayMs = 0, int times = 1)
{
    QJsonObject fault = hostfixture::fault("PUT", "library", body, status, delayMs, times);
    fault.insert("skip", skip);
    return fault;
}

// Opens the sheet, or the window that holds it, and waits until the sheet
// is bound to its account.
void open(BatchSessionView &sheet, QWidget *window = nullptr)
{
    QSignalSpy bound(&sheet, &BatchSessionView::bound);
    (window ? window : &sheet)->show();
    QVERIFY(bound.wait(20000));
    QVERIFY(sheet.accountID().has_value());
}

// The sheet on its own, or held in a dialog as the main window's sheet slot
// holds it; `window` is the one that shows.
struct SheetWindow
{
    QDialog holder;
    BatchSessionView sheet;
    QWidget *window = &sheet;

    SheetWindow(ConversationLibrary &library, const SavedHost &host, bool held)
        : sheet(library, host, BatchSessionScope::all(), {}, held ? &holder : nullptr)
    {
        if (!held)
            return;
        sheet.setWindowFlags(Qt::Widget);
        (new QVBoxLayout(&holder))->addWidget(&sheet);
        window = &holder;
    }
};

QDialog *confirmDialog(QWidget &sheet)
{
    return sheet.findChild<QDialog *>("bulkConfirmDialog");
}

// Counts the hide events a widget is sent.
struct HideCounter final : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Hide;
        return false;
    }
};

template <class T> T *child(QWidget &parent, const QString &name)
{
    T *found = parent.findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Archives every conversation of the sheet, each write answered after
// `delayMs`; true once the first write has reached the host.
bool archiveAllSlowly(HostFixture &f, BatchSessionView &sheet, int delayMs)
{
    sheet.toggleAll();
    f.host.injectFaults({failAfter(0, "{\"ok\":true}", 200, delayMs, int(sheet.candidates().size()))});
    sheet.request(Action::archive);
    QDialog *confirm = confirmDialog(sheet);
    if (!confirm)
        return false;
    QTest::mouseClick(child<QAbstractButton>(*confirm, "bulkConfirmAction"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return f.host.requestCount("PUT library") >= 1; }, 20000);
}
} // namespace

class TestBatchSessionView : public QObject
{
    Q_OBJECT

private slots:
    void twentyWithTwoFailures()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, twenty());
        BatchSessionView sheet(library, f.saved, BatchSessionScope::all(), {});
        open(sheet);
        QCOMPARE(sheet.candidates().size(), 20);
        QTest::mouseClick(child<QAbstractButton>(sheet, "bulkSelectAll"), Qt::LeftButton);
        QCOMPARE(sheet.selected().size(), 20);
        QCOMPARE(child<QLabel>(sheet, "bulkSelectionCount")->text(), L("已选 {0} 条", "20"));
        // The 5th write is not confirmed, the 12th fails with an error status.
        f.host.injectFaults({failAfter(4, "{\"ok\":false}"), failAfter(6, "{\"error\":\"busy\"}", 500)});
        QTest::mouseClick(child<QAbstractButton>(sheet, "bulkArchive"), Qt::LeftButton);
        QDialog *alert = confirmDialog(sheet);
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(child<QLabel>(*alert, "bulkConfirmMessage")->text(),
                 L("将所选 {0} 条会话移至「已归档」，可以随时恢复。", "20"));
        QSignalSpy finished(&sheet, &BatchSessionView::batchFinished);
        QTest::mouseClick(child<QAbstractButton>(*alert, "bulkConfirmAction"), Qt::LeftButton);
        QVERIFY(sheet.busy());
        QVERIFY(!child<QAbstractButton>(sheet, "bulkDone")->isEnabled());
        QVERIFY(finished.wait(30000));
        QCOMPARE(f.host.requestCount("PUT library"), 20);
        // Both failures show under their rows; the other eighteen left the list.
        QCOMPARE(sheet.failures().keys().size(), 2);
        QCOMPARE(child<QLabel>(sheet, "bulkError-c5")->text(), L("主机未确认操作，请刷新后重试"));
        QVERIFY(!child<QLabel>(sheet, "bulkError-c12")->text().isEmpty());
        QStringList left;
        for (const Conversation &c : sheet.candidates())
            left.append(c.id);
        QCOMPARE(left, (QStringList{"c5", "c12"}));
        QCOMPARE(sheet.selected(), (QSet<QString>{"c5", "c12"}));
        QCOMPARE(*sheet.summary(), L("已归档 {0} 条会话", "18") + L("，{0} 条未完成", "2"));
        QLabel *result = child<QLabel>(sheet, "bulkResult");
        QVERIFY(result->isVisible());
        QCOMPARE(result->text(), *sheet.summary());
        QVERIFY(child<QAbstractButton>(sheet, "bulkDone")->isEnabled());
        // The same action can be confirmed again at once for the two.
        QVERIFY(child<QAbstractButton>(sheet, "bulkArchive")->isEnabled());
    }

    // The sheet taken away by its owner while a batch runs (it refuses to
    // close itself): the batch stops after the request in flight.
    void takenAwayStopsAfterTheRequestInFlight()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, numbered(QStringLiteral("s"), 5));
        BatchSessionView sheet(library, f.saved, BatchSessionScope::all(), {});
        open(sheet);
        // Every write takes a while, so the sheet closes while one is in flight.
        QSignalSpy finished(&sheet, &BatchSessionView::batchFinished);
        QVERIFY(archiveAllSlowly(f, sheet, 800));
        sheet.hide();
        const int sent = f.host.requestCount("PUT library");
        QVERIFY(finished.wait(20000));
        QCOMPARE(f.host.requestCount("PUT library"), sent);
        QVERIFY(sent >= 1 && sent < 5);
        int stopped = 0;
        for (const QString &text : sheet.failures())
            stopped += text == L("操作已停止，此会话尚未处理。");
        QCOMPARE(stopped, 5 - sent);
        QCOMPARE(sheet.failures().size(), 5 - sent);
    }

    // Minimising the window the sheet is in is not closing it: the batch
    // goes on to its end. The dialog that holds the sheet (as the main
    // window's sheet slot does) hidden by its owner takes the sheet away and
    // stops it.
    void minimisingKeepsTheBatchTakingAwayStopsIt_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("close");
        QTest::newRow("sheet window minimised") << false << false;
        QTest::newRow("holding window minimised") << true << false;
        QTest::newRow("holding window hidden by its owner") << true << true;
    }
    void minimisingKeepsTheBatchTakingAwayStopsIt()
    {
        QFETCH(bool, held);
        QFETCH(bool, close);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, numbered(QStringLiteral("m"), 5));
        SheetWindow shown(library, f.saved, held);
        BatchSessionView &sheet = shown.sheet;
        QWidget *window = shown.window;
        HideCounter hides;
        sheet.installEventFilter(&hides);
        open(sheet, window);
        // Every write takes a while, so the window changes while one is in flight.
        QSignalSpy finished(&sheet, &BatchSessionView::batchFinished);
        QVERIFY(archiveAllSlowly(f, sheet, 300));
        if (close)
            shown.holder.hide();
        else
            window->setWindowState(Qt::WindowMinimized);
        // The sheet was told either way.
        QCOMPARE(hides.count, 1);
        const int sent = f.host.requestCount("PUT library");
        QVERIFY(finished.wait(30000));
        if (close) {
            QCOMPARE(f.host.requestCount("PUT library"), sent);
            QVERIFY(sent < 5);
            QCOMPARE(sheet.failures().size(), 5 - sent);
            for (const QString &text : sheet.failures())
                QCOMPARE(text, L("操作已停止，此会话尚未处理。"));
            return;
        }
        QCOMPARE(f.host.requestCount("PUT library"), 5);
        QVERIFY(sheet.failures().isEmpty());
        QCOMPARE(*sheet.summary(), L("已归档 {0} 条会话", "5"));
        // Back from the task bar, the sheet shows how it went.
        window->setWindowState(Qt::WindowNoState);
        QVERIFY(child<QLabel>(sheet, "bulkResult")->isVisible());
        QVERIFY(child<QAbstractButton>(sheet, "bulkDone")->isEnabled());
    }

    // While a batch runs, nothing a person does to close the sheet stops
    // it: Escape (where the keyboard is in the sheet, or at the dialog that
    // holds it), a close of its window and a reject leave it open, and every
    // conversation is done. Once the batch ended, Escape and "完成" close
    // it as before.
    void closingWaitsForTheBatch_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("escapeAfter");
        QTest::newRow("Escape in the sheet") << false << "escape" << true;
        QTest::newRow("its window closed") << false << "close" << false;
        QTest::newRow("rejected") << false << "reject" << true;
        QTest::newRow("held: Escape in the sheet") << true << "escape" << false;
        QTest::newRow("held: Escape at the holder") << true << "holder escape" << true;
        QTest::newRow("held: the holder closed") << true << "close" << true;
        QTest::newRow("held: rejected") << true << "reject" << false;
    }
    void closingWaitsForTheBatch()
    {
        QFETCH(bool, held);
        QFETCH(QString, how);
        QFETCH(bool, escapeAfter);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, numbered(QStringLiteral("w"), 5));
        SheetWindow shown(library, f.saved, held);
        BatchSessionView &sheet = shown.sheet;
        QDialog &holder = shown.holder;
        QWidget *window = shown.window;
        // As the window's sheet slot does: the sheet's end closes it.
        if (held)
            connect(&sheet, &QDialog::finished, &holder, &QWidget::close);
        open(sheet, window);
        // Every write takes a while, so the close is asked for while the
        // batch has conversations left.
        QSignalSpy finished(&sheet, &BatchSessionView::batchFinished);
        QVERIFY(archiveAllSlowly(f, sheet, 300));
        QVERIFY(f.host.requestCount("PUT library") < 5);
        QSignalSpy ended(&sheet, &QDialog::finished);
        auto *search = child<QLineEdit>(sheet, "bulkSearch");
        if (how == u"escape")
            QTest::keyClick(search, Qt::Key_Escape);
        else if (how == u"holder escape")
            QTest::keyClick(&holder, Qt::Key_Escape);
        else if (how == u"close")
            QVERIFY(!window->close());
        else
            sheet.reject();
        QCoreApplication::processEvents();
        QVERIFY(window->isVisible());
        QVERIFY(sheet.isVisible());
        QVERIFY(sheet.busy());
        QCOMPARE(ended.count(), 0);
        if (!held && how == u"escape")
            savePicture(sheet, QStringLiteral("batch-running-after-escape"), false);

        QVERIFY(finished.wait(30000));
        QCOMPARE(f.host.requestCount("PUT library"), 5);
        QVERIFY(sheet.failures().isEmpty());
        QCOMPARE(*sheet.summary(), L("已归档 {0} 条会话", "5"));
        QVERIFY(window->isVisible());
        QVERIFY(child<QAbstractButton>(sheet, "bulkDone")->isEnabled());

        // Ended, the sheet closes as before, with its holder.
        if (escapeAfter)
            QTest::keyClick(search, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QAbstractButton>(sheet, "bulkDone"), Qt::LeftButton);
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(ended.count(), 1);
    }

    void connectionLostMarksTheRest()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, numbered(QStringLiteral("s"), 3));
        BatchSessionView sheet(library, f.saved, BatchSessionScope::all(), {});
        open(sheet);
        sheet.toggleAll();
        QJsonObject drop = dropped("PUT", "library");
        drop.insert("skip", 1);
        f.host.injectFaults({drop});
        sheet.request(Action::deleteSession);
        QCOMPARE(child<QLabel>(*confirmDialog(sheet), "bulkConfirmMessage")->text(),
                 L("将从当前账号的主机 CLI 删除所选 {0} 条会话。恢复副本保留 30 天，可在「已归档 → "
                   "最近删除」找回。"
                   "仍在运行或打开的会话会保留并显示原因。",
                   "3"));
        QSignalSpy finished(&sheet, &BatchSessionView::batchFinished);
        QTest::mouseClick(child<QAbstractButton>(*confirmDialog(sheet), "bulkConfirmAction"), Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        QVERIFY(!sheet.failures().contains("s1"));
        QVERIFY(!sheet.failures().value("s2").isEmpty());
        QCOMPARE(sheet.failures().value("s3"), L("连接已中断，此会话尚未处理。"));
        QCOMPARE(f.host.requestCount("PUT library"), 2);
    }

    void cancellingTheConfirmationSendsNothing()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, twenty());
        BatchSessionView sheet(library, f.saved, BatchSessionScope::all(), {});
        open(sheet);
        sheet.toggle("c3");
        sheet.request(Action::archive);
        QTest::mouseClick(child<QAbstractButton>(*confirmDialog(sheet), "bulkConfirmCancel"), Qt::LeftButton);
        QTRY_VERIFY(!sheet.confirmation());
        QVERIFY(!sheet.busy());
        QCOMPARE(f.host.requestCount("PUT library"), 0);
        QCOMPARE(sheet.selected(), QSet<QString>{"c3"});
    }

    void searchSelectAllAndHiddenSelection()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, QJsonArray{conversation("a", "Alpha"), conversation("b", "Beta"),
                                  conversation("c", "Gamma", "/work/alphabet")});
        BatchSessionView sheet(library, f.saved, BatchSessionScope::all(), {});
        open(sheet);
        sheet.toggle("b");
        child<QLineEdit>(sheet, "bulkSearch")->setText("alpha");
        // The project name matches too; hidden selected rows stay chosen.
        QCOMPARE(sheet.visible().size(), 2);
        QCOMPARE(child<QAbstractButton>(sheet, "bulkSelectAll")->text(), L("全选当前结果"));
        sheet.toggleAll();
        QCOMPARE(sheet.selected(), (QSet<QString>{"a", "b", "c"}));
        QCOMPARE(child<QAbstractButton>(sheet, "bulkSelectAll")->text(), L("取消全选"));
        QCOMPARE(sheet.chosen().size(), 3);
        sheet.toggleAll();
        QCOMPARE(sheet.selected(), QSet<QString>{"b"});
        child<QLineEdit>(sheet, "bulkSearch")->setText("zzz");
        QCOMPARE(child<QWidget>(sheet, "emptyState")->findChild<QLabel *>("emptyStateTitle")->text(),
                 L("没有匹配的会话"));
    }

    void archivedTabRestores()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        QJsonObject deleted = conversation("d1", "删掉的会话");
        deleted.insert("recoverUntil", "2026-02-01T10:00:00Z");
        answerLists(f, twenty(), QJsonArray{conversation("z1", "归档的会话")}, QJsonArray{deleted});
        BatchSessionView sheet(library, f.saved, BatchSessionScope::all(), {});
        open(sheet);
        QCOMPARE(child<QAbstractButton>(sheet, "sidebarArchive")->text(), L("已归档") + " · 2");
        QTest::mouseClick(child<QAbstractButton>(sheet, "sidebarArchive"), Qt::LeftButton);
        QCOMPARE(sheet.tab(), BatchSessionView::Tab::archived);
        QVERIFY(child<QLabel>(sheet, "recoverUntil-d1")->text().startsWith(L("可恢复至 ")));
        QVERIFY(!sheet.findChild<QLabel *>("recoverUntil-z1"));
        QCOMPARE(child<QLabel>(sheet, "bulkSelectionCount")->text(), L("{0} 条可恢复", "2"));
        // Restore asks first; a recently deleted conversation is recovered.
        QTest::mouseClick(child<QAbstractButton>(sheet, "restore-d1"), Qt::LeftButton);
        LibraryConfirmationView *confirmation = sheet.libraryConfirmation();
        QVERIFY(confirmation->state().item);
        QCOMPARE(confirmation->state().item->action, Action::recover);
        QSignalSpy settled(confirmation, &LibraryConfirmationView::settled);
        QTest::mouseClick(child<QAbstractButton>(*confirmation->dialog(), "libraryConfirmAction"),
                          Qt::LeftButton);
        QVERIFY(settled.wait(20000));
        QCOMPARE(f.host.requestCount("PUT library"), 1);
        QCOMPARE(f.host.lastBody("PUT library").value("action").toString(), QStringLiteral("recover"));
    }

    void switchedAccountDisablesEverything()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, twenty());
        BatchSessionView sheet(library, f.saved, BatchSessionScope::all(), {});
        open(sheet);
        sheet.toggle("c1");
        f.workspace.selectAccount("a2", f.saved);
        QVERIFY(!sheet.contextIsCurrent());
        QVERIFY(!child<QAbstractButton>(sheet, "bulkArchive")->isEnabled());
        QVERIFY(!child<QAbstractButton>(sheet, "bulkSelectAll")->isEnabled());
        QCOMPARE(child<QLabel>(sheet, "bulkStale")->text(), L("账号已切换，请关闭后重新选择会话。"));
        sheet.request(Action::archive);
        QVERIFY(!sheet.confirmation());
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        look.theme.setDark(dark);
        QJsonArray list;
        list.append(conversation("p1", "重构会话列表的分组逻辑", "/work/relay-desktop"));
        list.append(conversation("p2", "修复归档后撤销不生效", "/work/relay-desktop"));
        list.append(conversation("p3", "给批量操作加进度", "/work/host-server"));
        list.append(conversation("p4", "整理发布说明", "/work/docs"));
        answerLists(f, list);
        BatchSessionView sheet(library, f.saved, BatchSessionScope::all(), {});
        open(sheet);
        sheet.toggleAll();
        f.host.injectFaults({failAfter(1, "{\"ok\":false}")});
        sheet.request(Action::archive);
        QSignalSpy finished(&sheet, &BatchSessionView::batchFinished);
        QTest::mouseClick(child<QAbstractButton>(*confirmDialog(sheet), "bulkConfirmAction"), Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        savePicture(sheet, QStringLiteral("batch-partial-failure"), dark);
    }
};

} // namespace testbatchsessionview

QTEST_MAIN(testbatchsessionview::TestBatchSessionView)
#include "TestBatchSessionView.moc"
