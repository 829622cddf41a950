/*
 * Tests Translator, which reads one JSON table per language from a folder and maps Chinese source
 * text to translated text. Lookups go from the chosen language's table to the English table and
 * then to the source text itself. Traditional Chinese skips the English step, and a "context|text"
 * entry overrides the plain entry for that context. The chosen language is read from and written
 * to the "app.language" setting of an in-memory Defaults, and "system" follows a supplied list of
 * preferred languages that is read again on lookup. Placeholder filling, built texts with
 * arguments, change signals and reading tables ahead are checked against the same tables.
 */
#include "SharedDefaults.h"
#include "platform/Defaults.h"
#include "text/Localization.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace testlocalization {

namespace {
// Writes folder/code.json. On a failed open, QVERIFY records the failure and returns from this
// helper only, so initTestCase goes on.
void writeTable(const QString &folder, const QString &code, const QByteArray &json)
{
    QFile file(folder + u'/' + code + QStringLiteral(".json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
}
} // namespace

class TestLocalization : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tables;

private slots:
    void initTestCase()
    {
        // English has every entry, including the form| context entries; Spanish is partial;
        // traditional Chinese has two plain entries. Japanese, Korean and simplified Chinese have
        // no table, and several tests rely on that.
        writeTable(
            m_tables.path(), QStringLiteral("en"),
            R"({"你好":"Hello","共 {0} 项，{1} 个":"{1} of {0}","重复 {0}":"{0}{0}","只有英文":"English only",)"
            R"("提交":"Commits","form|提交":"Submit","form|批准":"Approve"})");
        writeTable(m_tables.path(), QStringLiteral("es"),
                   R"({"你好":"Hola","提交":"Confirmaciones","form|提交":"Enviar"})");
        writeTable(m_tables.path(), QStringLiteral("zh-Hant"), R"({"你好":"妳好","提交":"遞交"})");
    }

    void defaultLanguageIsEnglishNotSystem()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        // The lambda stands for the system's preferred language list, so the result does not
        // depend on the machine running the test.
        Translator l(m_tables.path(), [] { return QStringList{QStringLiteral("zh-Hans-CN")}; });
        // Even with a Chinese system list, a fresh choice is English, not the system.
        QCOMPARE(l.language(), Language::english);
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("Hello"));
        l.setLanguage(Language::system);
        QCOMPARE(l.code(), QStringLiteral("zh-Hans"));
        // zh-Hans has no table and is the source script, so the source text comes back unchanged.
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("你好"));
        // Choosing "system" is stored as the raw value "system", not as the code it resolves to.
        QCOMPARE(defaults->string(QStringLiteral("app.language")),
                 std::optional<QString>(QStringLiteral("system")));
    }

    void storedChoiceIsRead()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        defaults->set(QStringLiteral("app.language"), QStringLiteral("zh-Hant"));
        Translator l(m_tables.path());
        QCOMPARE(l.language(), Language::traditionalChinese);
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("妳好"));
        // An unknown stored value falls back to English rather than failing.
        defaults->set(QStringLiteral("app.language"), QStringLiteral("klingon"));
        Translator other(m_tables.path());
        QCOMPARE(other.language(), Language::english);
    }

    void systemCode_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("code");
        // Rules: the Hant script or a TW, HK or MO region gives zh-Hant; any other zh gives
        // zh-Hans. Entries are tried in order, and the first supported language wins.
        QTest::newRow("zh-Hant-TW") << QStringList{"zh-Hant-TW"} << "zh-Hant";
        QTest::newRow("zh_HK") << QStringList{"zh_HK"} << "zh-Hant";
        QTest::newRow("zh-Hans-CN") << QStringList{"zh-Hans-CN"} << "zh-Hans";
        QTest::newRow("zh") << QStringList{"zh"} << "zh-Hans";
        QTest::newRow("zh-MO") << QStringList{"zh-MO"} << "zh-Hant";
        // Unsupported entries such as fr-FR are skipped, not taken as English, so the later ja
        // decides.
        QTest::newRow("fr then ja") << QStringList{"fr-FR", "ja-JP"} << "ja";
        QTest::newRow("fr alone") << QStringList{"fr-FR"} << "en";
        QTest::newRow("first match wins") << QStringList{"de", "zh-TW", "en"} << "zh-Hant";
        // Empty and "--" entries are skipped, and "ES_mx" shows that underscores and upper case
        // are accepted.
        QTest::newRow("empty parts skipped") << QStringList{"", "--", "ES_mx"} << "es";
        QTest::newRow("none") << QStringList{} << "en";
    }
    void systemCode()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, code);
        QCOMPARE(Translator::systemCode(preferred), code);
    }

    void fallbackChain()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        Translator l(m_tables.path());
        l.setLanguage(Language::spanish);
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("Hola"));
        // Spanish has no entry for this text, so the English table answers.
        QCOMPARE(l.text(QStringLiteral("只有英文")),
                 QStringLiteral("English only")); // Spanish falls back to English
        // Missing from both tables, the source text itself comes back.
        QCOMPARE(l.text(QStringLiteral("无此项")), QStringLiteral("无此项"));
        // Japanese with no table at all goes straight to English.
        l.setLanguage(Language::japanese); // no table at all: English, then the key
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("Hello"));
        l.setLanguage(Language::traditionalChinese); // no fallback to English
        QCOMPARE(l.text(QStringLiteral("只有英文")), QStringLiteral("只有英文"));
        l.setLanguage(Language::english);
        QCOMPARE(l.text(QStringLiteral("无此项")), QStringLiteral("无此项"));
    }

    // A text in a context reads the context's entry, and where the language
    // (with its fallback) has none, the text's usual wording: never the
    // wording of the same source text elsewhere when the context has its own.
    void lookupInContext_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("expected");
        // Builds each row from UTF-8 literals so the Chinese keys and contexts stay readable in
        // the table.
        const auto row = [](const char *name, Language language, const char *key, const char *context,
                            const char *expected) {
            QTest::newRow(name) << language << QString::fromUtf8(key) << QString::fromUtf8(context)
                                << QString::fromUtf8(expected);
        };
        row("context entry", Language::english, "提交", "form", "Submit");
        row("second text, same context", Language::english, "批准", "form", "Approve");
        // A context with no entry of its own uses the plain entry, never another context's
        // wording.
        row("other context: usual wording", Language::english, "提交", "list", "Commits");
        row("no entry at all: source", Language::english, "无此项", "form", "无此项");
        row("own language's context entry", Language::spanish, "提交", "form", "Enviar");
        // Spanish has no form|批准 entry, so the English context entry answers before the plain
        // wording is tried.
        row("context from the English fallback", Language::spanish, "批准", "form", "Approve");
        row("table-less language: English context", Language::japanese, "提交", "form", "Submit");
        // Traditional Chinese has no English fallback, so its plain "遞交" answers rather than
        // English "Submit".
        row("no context entry: the language's usual wording", Language::traditionalChinese, "提交", "form",
            "遞交");
        // The source language returns the key even when other tables have a context entry.
        row("source language", Language::chinese, "提交", "form", "提交");
    }
    void lookupInContext()
    {
        QFETCH(Language, language);
        QFETCH(QString, key);
        QFETCH(QString, context);
        QFETCH(QString, expected);
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        Translator l(m_tables.path());
        l.setLanguage(language);
        QCOMPARE(l.text(key, context), expected);
    }

    // L() with a context goes through the shared translator.
    void contextualL()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        Translator l(m_tables.path());
        // setShared returns the previous translator. It is put back before any QCOMPARE, because a
        // failing compare returns early and would leave the shared pointer on this local
        // translator after it is gone.
        Translator *previous = Translator::setShared(&l);
        const QString submit = L("提交", TextContext("form"));
        const QString commits = L("提交");
        Translator::setShared(previous);
        QCOMPARE(submit, QStringLiteral("Submit"));
        QCOMPARE(commits, QStringLiteral("Commits"));
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // Each {n} is replaced by argument n, in any order and as often as it appears.
        QTest::newRow("reordered") << "{1} of {0}" << QStringList{"a", "b"} << "b of a";
        QTest::newRow("repeated") << "{0}{0}" << QStringList{"x"} << "xx";
        // An index past the arguments, or one too large to read, leaves the braces as written.
        QTest::newRow("out of range") << "{2}" << QStringList{"x"} << "{2}";
        QTest::newRow("huge number") << "{99999999999999999999999}" << QStringList{"x"}
                                     << "{99999999999999999999999}";
        QTest::newRow("empty braces") << "{}{a}" << QStringList{"x"} << "{}{a}";
        // A leading zero still reads as a number: {01} is argument 1.
        QTest::newRow("leading zero") << "{01}" << QStringList{"x", "y"} << "y";
        // Filling is a single pass: braces inside an argument are not expanded again.
        QTest::newRow("argument not expanded") << "{0}-{1}" << QStringList{"{1}", "z"} << "{1}-z";
        QTest::newRow("surrounding text") << "前{0}后" << QStringList{"中"} << "前中后";
    }
    void placeholders()
    {
        QFETCH(QString, tmpl);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(Translator::fillPlaceholders(tmpl, arguments), expected);
    }

    void lookupWithArguments()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        Translator l(m_tables.path());
        // The template is translated first and then filled: the English "{1} of {0}" with 3 and 4
        // gives "4 of 3".
        QCOMPARE(l.text(LocalizedText(QStringLiteral("共 {0} 项，{1} 个"), {"3", "4"})),
                 QStringLiteral("4 of 3"));
        // No arguments: braces written in the source stay as they are.
        QCOMPARE(l.text(LocalizedText("共 {0} 项，{1} 个")), QStringLiteral("{1} of {0}"));
        QCOMPARE(l.text(LocalizedText("字面 {0}")), QStringLiteral("字面 {0}"));

        // The builder appends literals unchanged, and turns each value into the next "{n}",
        // counting from 0, with the value's text added to the arguments.
        LocalizedText::StringInterpolation b;
        b.appendLiteral("提示，");
        b.appendValue(QStringLiteral("出错了 {0}"));
        b.appendLiteral("，");
        b.appendValue(42);
        const LocalizedText built = b.build();
        QCOMPARE(built.key, QStringLiteral("提示，{0}，{1}"));
        QCOMPARE(built.arguments, (QStringList{"出错了 {0}", "42"}));
        // The built key has no table entry, so the source template is filled. The "{0}" inside the
        // first argument stays literal.
        QCOMPARE(l.text(built), QStringLiteral("提示，出错了 {0}，42"));
    }

    void settingSameLanguageWritesNothing()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        Translator l(m_tables.path());
        QSignalSpy changed(&l, &Translator::languageChanged);
        QSignalSpy written(defaults.get(), &Defaults::changed);
        // English is already the choice, so there is no signal and no settings write.
        l.setLanguage(Language::english);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(written.count(), 0);
        // A real change emits one languageChanged and writes the setting once.
        l.setLanguage(Language::korean);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(written.count(), 1);
    }

    // The system's notice of a new locale redraws the views that follow the
    // system, and only them.
    void followingTheSystemHearsALocaleChange()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        QStringList system{QStringLiteral("zh-TW")};
        // The list is captured by reference, so changing system later changes what the translator
        // sees.
        Translator l(m_tables.path(), [&system] { return system; });
        QSignalSpy changed(&l, &Translator::languageChanged);
        QEvent notice(QEvent::LocaleChange);
        // The notice is sent to the application object itself, as a system locale change would
        // arrive.
        QCoreApplication::sendEvent(QCoreApplication::instance(), &notice);
        QCOMPARE(changed.count(), 0); // English was chosen, not the system
        l.setLanguage(Language::system);
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("妳好"));
        changed.clear();
        QCoreApplication::sendEvent(QCoreApplication::instance(), &notice);
        QCOMPARE(changed.count(), 1);
        // A locale change of some other object is not the system's.
        QObject other;
        // The same event sent to another object does not count.
        QCoreApplication::sendEvent(&other, &notice);
        QCOMPARE(changed.count(), 1);
        // The system's new list answers the next lookup.
        system = QStringList{QStringLiteral("es-ES")};
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("Hola"));
    }

    // Reading ahead changes no answer: the language's table and its English
    // fallback answer as when read on first use, a language chosen after
    // the read is read when first asked, and a translator that goes before
    // its reads end (or before anything is asked) waits for them.
    void readingAheadAnswersAsReadingOnUse()
    {
        auto defaults = Defaults::inMemory();
        SharedDefaults shared(*defaults);
        defaults->set(QStringLiteral("app.language"), QStringLiteral("es"));
        Translator l(m_tables.path());
        // readAhead can be called more than once without changing any lookup.
        l.readAhead();
        l.readAhead();
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("Hola"));
        QCOMPARE(l.text(QStringLiteral("只有英文")), QStringLiteral("English only"));
        QCOMPARE(l.text(QStringLiteral("提交"), QStringLiteral("form")), QStringLiteral("Enviar"));
        // A language chosen after the read-ahead is still answered correctly.
        l.setLanguage(Language::traditionalChinese);
        QCOMPARE(l.text(QStringLiteral("你好")), QStringLiteral("妳好"));
        l.readAhead();
        QCOMPARE(l.text(QStringLiteral("提交")), QStringLiteral("遞交"));

        // Each translator is destroyed right after starting its reads, twenty times, which
        // exercises destruction while reading is under way.
        for (int i = 0; i < 20; ++i) {
            Translator early(m_tables.path());
            early.readAhead();
        }
        // A folder that does not exist gives no tables at all, so lookups return the source text.
        Translator unknown(m_tables.path() + QStringLiteral("/missing"));
        unknown.readAhead();
        QCOMPARE(unknown.text(QStringLiteral("你好")), QStringLiteral("你好"));
    }

    void languageTitles()
    {
        QCOMPARE(language::title(Language::chinese), QStringLiteral("简体中文"));
        QCOMPARE(language::rawValue(Language::traditionalChinese), QStringLiteral("zh-Hant"));
        // Raw values match exactly: "EN" is not "en" and gives no language.
        QCOMPARE(language::fromRawValue(QStringLiteral("EN")), std::nullopt);
        QCOMPARE(language::fromRawValue(QStringLiteral("ko")), std::optional(Language::korean));
    }
};

} // namespace testlocalization

QTEST_GUILESS_MAIN(testlocalization::TestLocalization)
#include "TestLocalization.moc"
