// The mark filter bar: which chips show, which is selected, what a tap does.
#include "TestEnvironment.h"
#include "library/core/SessionMarkFilter.h"

#include <QtTest>

namespace testsessionmarkfilter {

using Counts = QMap<SessionMark, int>;
using Filter = std::optional<SessionMark>;

// Data-driven test of the chip list, plus plain checks of mark counting, bar visibility and the
// dot label.
class TestSessionMarkFilter : public QObject
{
    Q_OBJECT

private slots:
    void chips_data()
    {
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<Filter>("filter");
        // Each entry is the chip's objectName suffix, then its count, then a star if that chip is
        // selected.
        QTest::addColumn<QStringList>("names");    // objectName:count, a star when selected
        QTest::addColumn<QStringList>("afterTap"); // the filter each chip's tap leaves ("" = none)
        // With no filter, the all chip is selected and counts 2 + 1 = 3; tapping a mark chip
        // selects that mark, and tapping all clears the filter.
        QTest::newRow("no filter") << Counts{{SessionMark::red, 2}, {SessionMark::blue, 1}} << Filter()
                                   << QStringList{"all:3*", "red:2", "blue:1"}
                                   << QStringList{"", "red", "blue"};
        // Tapping the mark that is already selected returns no filter, so blue's afterTap entry is
        // empty.
        QTest::newRow("filter on a present mark")
            << Counts{{SessionMark::red, 2}, {SessionMark::blue, 1}} << Filter(SessionMark::blue)
            << QStringList{"all:3", "red:2", "blue:1*"} << QStringList{"", "red", ""};
        // A selected mark with no conversations still gets a chip, placed after the counted marks,
        // with a count of zero.
        QTest::newRow("chosen mark at zero stays")
            << Counts{{SessionMark::red, 1}} << Filter(SessionMark::green)
            << QStringList{"all:1", "red:1", "green:0*"} << QStringList{"", "red", ""};
        // With no counts and no filter, only the all chip remains, at zero and selected.
        QTest::newRow("nothing marked") << Counts{} << Filter() << QStringList{"all:0*"} << QStringList{""};
    }

    void chips()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(Counts, counts);
        QFETCH(Filter, filter);
        QStringList names, afterTap;
        for (const SessionMarkChip &chip : sessionmarkfilter::chips(counts, filter)) {
            // Stripping the shared objectName prefix keeps the expected lists short.
            names.append(chip.objectName.mid(QStringLiteral("sidebarMarkFilter-").size()) + ":" +
                         QString::number(chip.count) + (chip.selected ? "*" : ""));
            const auto next = sessionmarkfilter::tapped(chip);
            afterTap.append(next ? sessionmark::rawValue(*next) : QString());
            // A mark chip's accessible name is a fixed prefix plus the mark's title; the all chip
            // has a fixed label.
            QCOMPARE(chip.accessibleName, chip.mark ? QStringLiteral("只看") + sessionmark::title(*chip.mark)
                                                    : QStringLiteral("全部"));
        }
        QTEST(names, "names");
        QTEST(afterTap, "afterTap");
    }

    void countsAndVisibility()
    {
        Conversation a, b, c;
        a.id = "a";
        b.id = "b";
        c.id = "c";
        const QHash<QString, SessionMark> marks{
            {"a", SessionMark::red}, {"b", SessionMark::red}, {"gone", SessionMark::blue}};
        // Only marks on conversations in the list are counted: red on a and b gives 2, blue on the
        // missing id is dropped, and unmarked c adds nothing.
        const Counts counts = sessionmarkfilter::counts({a, b, c}, marks);
        QCOMPARE(counts, (Counts{{SessionMark::red, 2}})); // a mark of a vanished conversation counts nothing
        // In these four calls the bar shows when the first flag is true and there is either a
        // count or a selected filter; a false first flag hides it even when both are present.
        QVERIFY(sessionmarkfilter::barShown(true, counts, std::nullopt));
        QVERIFY(!sessionmarkfilter::barShown(false, counts, SessionMark::red));
        QVERIFY(!sessionmarkfilter::barShown(true, {}, std::nullopt));
        QVERIFY(sessionmarkfilter::barShown(true, {}, SessionMark::green));
    }

    void dotNameIsTranslated()
    {
        // The default environment is used here, and the label must not keep the source text of the
        // colour name.
        TestEnvironment environment;
        QCOMPARE(sessionmarkfilter::dotName(SessionMark::green), L("标记：") + L("绿色"));
        QVERIFY(!sessionmarkfilter::dotName(SessionMark::green).contains(QStringLiteral("绿")));
    }
};

} // namespace testsessionmarkfilter

QTEST_GUILESS_MAIN(testsessionmarkfilter::TestSessionMarkFilter)
#include "TestSessionMarkFilter.moc"
