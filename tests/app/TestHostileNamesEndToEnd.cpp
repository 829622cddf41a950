// Names from the host that read like markup, through the application as main
// builds it against the stand-in host: a project folder and files whose names
// are tags are shown as written, in the sidebar, the conversation screen and
// the preview, and no label anywhere on screen is left to guess rich text.
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationActions.h"
#include "preview/ResourcePreview.h"
#include "preview/core/ResourcePreviewModel.h"
#include "ui-kit/PlainLabel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace testhostilenamesendtoend {

namespace {

// A folder and two files whose names Qt's guess takes for markup: a tag at
// the start, an image that would be loaded, a size that would be drawn.
const QString hostileFolder = QStringLiteral("<img src=nowhere.png>work");
const QString hostileFile = QStringLiteral("<font size=6>big.md");
const QString missingFile = QStringLiteral("<b>gone.md");

QUrl hostileFileLink(const QString &path)
{
    return QUrl(QStringLiteral("razedufile:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")));
}

// Every label on screen that may draw markup without having been made for
// markup of ours, as "objectName: text".
QStringList labelsLeftGuessing()
{
    QStringList found;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QLabel *label : top->findChildren<QLabel *>())
            if (label->textFormat() != Qt::PlainText && !showsMarkup(label))
                found.append(label->objectName() + QStringLiteral(": ") + label->text());
    return found;
}

// The visible labels whose text holds `text` as written.
QList<QLabel *> visibleLabelsShowing(QWidget *root, const QString &text)
{
    QList<QLabel *> shown;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && (label->text().contains(text) || plainToolTip(label).contains(text)))
            shown.append(label);
    return shown;
}

} // namespace

class TestHostileNamesEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void namesThatReadAsTagsAreShownAsWritten()
    {
        TemporaryHome home;
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(hostileFolder));
        const QString folder = QFileInfo(work.filePath(hostileFolder)).canonicalFilePath();
        QFile big(folder + u'/' + hostileFile);
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write("# Heading\n\nbody\n");
        big.close();

        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), folder);
        QVERIFY(view);
        QWidget *window = view->window();

        // The project's name, as the sidebar and the conversation show it.
        QTRY_VERIFY_WITH_TIMEOUT(!visibleLabelsShowing(window, hostileFolder).isEmpty(), 30000);
        QCOMPARE(labelsLeftGuessing(), QStringList());

        // The file opens in the preview under its own name and path.
        view->actions().openResource(hostileFileLink(folder + u'/' + hostileFile).toString());
        ResourcePreview *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        QCOMPARE(preview->model().error(), std::nullopt);
        auto *title = preview->findChild<QLabel *>(QStringLiteral("resourcePreviewTitle"));
        QVERIFY(title);
        QTRY_VERIFY_WITH_TIMEOUT(title->isVisible(), 30000);
        QCOMPARE(title->text(), hostileFile);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        // Drawn as written, its width is that of the whole name, tag and all.
        QVERIFY(title->sizeHint().width() >= title->fontMetrics().horizontalAdvance(hostileFile));
        QCOMPARE(labelsLeftGuessing(), QStringList());

        const QString renders = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/hostile-names");
        QVERIFY(QDir().mkpath(renders));
        QVERIFY(window->grab().save(renders + QStringLiteral("/window.png")));
        QVERIFY(preview->window()->grab().save(renders + QStringLiteral("/preview.png")));

        // A file the host does not have fails under its name, as written.
        preview->close();
        QTRY_VERIFY_WITH_TIMEOUT(!view->findChild<ResourcePreview *>(), 30000);
        view->actions().openResource(hostileFileLink(folder + u'/' + missingFile).toString());
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        QVERIFY(preview->model().error().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!visibleLabelsShowing(preview, missingFile).isEmpty(), 30000);
        for (QLabel *label : visibleLabelsShowing(preview, missingFile))
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(labelsLeftGuessing(), QStringList());
        QVERIFY(preview->window()->grab().save(renders + QStringLiteral("/failure.png")));
    }
};

} // namespace testhostilenamesendtoend

QTEST_MAIN(testhostilenamesendtoend::TestHostileNamesEndToEnd)
#include "TestHostileNamesEndToEnd.moc"
