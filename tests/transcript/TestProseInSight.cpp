#include "ReadingViewWorld.h"

#include "transcript/CentredReadingColumn.h"
#include "transcript/TextLayoutCache.h"
#include "transcript/TranscriptProse.h"
#include "transcript/core/IncrementalMarkdownCache.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "ui-kit/BuiltOnSight.h"

#include <QDir>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <optional>

namespace testproseinsight {

namespace {
// A long reply of varied parts: headings, paragraphs, lists, tables, code.
QString longText(int parts)
{
    static const char *const pieces[] = {
        "## Step %1\n\n",
        "The parser keeps **source lines** for every code block, so copying `src/app/main.cpp` gives the "
        "text "
        "as written; see [the notes](https://example.org/%1) for why.\n\n",
        "- first point about item %1\n- second point\n  - nested detail\n- last point\n\n",
        "| name | value |\n|---|--:|\n| alpha | %1 |\n| beta | 2 |\n| gamma | 3 |\n\n",
        "```cpp\nint main()\n{\n    return %1;\n}\n```\n\n",
        "修复了第 %1 个问题：解析器现在会保留代码块的原始行，复制时得到原文。\n\n",
    };
    QString text;
    for (int i = 0; i < parts; ++i)
        text += QString::fromUtf8(pieces[i % 6]).arg(i);
    return text;
}

// The parts of the text in the order the column shows them: built sections
// by name, waiting places as "waiting".
QStringList shownOrder(TranscriptProse *prose)
{
    QStringList names;
    for (int i = 0; i < prose->layout()->count(); ++i) {
        QWidget *widget = prose->layout()->itemAt(i)->widget();
        if (!widget || widget->isHidden())
            continue;
        const QString name = widget->objectName();
        if (name.startsWith(u"readingProse-") || name.startsWith(u"codeCard-") ||
            name.startsWith(u"tableCard-") || name.startsWith(u"proseWaiting-"))
            names.append(name);
    }
    return names;
}

QList<QWidget *> waitingPlaces(TranscriptProse *prose)
{
    QList<QWidget *> places;
    for (auto *place : prose->findChildren<BuiltOnSight *>(Qt::FindDirectChildrenOnly)) {
        if (!place->isHidden())
            places.append(place);
    }
    return places;
}

int builtCount(TranscriptProse *prose)
{
    return int(shownOrder(prose).size() - waitingPlaces(prose).size());
}

// A preview's frame: the text centred in a scroll view.
struct Frame
{
    QScrollArea area;
    TranscriptProse *prose;

    explicit Frame(const QString &text)
    {
        area.setWidgetResizable(true);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        prose = new TranscriptProse(TranscriptProse::BuiltInSight{}, text,
                                    TextRole::of(TextRole::Kind::reply), ReaderActions());
        area.setWidget(new CentredReadingColumn(prose, 940, 20, &area));
        area.resize(900, 700);
        area.show();
    }
    QScrollBar *bar() { return area.verticalScrollBar(); }
    // Where a part of the text stands in the window.
    int onScreen(QWidget *part) { return part->mapTo(area.viewport(), QPoint(0, 0)).y(); }
    // Whether any place in sight still waits to be built.
    bool waitsInSight()
    {
        const QRect sight = area.viewport()->rect();
        for (QWidget *place : waitingPlaces(prose)) {
            if (QRect(place->mapTo(area.viewport(), QPoint(0, 0)), place->size()).intersects(sight))
                return true;
        }
        return false;
    }
};
} // namespace

class TestProseInSight final : public QObject
{
    Q_OBJECT
    // Each test parses, composes and measures cold, and leaves the process's
    // caches as they were.
    ReadingViewWorld m_world;

private slots:
    void initTestCase() { m_world.start(); }
    void cleanupTestCase() { m_world.stop(); }
    void init() { m_world.beginTest(); }
    void cleanup() { m_world.endTest(); }

    void aShortTextIsBuiltWhole()
    {
        Frame frame(longText(6));
        QTRY_VERIFY(!frame.prose->showsPlaceholder());
        QTRY_VERIFY(waitingPlaces(frame.prose).isEmpty());
        QCOMPARE(shownOrder(frame.prose).size(), frame.prose->document()->sections().size());
    }

