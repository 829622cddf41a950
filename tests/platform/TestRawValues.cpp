// The table that turns an enumeration's cases into their stored texts and back.

#include "platform/RawValues.h"

#include <QHash>
#include <QtTest>

namespace testrawvalues {

namespace {
// The enumeration under test; its four cases are what kAllSteps and every table below are checked
// against.
enum class Step
{
    standard,
    large,
    extraLarge,
    huge
};
// Every case of Step, for covers to check a table against; a case added to Step belongs here too,
// or the compile-time check below cannot notice that a table lacks it.
constexpr std::array<Step, 4> kAllSteps{Step::standard, Step::large, Step::extraLarge, Step::huge};

// The texts vary in kind: all lower case, mixed case, and characters beyond Latin-1, so a round
// trip exercises each kind.
constexpr auto kSteps = rawvalues::table<Step>({
    {Step::standard, u"standard"},
    {Step::large, u"large"},
    {Step::extraLarge, u"extraLarge"},
    {Step::huge, u"特大"},
});
// Evaluated at compile time, so a table that misses a case stops the build instead of failing a
// test.
static_assert(rawvalues::covers(kSteps, kAllSteps));

// A value no table lists, as a stored integer of a newer build might read.
constexpr Step kUnlisted = Step(42);
} // namespace

} // namespace testrawvalues

// Lets QTest carry Step in data columns and through QFETCH; the macro stands at global scope,
// which is why the namespace is closed around it.
Q_DECLARE_METATYPE(testrawvalues::Step)

namespace testrawvalues {

class TestRawValues : public QObject
{
    Q_OBJECT
private slots:
    // One row per case, each with the exact stored text it must map to; the row names say which
    // position or kind of text it stands for.
    void roundTrip_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("raw");
        QTest::newRow("first") << Step::standard << QStringLiteral("standard");
        QTest::newRow("middle") << Step::large << QStringLiteral("large");
        QTest::newRow("mixed case") << Step::extraLarge << QStringLiteral("extraLarge");
        QTest::newRow("beyond Latin-1") << Step::huge << QStringLiteral("特大");
    }
    // Checks each direction on its own and then both composed, so a table whose two lookups
    // disagreed fails at least one of the three comparisons.
    void roundTrip()
    {
        QFETCH(Step, step);
        QFETCH(QString, raw);
        QCOMPARE(rawvalues::rawValue(kSteps, step), raw);
        QCOMPARE(rawvalues::fromRawValue(kSteps, raw), std::optional(step));
        QCOMPARE(rawvalues::fromRawValue(kSteps, rawvalues::rawValue(kSteps, step)), std::optional(step));
    }

    // A table need not follow the declaration order.
    void anyOrder()
    {
        // The same four pairs as kSteps, listed last case first.
        constexpr auto reversed = rawvalues::table<Step>({
            {Step::huge, u"特大"},
            {Step::extraLarge, u"extraLarge"},
            {Step::large, u"large"},
            {Step::standard, u"standard"},
        });
        static_assert(rawvalues::covers(reversed, kAllSteps));
        for (const Step step : kAllSteps) {
            // Each lookup in the reversed table must give what kSteps gives, in both directions.
            QCOMPARE(rawvalues::rawValue(reversed, step), rawvalues::rawValue(kSteps, step));
            QCOMPARE(rawvalues::fromRawValue(reversed, rawvalues::rawValue(kSteps, step)),
                     std::optional(step));
        }
    }

