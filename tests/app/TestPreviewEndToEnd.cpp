// Previews opened in the application as main builds it (Application and its
// screens) against the stand-in host, which is another computer to it: a
// file link of a reply opens the preview sheet over the conversation screen,
// the file is downloaded into a fresh folder of the private previews folder
// under its own name, shown at the linked line, and a quoted line reaches the
// conversation's composer linked to that line.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/MiddleView.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationActions.h"
#include "compose/core/ConversationComposerStore.h"
#include "host-client/HostClient.h"
#include "preview/ResourcePreview.h"
#include "preview/SourceView.h"
#include "preview/core/ResourcePreviewModel.h"
#include "ui-kit/Look.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace testpreviewendtoend {

namespace {
void previewNoteWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString previewFileLink(const QString &path, const QString &suffix = QString())
{
    return QStringLiteral("razedufile:") +
           QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(path).canonicalFilePath(), "/")) + suffix;
}

QByteArray previewFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the system's save dialog as a person does: types `path`, saves,
// and confirms replacing a file that is there.
class PreviewSaveDialogAnswer final : public QObject
{
public:
    explicit PreviewSaveDialogAnswer(QString path) : m_path(std::move(path))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                    confirmed = true;
                    yes->click();
                }
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && !answered) {
                // Typed whole into the name field once it has the keyboard,
                // as a person types: a path into a folder that is not there
                // stays that path. Typed into a field without focus, the
                // chooser keeps the file it proposed selected in its list
                // where there is one, and saves there instead.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                if (name && !name->hasFocus())
                    return;
                answered = true;
                if (name)
                    name->setText(m_path);
                else
                    dialog->selectFile(m_path);
                // Out of this timer's call: a confirmation the dialog asks
                // for runs a loop of its own, where this timer must fire.
                QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
            }
        });
        m_poll.start(20);
    }
    bool answered = false;
    bool confirmed = false;

private:
    QString m_path;
    QTimer m_poll;
};

// The names of everything a screen reader finds inside `widget`.
void previewAccessibleNames(QAccessibleInterface *node, QStringList &names, int depth = 0)
{
    if (!node || depth > 40)
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child)
            continue;
        names << child->text(QAccessible::Name);
        previewAccessibleNames(child, names, depth + 1);
    }
}
} // namespace

class TestPreviewEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aLinkedFileOpensAndQuotesALine()
    {
        TemporaryHome home;
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("notes")));
        QFile plan(work.filePath(QStringLiteral("notes/plan.md")));
        QVERIFY(plan.open(QIODevice::WriteOnly));
        plan.write("# Plan\n\nfirst step\nsecond step\nthird step\n");
        plan.close();
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        QVERIFY(!HostClient(world.host.pairing()).usesLocalFiles());

        // The reply's file link, as the reading view hands it on a click.
        const QString file = QFileInfo(work.filePath(QStringLiteral("notes/plan.md"))).canonicalFilePath();
        view->actions().openResource(QStringLiteral("razedufile:") +
                                     QString::fromUtf8(QUrl::toPercentEncoding(file, "/")) +
                                     QStringLiteral(":4"));
        ResourcePreview *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        QCOMPARE(preview->model().error(), std::nullopt);
        const QString copy = *preview->model().local();
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("plan.md"));
        QCOMPARE(QFileInfo(QFileInfo(copy).absolutePath()).absolutePath(), HostClient::previewsFolder());
        QVERIFY(!QUuid::fromString(QFileInfo(copy).dir().dirName()).isNull());
        auto *source = preview->findChild<SourceView *>(QStringLiteral("sourceView"));
        QVERIFY(source);
        QCOMPARE(source->markedLine(), std::optional<qint64>(4));

        // The rendered form is one choice away; then a line is quoted.
        QMenu *menu = source->lineMenu(5);
        menu->findChild<QAction *>(QStringLiteral("sourceQuoteLine"))->trigger();
        delete menu;
        QTRY_VERIFY_WITH_TIMEOUT(!view->findChild<ResourcePreview *>(), 30000);
        QCOMPARE(view->state().composerStore().quotedText(),
                 std::optional<QString>(QStringLiteral("[plan.md:5](<") + file +
                                        QStringLiteral(":5>)\n\nL5: third step")));
        QVERIFY(!view->state().resource());

        // Opened again, a stretch chosen with Shift and the arrows is
        // quoted from the line menu, linked to its first line.
        view->actions().openResource(QStringLiteral("razedufile:") +
                                     QString::fromUtf8(QUrl::toPercentEncoding(file, "/")) +
                                     QStringLiteral(":4"));
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT((source = preview->findChild<SourceView *>(QStringLiteral("sourceView"))),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(source->isVisible(), 30000);
        source->setFocus();
        QTest::keyClick(source, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(source, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(source->selectedText(), QStringLiteral("second step\nthird step"));
        QMenu *selectionMenu = source->lineMenu(1);
        selectionMenu->findChild<QAction *>(QStringLiteral("sourceQuoteSelection"))->trigger();
        delete selectionMenu;
        QTRY_VERIFY_WITH_TIMEOUT(!view->findChild<ResourcePreview *>(), 30000);
        QCOMPARE(view->state().composerStore().quotedText(),
                 std::optional<QString>(QStringLiteral("[plan.md:4](<") + file +
                                        QStringLiteral(":4>)\n\nsecond step\nthird step")));
    }

    void savingACopyOverThePreviewedFileKeepsIt()
    {
        TemporaryHome home;
        QTemporaryDir work;
        previewNoteWrite(work.filePath(QStringLiteral("notes/plan.md")), "# Plan\n\nfirst step\n");
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        view->actions().openResource(previewFileLink(work.filePath(QStringLiteral("notes/plan.md"))));
        ResourcePreview *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        const QString shown = *preview->model().local();
        const QByteArray bytes = previewFileBytes(shown);
        QCOMPARE(bytes, QByteArray("# Plan\n\nfirst step\n"));
        const auto saveItem = [preview] {
            for (QAction *action : preview->fileMenu()->actions())
                if (action->objectName() == u"previewMenuSaveCopy")
                    return action;
            return static_cast<QAction *>(nullptr);
        };
        QVERIFY(saveItem());
        QCOMPARE(saveItem()->text(), L("分享或保存文件"));
        auto *failure = preview->findChild<QLabel *>(QStringLiteral("previewExportError"));
        QVERIFY(failure);

        // Over the previewed file itself, the replacement confirmed: refused,
        // said so, and the file is whole. (The chooser opens without a loop
        // of its own: each outcome comes while the test waits.)
        const QString refused = L("文件未能保存：{0}", L("不能用副本覆盖正在预览的文件"));
        {
            PreviewSaveDialogAnswer answer(shown);
            saveItem()->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(failure->isVisible() && failure->text() == refused, 30000);
            QVERIFY(answer.answered);
            QVERIFY(answer.confirmed);
        }
        QCOMPARE(previewFileBytes(shown), bytes);

        // Into a folder that is not there: said so, nothing written.
        {
            PreviewSaveDialogAnswer answer(work.filePath(QStringLiteral("gone/plan.md")));
            saveItem()->trigger();
            QTRY_VERIFY2_WITH_TIMEOUT(failure->isVisible() && failure->text() != refused,
                                      qPrintable(failure->text()), 30000);
            QVERIFY(answer.answered);
        }
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("gone"))));

        // Over another file: replaced whole, and the line goes.
        previewNoteWrite(work.filePath(QStringLiteral("older.md")), "older");
        {
            PreviewSaveDialogAnswer answer(work.filePath(QStringLiteral("older.md")));
            saveItem()->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!failure->isVisible(), 30000);
            QVERIFY(answer.confirmed);
        }
        QCOMPARE(previewFileBytes(work.filePath(QStringLiteral("older.md"))), bytes);
        QCOMPARE(previewFileBytes(shown), bytes);
        preview->reject();
    }

    void aFollowedLinkReplacesTheNestedPreview()
    {
        TemporaryHome home;
        QTemporaryDir work;
        previewNoteWrite(work.filePath(QStringLiteral("notes/a.md")), "# A\n\nSee [b](b.md).\n");
        previewNoteWrite(work.filePath(QStringLiteral("notes/b.md")), "# B\n\nSee [c](c.md).\n");
        previewNoteWrite(work.filePath(QStringLiteral("notes/c.md")), "# C\n");
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        view->actions().openResource(previewFileLink(work.filePath(QStringLiteral("notes/a.md"))));
        ResourcePreview *first = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((first = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!first->model().loading(), 30000);

        // The link in the first preview opens one nested preview, however
        // often it is followed.
        first->actions().open(QStringLiteral("b.md"));
        first->actions().open(QStringLiteral("b.md"));
        QPointer<ResourcePreview> b = first->nested();
        QVERIFY(b);
        QTRY_VERIFY_WITH_TIMEOUT(!b->model().loading(), 30000);
        QCOMPARE(b->model().info()->name, QStringLiteral("b.md"));
        QTRY_COMPARE_WITH_TIMEOUT(first->findChildren<ResourcePreview *>().size(), 1, 30000);

        // A link inside the nested preview takes its place: one nested
        // preview above the first, never a stack.
        b->actions().open(QStringLiteral("c.md"));
        QPointer<ResourcePreview> c = first->nested();
        QVERIFY(c && c != b);
        QTRY_VERIFY_WITH_TIMEOUT(!b, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!c->model().loading(), 30000);
        QCOMPARE(c->model().info()->name, QStringLiteral("c.md"));
        QCOMPARE(first->findChildren<ResourcePreview *>().size(), 1);
        QVERIFY(!c->nested());
        QVERIFY(c->isVisible() && first->isVisible());
        first->reject();
    }

    void aScreenReaderReadsThePreviewedFile()
    {
        TemporaryHome home;
        QTemporaryDir work;
        QByteArray notes;
        for (int i = 1; i <= 300; ++i)
            notes += "line " + QByteArray::number(i) + " of the notes\n";
        previewNoteWrite(work.filePath(QStringLiteral("notes/long.txt")), notes);
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        view->actions().openResource(previewFileLink(work.filePath(QStringLiteral("notes/long.txt")), QStringLiteral(":150")));
        ResourcePreview *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        SourceView *source = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((source = preview->findChild<SourceView *>(QStringLiteral("sourceView"))), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(source->isVisible() && source->firstVisibleLine() > 100, 30000);

        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(source);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), L("源码"));
        QAccessibleTextInterface *text = reader->textInterface();
        QVERIFY(text);
        QVERIFY(reader->state().readOnly);
        // The lines on screen, as drawn, from the first one shown.
        const QStringList lines = text->text(0, text->characterCount()).split(u'\n');
        QVERIFY2(lines.size() > 5 && lines.size() < 100, qPrintable(QString::number(lines.size())));
        QCOMPARE(lines.first(), QStringLiteral("line %1 of the notes").arg(source->firstVisibleLine()));
        QVERIFY(lines.contains(QStringLiteral("line 150 of the notes")));
        // The caret stands on the linked line, and moves with Shift and
        // the arrows (the arrows alone scroll).
        int start = 0;
        int end = 0;
        const auto caretLine = [text, &start, &end] {
            return text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end).trimmed();
        };
        QCOMPARE(caretLine(), QStringLiteral("line 150 of the notes"));
        source->setFocus();
        QCOMPARE(text->selectionCount(), 0);
        QTest::keyClick(source, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(caretLine(), QStringLiteral("line 151 of the notes"));
        // The selection made with the keys is read as the same text.
        QTest::keyClick(source, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(text->text(start, end), QStringLiteral("line 150 of the notes\nline 151 of the notes"));
        QCOMPARE(text->text(start, end), source->selectedText());

        // A plain file has no page controls to find.
        QStringList names;
        previewAccessibleNames(QAccessible::queryAccessibleInterface(preview), names);
        QVERIFY2(!names.contains(L("预览")), qPrintable(names.join(u'|')));
        QVERIFY2(!names.contains(L("在浏览器中打开")), qPrintable(names.join(u'|')));
        QCOMPARE(names.count(L("源码")), 1); // the lines themselves
        QVERIFY(names.contains(L("完成")));
        QVERIFY(names.contains(L("文件操作")));
        preview->reject();
    }
};

} // namespace testpreviewendtoend

QTEST_MAIN(testpreviewendtoend::TestPreviewEndToEnd)
#include "TestPreviewEndToEnd.moc"
