/*
 * Tests the expanded reading sheet. Its zoom buttons keep the stored reading scale between 0.85
 * and 1.7. Quoting from its text closes it as accepted and quotes exactly once. Its copy button
 * puts the whole Markdown on the clipboard, and it is rendered to light and dark screenshots.
 * ReadingViewWorld gives each test cold caches, no stored zoom and the light look, and after each
 * test waits for pooled work and pending events.
 */
#include "ReadingViewWorld.h"

#include "transcript/ExpandedReadingView.h"
#include "transcript/NativeReadingText.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/Look.h"
#include "ui-kit/PopupMenus.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

namespace testexpandedreading {

namespace {
// Screenshot folder next to the build tree, created on demand.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/transcript");
    QDir().mkpath(path);
    return path;
}

// Heading, paragraph, code block, list and table give the sheet several blocks; the first prose
// view holds only the heading and the opening paragraph.
const QString passage =
    QStringLiteral("## 结论 Conclusion\n\nThe cache keeps **every closed chunk**, so a long reply "
                   "streams smoothly.\n\n```sh\n# rebuild and test\nctest -R transcript\n```\n\n"
                   "- first\n- second\n\n| k | v |\n|---|---|\n| a | 1 |");
} // namespace

class TestExpandedReading final : public QObject
{
    Q_OBJECT
    ReadingViewWorld m_world;

private slots:
    void initTestCase() { m_world.start(); }
    void cleanupTestCase() { m_world.stop(); }
    void init() { m_world.beginTest(); }
    void cleanup() { m_world.endTest(); }

    void zoomStaysInItsRange_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("expected");
        // The cases pin the floor at 0.85 and the ceiling at 1.7: clicks at either bound leave the
        // scale there, and one larger click from an unset scale stores 1.1.
        QTest::newRow("smaller from 0.9") << 0.9 << "expandedReadingSmaller" << 0.85;
        QTest::newRow("smaller at the floor") << 0.85 << "expandedReadingSmaller" << 0.85;
        QTest::newRow("larger from 1.65") << 1.65 << "expandedReadingLarger" << 1.7;
        QTest::newRow("larger at the ceiling") << 1.7 << "expandedReadingLarger" << 1.7;
        QTest::newRow("larger from unset") << 0.0 << "expandedReadingLarger" << 1.1;
    }
    void zoomStaysInItsRange()
    {
        QFETCH(double, start);
        QFETCH(QString, button);
        QFETCH(double, expected);
        // A start of 0 means leave the scale unset, as init already removed the key.
        if (start > 0)
            m_world.environment->defaults().set(transcriptprose::fontScaleKey, start);
        ExpandedReadingView sheet{ExpandedPassage(passage), ReaderActions()};
        QTest::mouseClick(sheet.findChild<QToolButton *>(button), Qt::LeftButton);
        QCOMPARE(transcriptprose::storedScale(), expected);
    }

    void quotingClosesTheSheetAndQuotesOnce()
    {
        QStringList quoted;
        bool expanded = false;
        ReaderActions presenter;
        presenter.quote = [&](const QString &text) { quoted.append(text); };
        presenter.expand = [&](const QString &) { expanded = true; };
        ExpandedReadingView sheet(ExpandedPassage(passage), presenter);
        sheet.show();
        QVERIFY(sheet.isVisible());
        auto *text = sheet.findChild<NativeReadingText *>(QStringLiteral("readingProse-0"));
        QVERIFY(text);
        // Selecting all of readingProse-0 and quoting passes its plain text, without Markdown
        // marks, to quote once; the sheet then hides with Accepted.
        text->selectAll();
        text->quoteSelection();
        QCOMPARE(
            quoted,
            QStringList{
                "结论 Conclusion\nThe cache keeps every closed chunk, so a long reply streams smoothly."});
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));

        // No sheet opens on the sheet.
        popupmenus::attached(sheet.findChild<QToolButton *>(QStringLiteral("blockMore-1")))
            ->actions()[0]
            ->trigger();
        QVERIFY(!expanded);
    }

    void copiesTheWholeMarkdown()
    {
        ExpandedReadingView sheet{ExpandedPassage(passage), ReaderActions()};
        QTest::mouseClick(sheet.findChild<QToolButton *>(QStringLiteral("expandedReadingCopy")),
                          Qt::LeftButton);
        // The clipboard gets the passage exactly as given, and the button's accessible name is in
        // the test's Chinese.
        QCOMPARE(QApplication::clipboard()->text(), passage);
        QCOMPARE(sheet.findChild<QToolButton *>(QStringLiteral("expandedReadingCopy"))->accessibleName(),
                 QStringLiteral("复制"));
        // Each ExpandedPassage gets its own id, even for equal text.
        QVERIFY(ExpandedPassage(passage).id != ExpandedPassage(passage).id);
    }

    void renders_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders()
    {
        QFETCH(bool, dark);
        m_world.look->theme.setDark(dark);
        ExpandedReadingView sheet{ExpandedPassage(passage), ReaderActions()};
        sheet.resize(820, 720);
        sheet.show();
        // Lets pending layout and painting settle before the grab.
        QCoreApplication::processEvents();
        QVERIFY(sheet.grab().save(testexpandedreading::renders() +
                                  QStringLiteral("/expanded-reading-%1.png").arg(dark ? "dark" : "light")));
    }
};

} // namespace testexpandedreading

QTEST_MAIN(testexpandedreading::TestExpandedReading)
#include "TestExpandedReading.moc"
