// The words of the API model services, how a service row reads, and the
// model checklist's decisions.
#include "TestEnvironment.h"
#include "accounts/core/ModelServiceRules.h"

#include <QTest>

namespace testmodelservicerules {

using namespace modelservices;

// Each slot calls the free functions of modelservices directly, and the m_environment member sets
// the Chinese language, so every expected string below is the Chinese text.
class TestModelServiceRules : public QObject
{
    Q_OBJECT

    TestEnvironment m_environment{Language::chinese};

private slots:
    void vocabulary()
    {
        // QCOMPARE on a QList checks element by element, so regions() must return these id and
        // label pairs in exactly this order.
        QCOMPARE(regions(),
                 (QList<QPair<QString, QString>>{{"global", "海外"}, {"local", "本机"}, {"cn", "国内"}}));
        QCOMPARE(standardName("anthropic"), QStringLiteral("Anthropic 标准"));
        // Only the exact lowercase "anthropic" selects that standard; an empty string and a
        // capitalised spelling both fall back to the other one, so the match is case-sensitive.
        for (const char *other : {"openai", "", "Anthropic"})
            QCOMPARE(standardName(QString::fromUtf8(other)), QStringLiteral("OpenAI 标准"));
        // standardTag follows the same rule as standardName: the empty string gets the fallback
        // tag.
        QCOMPARE(standardTag("anthropic"), QStringLiteral("Anthropic"));
        QCOMPARE(standardTag(""), QStringLiteral("OpenAI"));
        // billingName has one label for the plan-quota case (true) and another for pay-as-you-go
        // (false).
        QCOMPARE(billingName(true), QStringLiteral("套餐额度"));
        QCOMPARE(billingName(false), QStringLiteral("按量计费"));
    }

    // The expected note has two parts: a base sentence chosen by the standard, then the warning
    // appended whenever the preset is not exactly "anthropic". For example, preset "deepseek" with
    // standard "openai" gives openai + warning.
    void runnerNotes_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("standard");
        QTest::addColumn<QString>("note");
        const QString anthropic =
            QStringLiteral("由这台电脑上的 Claude Code 运行，请求按 Anthropic 标准发给这家。");
        const QString openai = QStringLiteral(
            "由这台电脑上的 Claude Code 运行，Razedu 在本机把请求转换成 OpenAI 标准再发给这家。");
        const QString warning =
            QStringLiteral("Anthropic 不为非 Claude 模型提供支持，效果取决于这家模型的工具调用能力。");
        QTest::newRow("Anthropic itself") << "anthropic"
                                          << "anthropic" << anthropic;
        QTest::newRow("another vendor, anthropic standard") << "deepseek"
                                                            << "anthropic" << anthropic + warning;
        QTest::newRow("another vendor, openai standard") << "deepseek"
                                                         << "openai" << openai + warning;
        // The preset and the standard act on their own: the preset alone decides the warning, and
        // the standard alone decides the base sentence.
        QTest::newRow("Anthropic over openai") << "anthropic"
                                               << "openai" << openai;
        // The preset is compared case-sensitively, so "Anthropic" counts as another vendor and
        // gets the warning.
        QTest::newRow("capitalised preset is another vendor") << "Anthropic"
                                                              << "anthropic" << anthropic + warning;
    }
    void runnerNotes()
    {
        QFETCH(QString, preset);
        QFETCH(QString, standard);
        QFETCH(QString, note);
        QCOMPARE(runnerNote(preset, standard), note);
    }

    // rowTitle shows the name alone when it equals presetName, and "name · presetName" otherwise.
    // modelsLine always gives the full count but lists at most three names, adding an ellipsis
    // past that: four names give "4 … a, b, c …".
    void rowTexts()
    {
        ModelService service;
        service.name = "DeepSeek";
        service.presetName = "DeepSeek";
        QCOMPARE(rowTitle(service), QStringLiteral("DeepSeek"));
        service.name = "公司";
        QCOMPARE(rowTitle(service), QStringLiteral("公司 · DeepSeek"));
        QCOMPARE(modelsLine({}), QStringLiteral("没有启用的模型"));
        QCOMPARE(modelsLine({"a", "b", "c"}), QStringLiteral("3 个模型已启用 · a, b, c"));
        QCOMPARE(modelsLine({"a", "b", "c", "d"}), QStringLiteral("4 个模型已启用 · a, b, c …"));
    }