    // Texts close to a listed one but not equal to it: wrong letter case, surrounding white space,
    // a prefix, a longer word, two texts joined, plus null and empty. The last row is the
    // identifier huge, whose stored text is 特大, so case names are never accepted as texts.
    void unknownText_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("null") << QString();
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("capitalised") << QStringLiteral("Standard");
        QTest::newRow("upper case") << QStringLiteral("LARGE");
        QTest::newRow("lower case") << QStringLiteral("extralarge");
        QTest::newRow("leading space") << QStringLiteral(" large");
        QTest::newRow("trailing space") << QStringLiteral("large ");
        QTest::newRow("trailing newline") << QStringLiteral("large\n");
        QTest::newRow("prefix of a text") << QStringLiteral("larg");
        QTest::newRow("text with more after it") << QStringLiteral("larger");
        QTest::newRow("two texts") << QStringLiteral("large,standard");
        QTest::newRow("case name instead of its text") << QStringLiteral("huge");
    }
    void unknownText()
    {
        QFETCH(QString, raw);
        // Every row is expected to give no case, so matching is exact and case-sensitive.
        QCOMPARE(rawvalues::fromRawValue(kSteps, raw), std::nullopt);
    }

    // A view into a longer text matches on its own characters only.
    void readsAView()
    {
        // Characters 5 to 9 of the line spell large; taking six also takes the semicolon, and that
        // must not match.
        const QString line = QStringLiteral("step=large;");
        QCOMPARE(rawvalues::fromRawValue(kSteps, QStringView(line).sliced(5, 5)), std::optional(Step::large));
        QCOMPARE(rawvalues::fromRawValue(kSteps, QStringView(line).sliced(5, 6)), std::nullopt);
    }

    void unlistedValue()
    {
        // With no fallback, a case the table does not list gives an empty text.
        QVERIFY(rawvalues::rawValue(kSteps, kUnlisted).isEmpty());
        // When the value is unlisted, the fallback's own text is given instead.
        QCOMPARE(rawvalues::rawValue(kSteps, kUnlisted, Step::large), QStringLiteral("large"));
        // A listed value is its own text whatever the fallback.
        QCOMPARE(rawvalues::rawValue(kSteps, Step::huge, Step::large), QStringLiteral("特大"));
        // A fallback the table does not list either gives nothing.
        QVERIFY(rawvalues::rawValue(kSteps, kUnlisted, kUnlisted).isEmpty());
    }

    // The text shares the table's storage; changing a copy must not reach it.
    void textIsIndependentOfTheTable()
    {
        // Writing into the returned text must leave what later calls return unchanged.
        QString name = rawvalues::rawValue(kSteps, Step::extraLarge);
        name[0] = name[0].toUpper();
        name.append(u'!');
        QCOMPARE(name, QStringLiteral("ExtraLarge!"));
        QCOMPARE(rawvalues::rawValue(kSteps, Step::extraLarge), QStringLiteral("extraLarge"));

        // The returned texts also work as hash keys that lead back to the cases they came from.
        QHash<QString, Step> byText;
        for (const Step step : kAllSteps)
            byText.insert(rawvalues::rawValue(kSteps, step), step);
        QCOMPARE(byText.value(QStringLiteral("extraLarge")), Step::extraLarge);
        QCOMPARE(byText.value(QStringLiteral("特大")), Step::huge);
    }

    // The checks a table asserts where it is written.
    void tableChecks()
    {
        // The checks the tables assert at compile time also run at run time.
        QVERIFY(rawvalues::isOneToOne(kSteps));
        QVERIFY(rawvalues::covers(kSteps, kAllSteps));

        // One case short: the texts stay distinct, but the table does not cover Step.
        constexpr auto missingCase = rawvalues::table<Step>({
            {Step::standard, u"standard"},
            {Step::large, u"large"},
            {Step::extraLarge, u"extraLarge"},
        });
        QVERIFY(rawvalues::isOneToOne(missingCase));
        QVERIFY(!rawvalues::covers(missingCase, kAllSteps));

        constexpr auto textTwice = rawvalues::table<Step>({
            {Step::standard, u"standard"},
            {Step::large, u"large"},
            {Step::extraLarge, u"large"},
            {Step::huge, u"huge"},
        });
        QVERIFY(!rawvalues::isOneToOne(textTwice));
        // Every case has an entry here, yet covers is expected to fail, so covering asks for more
        // than each case having a row.
        QVERIFY(!rawvalues::covers(textTwice, kAllSteps));

        // Four entries, but one case twice in place of another.
        constexpr auto caseTwice = rawvalues::table<Step>({
            {Step::standard, u"standard"},
            {Step::large, u"large"},
            {Step::large, u"big"},
            {Step::huge, u"huge"},
        });
        // A case listed twice breaks one-to-one, and with extraLarge absent the table does not
        // cover either.
        QVERIFY(!rawvalues::isOneToOne(caseTwice));
        QVERIFY(!rawvalues::covers(caseTwice, kAllSteps));

        constexpr auto emptyText = rawvalues::table<Step>({
            {Step::standard, u""},
            {Step::large, u"large"},
        });
        // An empty text is expected to break one-to-one even though no other entry shares it.
        QVERIFY(!rawvalues::isOneToOne(emptyText));

        // The same texts differing only in letter case are two texts.
        constexpr auto byCase = rawvalues::table<Step>({
            {Step::standard, u"large"},
            {Step::large, u"Large"},
        });
        // large and Large count as different texts, and each reads back as its own case.
        QVERIFY(rawvalues::isOneToOne(byCase));
        QCOMPARE(rawvalues::fromRawValue(byCase, QStringLiteral("Large")), std::optional(Step::large));
        QCOMPARE(rawvalues::fromRawValue(byCase, QStringLiteral("large")), std::optional(Step::standard));
    }
};

} // namespace testrawvalues

// No application object is made; the tables need none.
QTEST_APPLESS_MAIN(testrawvalues::TestRawValues)
#include "TestRawValues.moc"