    void aLongTextBuildsItsFirstScreenAndWaitsForTheRest()
    {
        // Long enough to be parsed off the interface thread: the column must
        // also take the parsed text's height, which comes after it is shown.
        Frame frame(longText(3000));
        QTRY_VERIFY(!frame.prose->showsPlaceholder());
        QTRY_VERIFY(frame.bar()->maximum() > 20 * frame.area.viewport()->height());
        const qsizetype sections = frame.prose->document()->sections().size();
        const QStringList order = shownOrder(frame.prose);
        QVERIFY(order.first().startsWith(u"readingProse-"));
        QVERIFY(!waitingPlaces(frame.prose).isEmpty());
        QVERIFY2(builtCount(frame.prose) < sections / 20,
                 qPrintable(QString::number(builtCount(frame.prose))));
        QVERIFY(!frame.waitsInSight());
        QVERIFY(frame.prose->height() >= frame.prose->heightForWidth(frame.prose->width()) - 1);
    }

    void scrollingBuildsWhatComesIntoSightAndKeepsItStill()
    {
        Frame frame(longText(3000));
        QTRY_VERIFY(!frame.prose->showsPlaceholder());
        QTRY_VERIFY(frame.bar()->maximum() > 20 * frame.area.viewport()->height());
        // A jump to the middle builds what shows there.
        frame.bar()->setValue(frame.bar()->maximum() / 2);
        QCoreApplication::processEvents();
        QVERIFY(!frame.waitsInSight());
        const QString renders = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/transcript");
        QDir().mkpath(renders);
        QVERIFY(frame.area.grab().save(renders + QStringLiteral("/prose-in-sight-middle.png")));
        // Going up a step at a time, the parts in sight move by the step
        // exactly, though the parts built above them are taller or shorter
        // than their places were.
        int grown = 0;
        for (int step = 0; step < 30; ++step) {
            QWidget *top = nullptr;
            for (QWidget *part : frame.prose->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (!part->isHidden() && !qobject_cast<BuiltOnSight *>(part) && frame.onScreen(part) >= 0 &&
                    frame.onScreen(part) < 400 && (!top || frame.onScreen(part) < frame.onScreen(top)))
                    top = part;
            }
            QVERIFY(top);
            const int before = frame.onScreen(top);
            const int built = builtCount(frame.prose);
            frame.bar()->setValue(frame.bar()->value() - 150);
            QCoreApplication::processEvents();
            QCOMPARE(frame.onScreen(top), before + 150);
            QVERIFY(!frame.waitsInSight());
            grown += builtCount(frame.prose) - built;
        }
        QVERIFY(grown > 0);
    }

    void readingToTheEndBuildsEverythingInOrder()
    {
        Frame frame(longText(600));
        QTRY_VERIFY(!frame.prose->showsPlaceholder());
        // The scroll view takes the parsed text's height a few posted layout
        // requests after the text shows; until then its middle is the
        // placeholder's.
        QTRY_VERIFY(frame.bar()->maximum() > 20 * frame.area.viewport()->height());
        const auto readToTheEnd = [&frame] {
            while (frame.bar()->value() < frame.bar()->maximum()) {
                frame.bar()->setValue(frame.bar()->value() + frame.area.viewport()->height());
                QCoreApplication::processEvents();
            }
        };
        // A jump to the middle first, then down a screen at a time: what
        // never came into sight between the first screen and the middle
        // still waits.
        frame.bar()->setValue(frame.bar()->maximum() / 2);
        QCoreApplication::processEvents();
        readToTheEnd();
        QVERIFY(!waitingPlaces(frame.prose).isEmpty());
        // Then from the top down again: the first half is built before the
        // parts already built after it.
        frame.bar()->setValue(0);
        QCoreApplication::processEvents();
        readToTheEnd();
        QVERIFY(waitingPlaces(frame.prose).isEmpty());
        QStringList expected;
        for (const auto &section : frame.prose->document()->sections()) {
            const QString kind = section.kind == TranscriptMarkdown::Section::Kind::prose ? u"readingProse"_qs
                                 : section.kind == TranscriptMarkdown::Section::Kind::code ? u"codeCard"_qs
                                                                                           : u"tableCard"_qs;
            expected.append(kind + u'-' + QString::number(section.id));
        }
        QCOMPARE(shownOrder(frame.prose), expected);
        // The column is as tall as what it now holds.
        QTRY_COMPARE(frame.prose->height(), frame.prose->heightForWidth(frame.prose->width()));
    }

    void aNewLookRefreshesWhatIsBuiltAndKeepsThePlaces()
    {
        Frame frame(longText(600));
        QTRY_VERIFY(!frame.prose->showsPlaceholder());
        QTRY_VERIFY(!frame.waitsInSight());
        QCoreApplication::processEvents();
        const QStringList before = shownOrder(frame.prose);
        m_world.look->theme.setDark(true);
        QCoreApplication::processEvents();
        QCOMPARE(shownOrder(frame.prose), before);
        QVERIFY(!waitingPlaces(frame.prose).isEmpty());
    }
};

} // namespace testproseinsight

QTEST_MAIN(testproseinsight::TestProseInSight)
#include "TestProseInSight.moc"