    // perceivedLength counts what a reader sees as one character. Multi-unit sequences (regional
    // indicators, zero-width-joined emoji, a letter plus a combining mark) each count as one.
    void perceivedLengths()
    {
        QCOMPARE(perceivedLength(QStringLiteral("abc")), 3);
        // One flag, one family, one accented letter of two code points.
        QCOMPARE(perceivedLength(QStringLiteral("🇯🇵")), 1);
        QCOMPARE(perceivedLength(QStringLiteral("👨‍👩‍👧")), 1);
        QCOMPARE(perceivedLength(QStringLiteral("e\u0301")), 1);
        // trimmed strips spaces, newlines and tabs from both ends only.
        QCOMPARE(trimmed(QStringLiteral(" \n key \t")), QStringLiteral("key"));
    }

    // The thresholds: the filter field appears once there are more than 10 models, rows are capped
    // at 80, and overflow is count − 80 when that is positive (200 → 120). A value of -1 means
    // overflow returned nullopt.
    void filterAndRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("filterField");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("overflow"); // -1 none
        QTest::newRow("10: no filter field") << 10 << false << 10 << -1;
        QTest::newRow("11: a filter field") << 11 << true << 11 << -1;
        QTest::newRow("80: all rows, no overflow") << 80 << true << 80 << -1;
        QTest::newRow("81: 80 rows and one more") << 81 << true << 80 << 1;
        QTest::newRow("200") << 200 << true << 80 << 120;
    }
    void filterAndRows()
    {
        QFETCH(int, count);
        QFETCH(bool, filterField);
        QFETCH(int, rows);
        QFETCH(int, overflow);
        QStringList models;
        for (int i = 0; i < count; ++i)
            models.append(QStringLiteral("m%1").arg(i));
        QCOMPARE(picks::showsFilter(models), filterField);
        // An empty filter keeps every model, and rows keeps the list order, so the first row is
        // m0.
        const QStringList visible = picks::visible(models, QString());
        QCOMPARE(picks::rows(visible).size(), rows);
        QCOMPARE(picks::rows(visible).first(), QStringLiteral("m0"));
        QCOMPARE(picks::overflow(visible).value_or(-1), overflow);
    }

    // Filtering is a case-insensitive substring match on an untrimmed filter: " chat" matches
    // nothing because no name has a space before "chat".
    void filtering_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("empty: all") << "" << QStringList{"deepseek-chat", "qwen-max", "Kimi-K2"};
        QTest::newRow("capitals match small letters") << "CHAT" << QStringList{"deepseek-chat"};
        QTest::newRow("small letters match capitals") << "kimi" << QStringList{"Kimi-K2"};
        QTest::newRow("a leading space is kept") << " chat" << QStringList{};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }
    void filtering()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, visible);
        QCOMPARE(picks::visible({"deepseek-chat", "qwen-max", "Kimi-K2"}, filter), visible);
        // A filtered list of at most three names never reaches the row cap, so there is no
        // overflow.
        QVERIFY(!picks::overflow(visible));
    }

    void defaultMark()
    {
        const QStringList models{"a", "b", "c"};
        // defaultModel walks the model list in order and returns the first name that is also
        // picked. With {"c","b"}: "a" is not picked, "b" is, so the result is "b".
        QCOMPARE(picks::defaultModel(models, {}), std::nullopt);
        QCOMPARE(picks::defaultModel(models, {"c"}), std::optional<QString>("c"));
        // Enabling an earlier model moves the mark; a later one does not.
        QCOMPARE(picks::defaultModel(models, {"c", "b"}), std::optional<QString>("b"));
        QCOMPARE(picks::defaultModel(models, {"b", "c"}), std::optional<QString>("b"));
        // A picked name the list lacks is never the default.
        QCOMPARE(picks::defaultModel(models, {"z"}), std::nullopt);
        // ordered keeps the picked names in list order and drops picked names the list lacks, such
        // as "z".
        QCOMPARE(picks::ordered(models, {"c", "a", "z"}), (QStringList{"a", "c"}));
        // This checks the overflow text for a count of 1.
        QCOMPARE(picks::overflowText(1), QStringLiteral("还有 1 个，用筛选找到它们"));
    }

    void typedNames()
    {
        // typedName trims the input and returns nullopt when nothing is left, including for a null
        // QString.
        QCOMPARE(picks::typedName(QStringLiteral("  glm-4.6 \n")), std::optional<QString>("glm-4.6"));
        QCOMPARE(picks::typedName(QStringLiteral("   ")), std::nullopt);
        QCOMPARE(picks::typedName(QString()), std::nullopt);
    }
};

} // namespace testmodelservicerules

QTEST_MAIN(testmodelservicerules::TestModelServiceRules)
#include "TestModelServiceRules.moc"
